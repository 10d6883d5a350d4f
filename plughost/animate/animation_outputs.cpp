// The three kinds of animate output, and which one --out names.
#include "plughost/animate/animation_output.h"

#include "imageio/png/apng_writer.h"
#include "imageio/image_file.h"
#include "picture/straight.h"
#include "plughost/animate/animation.h"
#include "plughost/animate/existing_frames.h"
#include "plughost/picture_output.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "N" or "N/D" frames a second, each 1 to 65535, as a frame's time D/N.
bool parse_fps(const std::string& text, imageio::ApngHeader* header, std::string* error) {
    const size_t slash = text.find('/');
    int n = 0, d = 1;
    std::string ignored;
    if (!parse_count("", text.substr(0, slash), 1, 65535, &n, &ignored) ||
        (slash != std::string::npos && !parse_count("", text.substr(slash + 1), 1, 65535, &d, &ignored))) {
        *error = "frame rate '" + text + "' is not N or N/D frames a second, each a whole number from 1 to 65535";
        return false;
    }
    header->delay_num = static_cast<uint16_t>(d);
    header->delay_den = static_cast<uint16_t>(n);
    return true;
}

// Frames that are pictures of their own, in the format the --out name asks for.
class PictureFrames : public AnimationOutput {
public:
    explicit PictureFrames(std::string out) : out_(std::move(out)) {}

    bool read_format(std::string* error) override { return output_format_of("--out", out_, &format_, error); }
    bool encode(const FrameJob& job, const imageio::PngEncoding& how, std::vector<uint8_t>* bytes) const override {
        imageio::OutputSettings with;
        with.png = how;
        with.colour_chunks = job.colour_chunks;
        return imageio::encode_picture(job.picture->picture(), format_, with, bytes);
    }

protected:
    const std::string out_;
    imageio::ImageFormat format_ = imageio::ImageFormat::kPng;
};

// A file for each frame, named by a pattern with its number.
class NumberedFiles : public PictureFrames {
public:
    NumberedFiles(std::string out, FramePattern pattern, bool skip_existing)
        : PictureFrames(std::move(out)), pattern_(std::move(pattern)), skip_existing_(skip_existing) {}

    void number_from(int start) override { start_number_ = start; }
    std::string name(int frame) const override { return pattern_.name(start_number_ + frame - 1); }
    std::vector<FrameFile> replaces(int first, int last) const override {
        std::vector<FrameFile> files;
        for (int f = first; f <= last; ++f) files.push_back({f, name(f)});
        return files;
    }
    bool kept(int frame, int32_t width, int32_t height) const override {
        return skip_existing_ && frame_file_complete(name(frame), format_, width, height);
    }

    bool begin(int32_t, int32_t, int, std::string*) override { return true; }
    // Opened before the render, so a frame that cannot be written costs no work.
    bool prepare(FrameJob* job, std::string* error) override {
        job->out = std::make_unique<system::OutputFile>();
        return job->out->open(job->name, error);
    }
    bool in_order() const override { return false; }
    bool append(FrameJob* job, const std::vector<uint8_t>& bytes, std::string* error) override {
        return job->out->commit(bytes, error);
    }
    bool finish(std::string*) override { return true; }

private:
    FramePattern pattern_;
    bool skip_existing_;
    int start_number_ = 1;
};

// The frames, in order, as one stream of pictures: standard output, a pipe, a device or a FIFO.
class PictureStream : public PictureFrames {
public:
    explicit PictureStream(std::string out) : PictureFrames(std::move(out)) {}
    // Raw frames instead, at a rate of rate_num / rate_den frames a second (0: PNG pictures).
    PictureStream(std::string out, int rate_num, int rate_den)
        : PictureFrames(std::move(out)), rate_num_(rate_num), rate_den_(rate_den) {}

    bool encode(const FrameJob& job, const imageio::PngEncoding& how, std::vector<uint8_t>* bytes) const override {
        if (rate_num_ == 0) return PictureFrames::encode(job, how, bytes);
        // Straight, as the PNG writer makes it, so a raw frame holds a PNG frame's pixels.
        *bytes = picture::straight_rgba(job.picture->picture());
        return true;
    }
    std::string note() const override {
        if (rate_num_ == 0) return "";
        return "ffmpeg input options: -f rawvideo -pix_fmt rgba -s " + std::to_string(width_) + "x" +
               std::to_string(height_) + " -r " + std::to_string(rate_num_) +
               (rate_den_ == 1 ? std::string() : "/" + std::to_string(rate_den_)) + " -i -";
    }

    std::string name(int) const override { return out_; }
    std::vector<FrameFile> replaces(int, int) const override { return {}; }  // a stream replaces nothing

    bool begin(int32_t width, int32_t height, int, std::string* error) override {
        width_ = width;
        height_ = height;
        return stream_.open(out_, error);
    }
    bool prepare(FrameJob*, std::string*) override { return true; }
    bool in_order() const override { return true; }
    bool append(FrameJob*, const std::vector<uint8_t>& bytes, std::string* error) override {
        return stream_.write(bytes, error);
    }
    bool finish(std::string* error) override { return stream_.commit(std::vector<uint8_t>(), error); }

private:
    system::OutputFile stream_;
    int rate_num_ = 0, rate_den_ = 1;
    int32_t width_ = 0, height_ = 0;
};

// One animated PNG, its frames numbered into it as they come.
class AnimatedPng : public AnimationOutput {
public:
    AnimatedPng(std::string out, const imageio::ApngHeader& timing) : out_(std::move(out)), header_(timing) {}

    bool read_format(std::string*) override { return true; }  // its frames are its own kind of PNG
    std::string name(int) const override { return out_; }
    // One file, checked once.
    std::vector<FrameFile> replaces(int first, int) const override { return {{first, out_}}; }

    // Opened and dropped: its temporary file goes with it. (A stream is not opened: a FIFO
    // would wait for its reader.)
    bool could_begin(std::string* error) const override {
        system::OutputFile file;
        return file.open(out_, error);
    }
    bool begin(int32_t width, int32_t height, int frames, std::string* error) override {
        header_.width = width;
        header_.height = height;
        header_.frames = static_cast<uint32_t>(frames);
        return file_.open(out_, error);
    }
    // The header goes ahead of the first frame, with the colour chunks of its picture.
    bool prepare(FrameJob* job, std::string* error) override {
        if (job->index != 0) return true;
        header_.extra_chunks = job->colour_chunks;
        numbering_ = std::make_unique<imageio::ApngSequence>(header_);
        return file_.write(imageio::apng_start(header_), error);
    }
    bool encode(const FrameJob& job, const imageio::PngEncoding& how, std::vector<uint8_t>* bytes) const override {
        return imageio::encode_apng_frame(job.picture->picture(), how, bytes);
    }
    bool in_order() const override { return true; }
    bool append(FrameJob*, const std::vector<uint8_t>& bytes, std::string* why) override {
        std::vector<uint8_t> chunks_out;
        if (!numbering_->frame(bytes, &chunks_out)) {
            *why = "cannot encode " + system::quoted_name(out_) + ": a frame the encoder made is not one picture";
            return false;
        }
        return file_.write(chunks_out, why);
    }
    bool finish(std::string* error) override { return file_.commit(imageio::apng_end(), error); }

private:
    const std::string out_;
    imageio::ApngHeader header_;  // frame time and plays from the command line; the rest set as the run begins
    std::unique_ptr<imageio::ApngSequence> numbering_;
    system::OutputFile file_;
};

}  // namespace

std::unique_ptr<AnimationOutput> read_animation_output(const Arguments& args, std::string* error) {
    const std::string out = args.get("--out");
    const bool skip_existing = args.has("--skip-existing");
    auto refuse = [error](const char* why) {
        *error = why;
        return nullptr;
    };
    const char* const timed_elsewhere = "--fps and --loop are for an animated PNG: an --out name ending in .apng";
    const char* const skipped_elsewhere = "--skip-existing needs an --out pattern of numbered files";
    const char* const numbered_elsewhere = "--start-number needs an --out pattern of numbered files";
    const bool numbered = args.has("--start-number");
    if (out.size() > 5 && lower(out.substr(out.size() - 5)) == ".apng") {
        imageio::ApngHeader timing;
        if (args.has("--fps") && !parse_fps(args.get("--fps"), &timing, error)) return nullptr;
        int plays = 0;
        if (args.has("--loop") && !parse_count("loop count", args.get("--loop"), 0, 65535, &plays, error))
            return nullptr;
        timing.plays = static_cast<uint32_t>(plays);
        if (skip_existing) return refuse(skipped_elsewhere);
        if (numbered) return refuse(numbered_elsewhere);
        if (args.has("--stream")) return refuse("--stream is for a stream of frames: --out -, a pipe or a device");
        if (args.has("--keep-going"))
            return refuse("--keep-going cannot leave frames out of an animated PNG, whose frame count comes first");
        if (FramePattern::holds_field(out)) return refuse("an .apng output is one file: its name holds no frame number");
        return std::make_unique<AnimatedPng>(out, timing);
    }
    const bool timed = args.has("--fps") || args.has("--loop");
    const std::string stream = args.get("--stream", "png");
    if (stream != "png" && stream != "rgba") {
        *error = "--stream '" + stream + "' is neither png nor rgba";
        return nullptr;
    }
    if (!FramePattern::holds_field(out) && (out == "-" || system::is_stream(out))) {
        // Standard output, or a pipe, device or FIFO by name.
        if (out == "-" && !args.has("--dry-run") && system::stdout_is_terminal()) {
            *error = "--out - would write " + std::string(stream == "rgba" ? "raw frames" : "PNG pictures") +
                     " to the terminal: send standard output to a file or a program (| ffmpeg ...)";
            return nullptr;
        }
        if (skip_existing) return refuse(skipped_elsewhere);
        if (numbered) return refuse(numbered_elsewhere);
        if (stream == "rgba") {
            // Raw frames carry no rate of their own: the reader is told it.
            if (args.has("--loop")) return refuse("--loop is for an animated PNG: an --out name ending in .apng");
            imageio::ApngHeader timing;
            if (args.has("--fps") && !parse_fps(args.get("--fps"), &timing, error)) return nullptr;
            return std::make_unique<PictureStream>(out, timing.delay_den, timing.delay_num);
        }
        if (timed) return refuse(timed_elsewhere);
        return std::make_unique<PictureStream>(out);
    }
    if (args.has("--stream")) return refuse("--stream is for a stream of frames: --out -, a pipe or a device");
    FramePattern pattern;
    if (!FramePattern::parse(out, &pattern, error)) return nullptr;
    if (timed) return refuse(timed_elsewhere);
    return std::make_unique<NumberedFiles>(out, pattern, skip_existing);
}

}  // namespace kv::plughost

// Where animate's frames go: a numbered file each, one stream of pictures, or one animated PNG.
// Each kind names its frames' files, says which files it may replace, and takes the frames in
// as they are encoded, so the command never asks which kind it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"
#include "imageio/png/png_encoder.h"
#include "plughost/animate/output_conflicts.h"
#include "plughost/cli.h"
#include "system/file_replace.h"

namespace kv::plughost {

// A frame on its way from the render to the output.
struct FrameJob {
    int index = 0;  // 0 for the first frame handed over, counting on by one
    std::string name;
    std::unique_ptr<hostsim::Buffer> picture;
    std::unique_ptr<system::OutputFile> out;  // a file of its own, opened before the render; null when shared
    std::vector<uint8_t> colour_chunks;  // of the picture it was rendered from
};

class AnimationOutput {
public:
    virtual ~AnimationOutput() = default;

    // The number of frame 1's file (default 1); only numbered files take it.
    virtual void number_from(int /*start*/) {}
    // The pictures' format by the --out name, or a usage error's message in *error.
    virtual bool read_format(std::string* error) = 0;
    // The name frame's bytes go under.
    virtual std::string name(int frame) const = 0;
    // The files frames first to last may replace, each by the first frame written into it:
    // checked before anything renders against what the run reads, and for folders that take files.
    virtual std::vector<FrameFile> replaces(int first, int last) const = 0;
    // True when frame's file is there already and --skip-existing keeps it: a whole picture of
    // width x height.
    virtual bool kept(int /*frame*/, int32_t /*width*/, int32_t /*height*/) const { return false; }

    // For a dry run: whether begin() could open what the frames share, leaving nothing behind.
    virtual bool could_begin(std::string* /*error*/) const { return true; }
    // Opens what the frames share, before any frame renders, for frames of width x height.
    virtual bool begin(int32_t width, int32_t height, int frames, std::string* error) = 0;
    // Before a frame renders, on the rendering thread: a file of its own opened, or what goes
    // ahead of the first frame written.
    virtual bool prepare(FrameJob* job, std::string* error) = 0;
    // A frame's bytes; false when memory runs out. Runs on several threads at once.
    virtual bool encode(const FrameJob& job, const imageio::PngEncoding& how, std::vector<uint8_t>* bytes) const = 0;
    // True when frames share the output: append then takes them one at a time, in the order
    // handed over; otherwise at once, on any thread.
    virtual bool in_order() const = 0;
    virtual bool append(FrameJob* job, const std::vector<uint8_t>& bytes, std::string* error) = 0;
    // Completes the output once every frame is in.
    virtual bool finish(std::string* error) = 0;
    // What the reader of the output needs told, once begun (a raw stream's size and rate);
    // empty when nothing.
    virtual std::string note() const { return ""; }
};

// The output --out names, with --stream, --fps, --loop and --skip-existing; null with a usage error's
// message in *error.
std::unique_ptr<AnimationOutput> read_animation_output(const Arguments& args, std::string* error);

}  // namespace kv::plughost

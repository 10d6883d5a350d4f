#include "plughost/picture_output.h"

#include <filesystem>
#include <vector>

#include "script/number_reader.h"
#include "system/file_replace.h"
#include "system/native.h"
#include "system/quoting.h"

namespace kv::plughost {

const char* const kCompressionHelp =
    "  --compression N          PNG outputs: 0 stores the rows (fastest, largest); 1 to 9 deflate\n"
    "                           each band of rows as runs or with zlib's matcher of that level,\n"
    "                           whichever is smaller (1 to 3: on its first rows); 9 smallest.\n"
    "                           Default 3. Encoding uses as many threads as --threads\n";

const char* const kOrientationHelp =
    "  --keep-orientation       read a JPEG's pixels as stored, without turning them as its\n"
    "                           Exif orientation says (default: turned, as viewers show it)\n";

imageio::Orientation orientation_of(const Arguments& args) {
    return args.has("--keep-orientation") ? imageio::Orientation::kAsStored : imageio::Orientation::kApplied;
}

bool read_output_settings(const Arguments& args, const HostSettings& host, imageio::OutputSettings* out, std::string* error) {
    out->png.threads = host.threads > 0 ? host.threads : system::usable_cpus();
    return !args.has("--compression") ||
           parse_count("compression level", args.get("--compression"), 0, 9, &out->png.level, error);
}

bool output_format_of(const std::string& what, const std::string& path, imageio::ImageFormat* format, std::string* error) {
    if (imageio::output_format(path, format, error)) return true;
    // /dev/null, NUL, a FIFO or a terminal has no extension to go by.
    if (system::is_stream(path)) {
        *format = imageio::ImageFormat::kPng;
        return true;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) {
        *error = what + " " + system::quoted_name(path) + " is a folder: name a file in it";
        return false;
    }
    *error = what + " " + *error;
    return false;
}

namespace {

bool transparent_throughout(const hostsim::Buffer& picture) {
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x)
            if (picture.get(x, y).a != 0) return false;
    return true;
}

}  // namespace

bool render_vanished(const hostsim::Buffer& source, const hostsim::Buffer& destination, const std::string& line) {
    double v[4] = {0, 0, 0, 100};
    // The plug-in's own reading of the line.
    (void)read_numbers(line.c_str(), v, 4);
    return v[3] != 0 && transparent_throughout(destination) && !transparent_throughout(source);
}

std::string vanished_message(const std::string& what) {
    return what + " is transparent throughout, though its source is not: the picture lands outside the " +
           "destination, whose centre the turn and zoom are about";
}

bool write_canvas(const std::string& path, imageio::ImageFormat format, const draw::Canvas& c, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!imageio::encode_picture(c.width(), c.height(), c.rgba(), format, imageio::OutputSettings(), &bytes)) {
        *error = "cannot encode " + system::quoted_name(path) + ": out of memory";
        return false;
    }
    return system::write_file_replacing(path, bytes, error);
}

}  // namespace kv::plughost

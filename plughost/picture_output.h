// Pictures the commands write: how PNG outputs are compressed, an output's format by its name,
// and a drawn picture written whole; and how the pictures they render are read.
#pragma once

#include <string>

#include "draw/canvas.h"
#include "hostsim/buffer.h"
#include "imageio/image_file.h"
#include "plughost/cli.h"
#include "plughost/session.h"

namespace kv::plughost {

// --compression, shared by the commands that write renders; the encoder runs on as many threads
// as the host (--threads).
extern const char* const kCompressionHelp;
bool read_output_settings(const Arguments& args, const HostSettings& host, imageio::OutputSettings* out, std::string* error);
// --keep-orientation, shared by the commands that read pictures to render.
extern const char* const kOrientationHelp;
imageio::Orientation orientation_of(const Arguments& args);

// The format of an output by its name, or a usage error's message in *error.
bool output_format_of(const std::string& what, const std::string& path, imageio::ImageFormat* format, std::string* error);

// True when a render of source with line left destination transparent throughout, though the
// source is not and the line's zoom is not 0 (which clears it by design).
bool render_vanished(const hostsim::Buffer& source, const hostsim::Buffer& destination, const std::string& line);
// The warning's words for a render of a source that is not transparent throughout into one
// that is: what names the render.
std::string vanished_message(const std::string& what);

// Writes a drawn picture as its name asks (.png or .tga), the old file kept on failure.
bool write_canvas(const std::string& path, imageio::ImageFormat format, const draw::Canvas& c, std::string* error);

}  // namespace kv::plughost

// Pictures the commands write: how PNG outputs are compressed, an output's format by its name,
// and a drawn picture written whole.
#pragma once

#include <string>

#include "draw/canvas.h"
#include "imageio/image_file.h"
#include "plughost/cli.h"
#include "plughost/session.h"

namespace kv::plughost {

// --compression, shared by the commands that write renders; the encoder runs on as many threads
// as the host (--threads).
extern const char* const kCompressionHelp;
bool read_output_settings(const Arguments& args, const HostSettings& host, imageio::OutputSettings* out, std::string* error);
// The format of an output by its name, or a usage error's message in *error.
bool output_format_of(const std::string& what, const std::string& path, imageio::ImageFormat* format, std::string* error);

// Writes a drawn picture as its name asks (.png or .tga), the old file kept on failure.
bool write_canvas(const std::string& path, imageio::ImageFormat format, const draw::Canvas& c, std::string* error);

}  // namespace kv::plughost

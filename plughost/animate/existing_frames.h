// Resuming an animation: frames whose file is already there, whole, are not rendered again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imageio/image_file.h"
#include "plughost/animate/animation_output.h"

namespace kv::plughost {

// True when path holds a whole picture of width x height in format: a PNG whose every checksum
// holds up to its end chunk, or a TGA with all its pixels. A file cut short, damaged, of
// another size or another format is false, and so is one that cannot be read.
bool frame_file_complete(const std::string& path, imageio::ImageFormat format, int32_t width, int32_t height);

// Which of frames first to last output keeps, element 0 for first: each file read whole, so
// they are checked on threads at once (threads 0: one per CPU the process may run on), as
// many as the pictures' memory allows. checked(count) runs, one call at a time, as each is done.
std::vector<bool> kept_frames(const AnimationOutput& output, int first, int last, int32_t width, int32_t height,
                              int threads, const std::function<void(int)>& checked);

// Removes the temporary files that a stopped run of the same outputs left beside them (named as
// the program names them, any random part); the number removed.
int remove_leftover_temps(const std::vector<std::string>& outputs);

}  // namespace kv::plughost

// What the plughost tests share: a scratch folder, starting the built program, and renders of
// the same files through the stand-in in this process. Names are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/buffer.h"
#include "tests/support/run_program.h"

namespace kvtest::plughost_run {

// The scratch folder, emptied once per run, and a name in it.
const std::string& dir();
std::string file(const std::string& name);

// The built program; stdin_path, if given, is its standard input. Lines end in LF only.
ProgramResult plughost(const std::vector<std::string>& args, const std::string& stdin_path = "");
// The program's own path.
std::string plughost_path();

// A new empty folder in the scratch folder; whether a temporary output file is left in one.
std::string fresh_folder(const std::string& name);
bool temp_left(const std::string& folder);

std::string slurp(const std::string& path);
// Standard error with the times cut from animate's "frame i/N, ..." lines, which vary by run,
// and of each run of such lines only the last, since how many come first depends on the time.
std::string without_times(const std::string& err);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// A PNG file's picture; a test failure when it does not load.
std::unique_ptr<kv::hostsim::Buffer> load(const std::string& path);
// Straight pixels of every kind, clear ones with colour in them too; 41 x 29.
const std::string& noise_png();

struct HostChoice {
    int32_t major = 6, minor = 0;
    int threads = 0;
};
// The render a host makes of the same file: one instance, one script call. w 0: the source's size.
std::unique_ptr<kv::hostsim::Buffer> render_here(const std::string& in, const std::string& text, int32_t w = 0,
                                             int32_t h = 0, const HostChoice& host = {});
void expect_same_pixels(const kv::hostsim::Buffer& got, const kv::hostsim::Buffer& want, const std::string& what);

}  // namespace kvtest::plughost_run

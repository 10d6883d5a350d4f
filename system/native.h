// What differs between Windows and Linux for the program. Text is UTF-8 throughout; the Windows
// side speaks UTF-16 to the system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plughost::native {

// The command line's words after the program's name.
std::vector<std::string> arguments(int argc, char** argv);
// Once at start: interruptions remove unfinished outputs, broken pipes become write errors.
void start_program();

// Text on standard output or error, shown right on a console too.
void print(std::FILE* stream, const std::string& text);
bool stderr_is_terminal();
unsigned long process_id();

// The whole of a file, or of standard input for "-", up to limit bytes.
bool read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* error);
// Empty when files can be made in folder ("" is the current one); otherwise why not.
std::string folder_problem(const std::string& folder);
// True when both names are one existing file.
bool same_file(const std::string& a, const std::string& b);

// One output on its way. A regular file (or none yet) is written to a temporary file beside it
// that replaces it when done, keeping its mode; a symbolic link is followed; a device or FIFO
// is written into; "-" is standard output.
struct Sink {
    std::string path;    // as given, for messages
    std::string temp;    // the temporary file, empty when writing into the target itself
    std::string target;  // what the temporary file replaces
    intptr_t handle = -1;
    int slot = -1;  // where the interruption handlers find temp
};
bool open_sink(const std::string& path, Sink* sink, std::string* error);
bool finish_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error);
// Closes an unfinished sink, removing its temporary file.
void drop_sink(Sink* sink);

}  // namespace plughost::native

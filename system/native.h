// What differs between Windows and Linux for the program. Text is UTF-8 throughout; the Windows
// side speaks UTF-16 to the system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kv::system {

// The command line's words after the program's name.
std::vector<std::string> arguments(int argc, char** argv);
// Once at start: interruptions remove unfinished outputs, broken pipes become write errors.
void start_program();
// Ends the process as an interruption (Ctrl-C) does: no unfinished output left, the status the
// system gives an interrupted program.
[[noreturn]] void end_as_interrupted();

// Text on standard output or error, shown right on a console too.
void print(std::FILE* stream, const std::string& text);
bool stderr_is_terminal();
// True when standard input is a terminal (a console on Windows), where nobody types a picture.
bool stdin_is_terminal();
bool stdout_is_terminal();
// What an interruption (Ctrl-C, SIGTERM, SIGHUP, the console closed) writes to standard error
// before the process ends: text that lasts as long as the program, or null for nothing.
void set_interruption_note(const char* text);
// The width of the terminal standard error shows on, in columns; 0 when unknown.
int stderr_columns();
// True when the terminal on standard error takes escape sequences (turned on where it must be).
bool stderr_takes_escapes();
unsigned long process_id();
// The CPUs this process may run on (its affinity: taskset, a cpuset, a batch system's task),
// at least 1; the whole machine's count where the system does not say.
int usable_cpus();
// A path as the system spells it in messages (backslashes on Windows).
std::string system_spelling(const std::string& path);

// The whole of a file, or of standard input for "-", up to limit bytes.
bool read_file(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* error);
// At most the first size bytes of a file.
bool read_file_start(const std::string& path, size_t size, std::vector<uint8_t>* bytes, std::string* error);
// Empty when files can be made in folder ("" is the current one); otherwise why not.
std::string folder_problem(const std::string& folder);
// The longest name a file in folder may have ("" is the current folder), and a name's length
// in the same units: bytes on Linux, UTF-16 units on Windows.
size_t name_limit(const std::string& folder);
size_t name_length(const std::string& name);
// True when path names an existing device, FIFO or socket: something written into, not replaced.
bool is_stream(const std::string& path);

// What a name leads to, so that two names can be told to be one file however they are spelt
// (case on Windows, "./", "..", links, absolute or relative): an existing file by its volume and
// file number, a name not yet made by its folder's and the name it would get. "-" is standard
// input when that is a file. Keys of names that lead nowhere (no folder) match nothing.
struct FileKey {
    uint64_t volume = 0, index = 0;
    std::string name;  // empty for an existing file
    bool valid = false;

    bool operator<(const FileKey& o) const {
        if (volume != o.volume) return volume < o.volume;
        if (index != o.index) return index < o.index;
        return name < o.name;
    }
    bool operator==(const FileKey& o) const { return volume == o.volume && index == o.index && name == o.name; }
};
FileKey file_key(const std::string& path);

// One output on its way. A regular file (or none yet) is written to a temporary file beside it
// that replaces it when done, keeping its mode; a symbolic link is followed; a device or FIFO
// is written into; "-" is standard output.
struct Sink {
    std::string path;    // as given, for messages
    std::string temp;    // the temporary file, empty when writing into the target itself
    std::string target;  // what the temporary file replaces
    intptr_t handle = -1;
    // The target's folder, opened with the sink: the temporary file is renamed and removed
    // relative to it, wherever the folder is moved meanwhile.
    intptr_t folder = -1;
    // POSIX: where the interruption handler finds temp; Windows: 0 or more when temp is marked
    // for deletion until its rename.
    int slot = -1;
    // Linux: a file with no name yet (O_TMPFILE), given temp only when it is whole.
    bool unnamed = false;
};
bool open_sink(const std::string& path, Sink* sink, std::string* error);
bool finish_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error);
// Writes part of the output ahead of finish_sink, for one that is made piece by piece (a
// stream of pictures, an animated file); on failure the sink is dropped.
bool write_sink(Sink* sink, const uint8_t* bytes, size_t size, std::string* error);
// Closes an unfinished sink, removing its temporary file.
void drop_sink(Sink* sink);

}  // namespace kv::system

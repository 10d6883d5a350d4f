// Command-line words: options with values, and the values' own forms.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hostsim/buffer.h"

namespace kv::plughost {

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--size" -> "64x48"; the last one given wins
    bool help = false;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string get(const std::string& name, const std::string& otherwise = "") const;
};

// Splits words into positional arguments and options. Each of names takes a value, as
// "--name value" or "--name=value"; each of flags takes none. No other option is accepted;
// "--" ends options, and "-" alone is an argument (standard input or output).
bool parse_arguments(const std::vector<std::string>& words, const std::vector<std::string>& names, Arguments* out,
                     std::string* error, const std::vector<std::string>& flags = {});

// "WxH", each side 1 or more and within the picture limits.
bool parse_size(const std::string& text, int32_t* width, int32_t* height, std::string* error);
// "MAJOR.MINOR", two non-negative decimal numbers.
bool parse_host_version(const std::string& text, int32_t* major, int32_t* minor, std::string* error);
// The byte order of a pixel as four letters, e.g. "BGRA": the letter at byte 0 first.
bool parse_channels(const std::string& text, hostsim::ChannelOrder* order, std::string* error);
// A decimal count from low to high.
bool parse_count(const std::string& what, const std::string& text, int low, int high, int* value, std::string* error);

// True when args holds exactly count positional arguments, what they are called (e.g. "IN and
// OUT"); otherwise the message, which names the first extra one.
bool check_positionals(const Arguments& args, size_t count, const std::string& what, std::string* error);

}  // namespace kv::plughost

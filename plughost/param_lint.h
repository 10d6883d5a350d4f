// Parameter text the plug-in will not read: it takes up to four leading numbers and silently
// drops the rest, which is then worth a word to the user.
#pragma once

#include <string>

namespace kv::plughost {

// What the plug-in ignores of a parameter line, white space trimmed; empty when nothing.
std::string ignored_part(const std::string& line);

// text in double quotes for a message, with control characters shown as \xNN, and cut at a
// character boundary after about limit characters (with "..." and the whole length), so that
// a huge script line makes a short warning.
std::string quoted_excerpt(const std::string& text, size_t limit);

// The four numbers the plug-in takes from line, the defaults where it has none: "10 20 0 100"
// for "10 20 x 40".
std::string line_as_read(const std::string& line);

// The whole warning for a line of which the plug-in ignores a part; empty when it reads all.
std::string lint_message(const std::string& where, const std::string& line);

}  // namespace kv::plughost

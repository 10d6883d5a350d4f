// Names and other outside text in messages: a message is one line, and nothing in it reaches
// the terminal as a control.
#pragma once

#include <string>

namespace kv::system {

// A file name as messages show it: in single quotes. A name holding control characters (or
// bytes that are not UTF-8) is quoted as ls quotes it for a shell, each run of them as $'...'
// with C escapes: 'new'$'\n''line.png', so that it stays on one line and can be pasted back.
std::string quoted_name(const std::string& name);

// text with every control character (and byte that is not UTF-8) as a C escape, \n or \033:
// for the parts of a message that are not names.
std::string escaped_controls(const std::string& text);

}  // namespace kv::system

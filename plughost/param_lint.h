// Parameter text the plug-in will not read: it takes up to four leading numbers and silently
// drops the rest, which is then worth a word to the user.
#pragma once

#include <string>

namespace plughost {

// What the plug-in ignores of a parameter line, white space trimmed; empty when nothing.
std::string ignored_part(const std::string& line);

}  // namespace plughost

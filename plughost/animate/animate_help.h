// What animate --help prints: the command's forms and every option of its own.
#pragma once

namespace kv::plughost {

extern const char* const kAnimateHelp;

}  // namespace kv::plughost

// What the plug-in asked of the host, in order, with texts copied at the time of the request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::hostsim {

struct LoggedRequest {
    int32_t code;
    std::vector<int32_t> words;      // the words the code defines, in block order
    std::vector<std::string> texts;  // copies of the texts the words point to, in word order

    // e.g. 230 10 1001 130 96 70 18 1 0x2001 " Continue "; pointers to texts show as the text,
    // other pointers as "ptr".
    std::string describe() const;
};

// Number of words request code takes (the subcode decides for 230); -1 for unknown codes.
int word_count(int32_t code, int32_t first_word);
// Which of those words points to a text, or -1.
int text_word(int32_t code, int32_t subcode);

}  // namespace kv::hostsim

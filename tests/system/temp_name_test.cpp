// Temporary names: beside their output, random, and never longer than a name may be.
#include <gtest/gtest.h>

#include <set>

#include "system/temp_name.h"

namespace {

// True when text does not end inside a UTF-8 sequence.
bool ends_between_characters(const std::string& text) {
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return lead == text.size();
    const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    return text.size() - (lead - 1) == length;
}

std::string repeated(const std::string& piece, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += piece;
    return s;
}

TEST(TempNames, FitTheNameLimitAndKeepTheFolder) {
    const std::string omega = "\xCE\xA9";  // two bytes in UTF-8
    const std::string euro = "\xE2\x82\xAC";  // three
    struct Case {
        std::string target;
        size_t name_max;
    } cases[] = {
        {"out/frame.png", 255},
        {"out/" + std::string(243, 'a'), 255},  // just fits with the suffix
        {"out/" + std::string(247, 'b'), 255},
        {"/abs/" + std::string(255, 'c'), 255},
        {std::string(255, 'd'), 255},
        {"x\\" + std::string(250, 'e'), 255},
        {"u/" + std::string(1, 'f') + repeated(omega, 127), 255},
        // Three-byte characters, with the limit falling after each of their bytes.
        {"e/" + repeated(euro, 90), 255},
        {"e/a" + repeated(euro, 90), 255},
        {"e/ab" + repeated(euro, 90), 255},
        {"e/" + repeated(euro, 5), 20},
        {"e/" + repeated(euro, 5), 21},
        {"e/" + repeated(euro, 5), 22},
        {"short/name.png", 20},
    };
    for (const Case& c : cases) {
        const std::string t = kv::system::temp_name_for(c.target, 0x1234abcd, c.name_max);
        const size_t slash = c.target.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "" : c.target.substr(0, slash + 1);
        EXPECT_EQ(t.substr(0, folder.size()), folder) << c.target;
        const std::string name = t.substr(folder.size());
        EXPECT_LE(name.size(), c.name_max) << c.target;
        EXPECT_EQ(name.substr(name.size() - 12), ".tmp1234abcd") << c.target;
        const std::string kept = name.substr(0, name.size() - 12);
        EXPECT_EQ(c.target.substr(folder.size(), kept.size()), kept) << c.target;
        // Cut between characters, never inside one.
        EXPECT_TRUE(ends_between_characters(kept)) << c.target << " with " << c.name_max;
        if (c.target.size() - folder.size() + 12 <= c.name_max) {
            EXPECT_EQ(kept, c.target.substr(folder.size()));
        }
    }
}

TEST(TempNames, AreKnownAgainWhateverTheirRandomPart) {
    const std::string long_name = repeated("\xE2\x82\xAC", 90) + ".png";
    for (uint32_t random : {0u, 0x1234abcdu, 0xffffffffu}) {
        EXPECT_TRUE(kv::system::is_temp_name_for("f_01.png", kv::system::temp_name_for("f_01.png", random)));
        EXPECT_TRUE(kv::system::is_temp_name_for(long_name, kv::system::temp_name_for(long_name, random)));
        EXPECT_TRUE(kv::system::is_temp_name_for("f.png", kv::system::temp_name_for("f.png", random, 14), 14));
    }
    for (const char* other : {"f_01.png", "f_01.png.tmp", "f_01.png.tmp1234abc", "f_01.png.tmp1234abcde",
                              "f_01.png.tmp1234ABCD", "f_01.png.tmp1234abcg", "f_1.png.tmp1234abcd",
                              "f_01.png.bak1234abcd", "xf_01.png.tmp1234abcd"})
        EXPECT_FALSE(kv::system::is_temp_name_for("f_01.png", other)) << other;
    // Cut for a limit, the name belongs to that limit only.
    EXPECT_FALSE(kv::system::is_temp_name_for("f.png", kv::system::temp_name_for("f.png", 7, 14), 255));
}

TEST(TempNames, DifferFromCallToCall) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(kv::system::next_random());
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace

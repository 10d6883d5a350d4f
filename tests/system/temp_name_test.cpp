// Temporary names: beside their output, random, and never longer than a name may be.
#include <gtest/gtest.h>

#include <set>

#include "system/temp_name.h"

namespace {

TEST(TempNames, FitTheNameLimitAndKeepTheFolder) {
    const std::string omega = "\xCE\xA9";  // two bytes in UTF-8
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
        {"u/" + std::string(1, 'f') + [&] { std::string s; for (int i = 0; i < 127; ++i) s += omega; return s; }(), 255},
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
        if (!kept.empty()) {
            EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xCE) << c.target;
        }
        if (c.target.size() - folder.size() + 12 <= c.name_max) {
            EXPECT_EQ(kept, c.target.substr(folder.size()));
        }
    }
}

TEST(TempNames, DifferFromCallToCall) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(kv::system::next_random());
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace

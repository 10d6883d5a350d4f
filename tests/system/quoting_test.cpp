// Names and outside text in messages: one line, no control reaching the terminal, and a name
// that can be pasted back into a shell.
#include <gtest/gtest.h>

#include "system/quoting.h"

namespace {

TEST(Quoting, NamesAsLsQuotesThem) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"out.png", "'out.png'"},
        {"dir/it's.png", "'dir/it's.png'"},  // no control: as messages always showed it
        {"\xE6\x97\xA5\xE6\x9C\xAC.png", "'\xE6\x97\xA5\xE6\x9C\xAC.png'"},
        {"new\nline.png", "'new'$'\\n''line.png'"},
        {"esc\x1b[31m.png", "'esc'$'\\033''[31m.png'"},
        {"\ttab", "$'\\t''tab'"},
        {"end\r", "'end'$'\\r'"},
        {"two\n\x7f", "'two'$'\\n\\177'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {"\n'", "$'\\n'\\'"},
        {"bad\xff.png", "'bad'$'\\377''.png'"},            // not UTF-8
        {"csi\xC2\x9B" "2J", "'csi'$'\\302\\233''2J'"},    // a C1 control, encoded
        {"over\xC0\xAE", "'over'$'\\300\\256'"},           // an overlong form
        {"cut\xE6\x97", "'cut'$'\\346\\227'"},             // a character cut short
    };
    for (const auto& c : cases) EXPECT_EQ(kv::system::quoted_name(c.name), c.shown) << c.shown;
}

TEST(Quoting, OtherTextKeepsToOneLine) {
    EXPECT_EQ(kv::system::escaped_controls("unknown option '--a\nb'"), "unknown option '--a\\nb'");
    EXPECT_EQ(kv::system::escaped_controls("\x1b]0;title\x07"), "\\033]0;title\\a");
    EXPECT_EQ(kv::system::escaped_controls("plain: \xC3\xA9t\xC3\xA9"), "plain: \xC3\xA9t\xC3\xA9");
}

}  // namespace

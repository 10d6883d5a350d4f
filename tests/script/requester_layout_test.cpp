// Where the requester's text goes, for texts the plug-in's own never tries.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "script/requester_layout.h"

namespace {

struct Placed {
    TextRole role;
    int32_t x, y;
    std::string text;
    bool operator==(const Placed& o) const { return role == o.role && x == o.x && y == o.y && text == o.text; }
};

void PrintTo(const Placed& p, std::ostream* os) {
    *os << (p.role == kTextTitle ? "title" : "line") << " (" << p.x << ", " << p.y << ") \"" << p.text << '"';
}

std::vector<Placed> lay_out(const std::string& text) {
    std::vector<Placed> out;
    lay_out_requester_text(
        text.c_str(),
        [](void* context, const TextPlacement& p) {
            static_cast<std::vector<Placed>*>(context)->push_back(Placed{p.role, p.x, p.y, p.text});
        },
        &out);
    return out;
}

Placed title(const std::string& text) { return Placed{kTextTitle, 3, 3, text}; }
Placed line(int32_t y, const std::string& text) { return Placed{kTextLine, 6, y, text}; }

struct LayoutCase {
    const char* name;
    std::string text;
    std::vector<Placed> expected;
};

// Without it gtest prints the raw bytes, padding included.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::string k255(255, 'x');

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesEverySegment) { EXPECT_EQ(lay_out(GetParam().text), GetParam().expected); }

std::string case_name(const ::testing::TestParamInfo<LayoutCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Texts, Layout,
    ::testing::Values(
        LayoutCase{"TitleAndLines", "T|a|b|c", {title("T"), line(30, "a"), line(45, "b"), line(59, "c")}},
        LayoutCase{"NoSeparator", "only one line", {line(14, "only one line")}},
        LayoutCase{"Empty", "", {line(14, "")}},
        LayoutCase{"AdjacentSeparators", "T||c", {title("T"), line(30, ""), line(44, "c")}},
        LayoutCase{"LeadingSeparator", "|a", {title(""), line(29, "a")}},
        LayoutCase{"TrailingSeparator", "T|a|", {title("T"), line(30, "a"), line(44, "")}},
        LayoutCase{"OnlySeparators", "||", {title(""), line(30, ""), line(44, "")}},
        // The line buffer holds 255 characters: longer segments are cut, the rest still placed.
        LayoutCase{"SegmentOf255Kept", "T|" + k255 + "|z", {title("T"), line(30, k255), line(44, "z")}},
        LayoutCase{"LongLineCut", "T|" + k255 + "yyyy|z", {title("T"), line(30, k255), line(44, "z")}},
        LayoutCase{"LongTitleCut", k255 + "y|a", {title(k255), line(29, "a")}},
        LayoutCase{"LongLastLineCut", "T|" + k255 + std::string(5000, 'y'), {title("T"), line(29, k255)}}),
    case_name);

}  // namespace

// Script parameter text through the real module: what one render sees, and the block after it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "render/render_params.h"
#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::Instance;
using kv::render::RenderParams;
using Params = std::array<double, 4>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What the instance holds before each call; no script value below equals it.
constexpr RenderParams kStored{1.25, -3.5, 45, 250};

struct TextCase {
    const char* name;
    const char* text;
    Params seen;
};

// Same value, or both not-a-number.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// An opened instance with small buffers and known stored values.
class ScriptCall : public ::testing::Test {
protected:
    void SetUp() override {
        inst.set_source(&source);
        inst.set_destination(&destination);
        ASSERT_EQ(inst.open(), 1);
        std::memcpy(inst.record()->data, &kStored, sizeof kStored);
    }
    void TearDown() override { inst.close(); }

    Buffer source{8, 8};
    Buffer destination{8, 8};
    Instance inst{kvtest::plugin()};
};

class ScriptText : public ScriptCall, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ScriptText, RendersOnceWithItsValuesAndKeepsTheBlock) {
    const TextCase& c = GetParam();
    EXPECT_EQ(inst.parameters(c.text), 1);

    ASSERT_FALSE(inst.log.empty());
    EXPECT_EQ(inst.log[0].describe(), "130 0 0 0");
    ASSERT_EQ(inst.effect_params.size(), 1u) << "exactly one render";
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(same(inst.effect_params[0][i], c.seen[i])) << "value " << i << ": " << inst.effect_params[0][i];
    }

    EXPECT_EQ(0, std::memcmp(inst.record()->data, &kStored, sizeof kStored));
    EXPECT_TRUE(inst.contract_violations.empty());
}

std::string case_name(const ::testing::TestParamInfo<TextCase>& p) { return p.param.name; }

// Fields scan as the C library's "%lf" reads them, up to the first that does not.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ScriptText,
    ::testing::Values(
        TextCase{"Empty", "", {0, 0, 0, 100}},
        TextCase{"OnlyWhiteSpace", " \t\n ", {0, 0, 0, 100}},
        TextCase{"Four", "12.5 -4 30 150", {12.5, -4, 30, 150}},
        TextCase{"TwoNumbers", "10 20", {10, 20, 0, 100}},
        TextCase{"ThirdNotANumber", "10 20 x 40", {10, 20, 0, 100}},
        TextCase{"FirstNotANumber", "x 1 2 3", {0, 0, 0, 100}},
        TextCase{"MoreThanFour", "1 2 3 4 5 6", {1, 2, 3, 4}},
        TextCase{"TrailingWords", "1 2 3 4 and more", {1, 2, 3, 4}},
        TextCase{"LeadingSpaceAndTabs", " \t 12.5\t-4 \t\n30    150", {12.5, -4, 30, 150}},
        TextCase{"Exponents", "1e1 -2.5E-1 3e+2 1.5e2", {10, -0.25, 300, 150}},
        TextCase{"SignsAndBarePoints", "+7 .5 5. -.25e1", {7, 0.5, 5, -2.5}},
        TextCase{"UnitAfterANumber", "3px 4", {3, 0, 0, 100}},
        TextCase{"DecimalComma", "1,5 2", {1, 0, 0, 100}}),
    case_name);

// Forms beyond plain decimals, as the C library's "%lf" reads them in the "C" locale; the
// plug-in's own reader takes the same in both builds. An overflowing exponent reads as infinity.
INSTANTIATE_TEST_SUITE_P(
    CLibraryForms, ScriptText,
    ::testing::Values(
        TextCase{"Infinities", "inf -INF infinity 1", {kInf, -kInf, kInf, 1}},
        TextCase{"NotANumber", "nan NAN 2 3", {kNaN, kNaN, 2, 3}},
        TextCase{"Hexadecimal", "0x10 0x1p3 -0X1.8P1 0x.8", {16, 8, -3, 0.5}},
        TextCase{"OutOfRange", "1e400 -1e400 1e-400 5", {kInf, -kInf, 0, 5}}),
    case_name);

TEST_F(ScriptCall, ZoomZeroReachesTheFillPath) {
    EXPECT_EQ(inst.parameters("5 6 7 0"), 1);
    ASSERT_EQ(inst.effect_params.size(), 1u);
    EXPECT_EQ(inst.effect_params[0], (Params{5, 6, 7, 0}));
    EXPECT_EQ(destination.fill_calls(), 1);
    EXPECT_EQ(destination.last_fill_value(), 0);
}

TEST_F(ScriptCall, RestoresThroughTheAddressReadAtEntry) {
    // The host points the record at another block while the effect runs.
    alignas(8) RenderParams other{9, 8, 7, 6};
    void* const own = inst.record()->data;
    inst.before_effect = [&](Instance& i) { i.record()->data = &other; };
    EXPECT_EQ(inst.parameters("12.5 -4 30 150"), 1);

    ASSERT_EQ(inst.effect_params.size(), 1u);
    EXPECT_EQ(inst.effect_params[0], (Params{9, 8, 7, 6})) << "the effect read the block the record names";
    EXPECT_EQ(0, std::memcmp(own, &kStored, sizeof kStored)) << "own block restored";
    const RenderParams untouched{9, 8, 7, 6};
    EXPECT_EQ(0, std::memcmp(&other, &untouched, sizeof other)) << "the other block never written";
    inst.record()->data = own;
}

TEST(ScriptWithoutBlock, RendersNothingAndReturns1) {
    // An instance whose PI_Open failed has no block to put the values in.
    Instance inst(kvtest::plugin());
    EXPECT_EQ(inst.parameters("1 2 3 4"), 1);
    EXPECT_TRUE(inst.log.empty());
}

}  // namespace

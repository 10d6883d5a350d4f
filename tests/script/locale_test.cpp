// A localised host switches the C run-time to its decimal comma. Script numbers still read with
// a decimal point, exactly as in the "C" locale, and the host's locale is the one in force
// during the call and after it.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "hostsim/host_locale.h"
#include "render/render_params.h"
#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::Instance;
using kv::render::RenderParams;

const char* const kTexts[] = {
    "", " \t\n ", "12.5 -4 30 150", "10 20", "10 20 x 40", "x 1 2 3", "1 2 3 4 5 6", "1 2 3 4 and more",
    " \t 12.5\t-4 \t\n30    150", "1e1 -2.5E-1 3e+2 1.5e2", "+7 .5 5. -.25e1", "3px 4", "1,5 2",
    "inf -INF infinity 1", "nan NAN 2 3", "0x10 0x1p3 -0X1.8P1 0x.8", "1e400 -1e400 1e-400 5", "0 0 12.5 150",
    "1e400 0 0 100", "nan nan nan nan", "0 0 30 1e-320", "4.9e-324 -inf 1e308 1e-310", "1e 5", "1e+x 5",
    "0x 5", "nan(1) 5", "infinit 5", "1..2 5", "0.1000000000000000055511151231257827021181583404541015625 1e126",
};

struct Seen {
    std::array<double, 4> values{};
    bool rendered = false;
    std::string locale_inside;
    std::string point_inside;
};

// One PI_Parameters call; what the render inside request 130 saw.
Seen read_text(const char* text) {
    Buffer source(4, 4), destination(4, 4);
    Instance inst(kvtest::plugin());
    inst.set_source(&source);
    inst.set_destination(&destination);
    Seen seen;
    if (inst.open() != 1) return seen;
    inst.before_effect = [&](Instance&) {
        seen.locale_inside = std::setlocale(LC_ALL, nullptr);
        seen.point_inside = std::localeconv()->decimal_point;
    };
    inst.parameters(text);
    inst.close();
    if (inst.effect_params.size() == 1) {
        seen.values = inst.effect_params[0];
        seen.rendered = true;
    }
    return seen;
}

TEST(DecimalCommaHost, ReadsEveryTextAsTheCLocaleDoes) {
    std::vector<Seen> in_c;
    for (const char* text : kTexts) in_c.push_back(read_text(text));

    kv::hostsim::HostLocale host(kv::hostsim::decimal_comma_locale());
    ASSERT_TRUE(host.ok()) << kv::hostsim::decimal_comma_locale() << " is not installed (scripts/bootstrap makes it)";
    const std::string host_locale = std::setlocale(LC_ALL, nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    for (size_t i = 0; i < in_c.size(); ++i) {
        const char* text = kTexts[i];
        const Seen got = read_text(text);
        ASSERT_TRUE(in_c[i].rendered && got.rendered) << text;
        EXPECT_EQ(0, std::memcmp(got.values.data(), in_c[i].values.data(), sizeof got.values)) << "[" << text << "]";
        EXPECT_EQ(got.locale_inside, host_locale) << text;
        EXPECT_EQ(got.point_inside, ",") << text;
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), host_locale) << text;
        EXPECT_STREQ(std::localeconv()->decimal_point, ",") << text;
    }
}

TEST(DecimalCommaHost, ReadsTwelveAndAHalf) {
    kv::hostsim::HostLocale host(kv::hostsim::decimal_comma_locale());
    ASSERT_TRUE(host.ok());
    const Seen got = read_text("0 0 12.5 150");
    EXPECT_EQ(got.values, (std::array<double, 4>{0, 0, 12.5, 150}));
}

}  // namespace

// The renderer's own sine and cosine: within one unit in the last place of the true values, also
// far from zero, where library versions disagree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "render/sine_cosine.h"

namespace {

using kv::render::sine_cosine;

// Maps doubles to integers in numeric order, with neighbours one apart. The sign-and-magnitude
// bits of a negative value become minus the magnitude, so both zeros give 0 and the smallest
// values on either side of it give 1 and -1.
int64_t ordered(double v) {
    int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits < 0 ? -(bits & 0x7FFFFFFFFFFFFFFF) : bits;
}

// Distance in units in the last place.
int64_t ulps(double a, double b) {
    // The difference fits in 64 bits for sines and cosines: 1 and -1 lie 0x7FE0000000000000 apart.
    // Two huge values of opposite sign would overflow it.
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

TEST(SineCosine, WithinOneUlpOfTheCorrectlyRoundedValues) {
    // Correctly rounded values, worked out to 3000 bits.
    const struct {
        const char* name;
        // In the rows named in degrees, x is the negated angle times a factor slightly above
        // pi/180. That is why the cosine at 90 degrees is about -1.0e-13 and not closer to zero.
        double x, sine, cosine;
    } cases[] = {
        {"0", 0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0},
        {"tiny", 0x1.56e1fc2f8f359p-997, 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
        {"0.5", 0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2, 0x1.c1528065b7d50p-1},
        {"just past pi/4", 0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1},
        {"90 degrees", -0x1.921fb54442eeap+0, -0x1.0000000000000p+0, -0x1.d1b9676733ae9p-44},
        {"30 degrees", -0x1.0c152382d749cp-1, -0x1.000000000010dp-1, 0x1.bb67ae8584c0fp-1},
        {"-720 degrees", 0x1.921fb54442eeap+3, 0x1.d1b9676733ae9p-41, 0x1.0000000000000p+0},
        {"123456.789 degrees", -0x1.0d5747496556fp+11, 0x1.9393c3a83a46dp-2, 0x1.d68efde7734bfp-1},
        {"1e12 degrees", -0x1.041306f9fc71cp+34, 0x1.f81e87fa8e6d4p-1, 0x1.65f1cec39bd1ep-3},
        {"1e300 degrees", -0x1.aafe6d51319a9p+990, 0x1.f6b101f9f001cp-1, -0x1.84bf861787f4bp-3},
        {"largest double", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1},
        {"near a multiple of pi/2", 0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61},
    };
    for (const auto& c : cases) {
        for (double sign : {1.0, -1.0}) {
            double s, co;
            // Sine is odd and cosine even, so one row serves both signs: the expected sine flips
            // with x and the cosine stays.
            sine_cosine(sign * c.x, &s, &co);
            EXPECT_LE(ulps(s, sign * c.sine), 1) << c.name << " sine " << sign;
            EXPECT_LE(ulps(co, c.cosine), 1) << c.name << " cosine " << sign;
        }
    }
}

TEST(SineCosine, NotANumberForInfinitiesAndNotANumber) {
    for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        // Both start as ordinary numbers, so a call that leaves them unwritten fails the checks.
        double s = 0, c = 0;
        sine_cosine(x, &s, &c);
        EXPECT_TRUE(std::isnan(s));
        EXPECT_TRUE(std::isnan(c));
    }
}

}  // namespace

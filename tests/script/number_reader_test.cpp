// The parameter reader against glibc's own "%lf %lf %lf %lf" in the "C" locale: the same count
// and the same bits, over written forms at the edges and a seeded run of random texts made of
// the characters numbers are made of.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "script/number_reader.h"

namespace {

struct Read {
    int count;
    double values[4];
};

Read by_library(const std::string& text) {
    Read r{0, {0, 0, 0, 100}};
    r.count = std::sscanf(text.c_str(), "%lf %lf %lf %lf", &r.values[0], &r.values[1], &r.values[2], &r.values[3]);
    if (r.count < 0) r.count = 0;  // nothing but white space
    return r;
}

Read by_reader(const std::string& text) {
    Read r{0, {0, 0, 0, 100}};
    r.count = read_numbers(text.c_str(), r.values, 4);
    return r;
}

void expect_same(const std::string& text) {
    const Read want = by_library(text), got = by_reader(text);
    EXPECT_EQ(got.count, want.count) << "[" << text << "]";
    EXPECT_EQ(0, std::memcmp(got.values, want.values, sizeof got.values)) << "[" << text << "]";
}

TEST(NumberReader, ReadsEdgeFormsAsTheCLibrary) {
    const char* const texts[] = {
        "1e 5", "1e+ 5", "1e+x 5", "0x 5", "0x.p1 5", "0xg 5", "0x1p 5", "0x1p+ 5", "0x1. 5", "0x.8 5", "0e5 5",
        "in 5", "infin 5", "infinit 5", "infinity 5", "INFINITYx 5", "nan( 5", "nan(123) 5", "-nan 5", "NaNq 5",
        "- 5", ". 5", "-. 5", "+.e5 5", "1.e5 5", "1..2 5", "--1 5", "1e5e5 5", "00012 5", "\v1 \f2 \r3 5",
        "0X1P-1074 5", "0x1p-1075 5", "0x1.8p-1074 5", "0x1.00000000000008p0 5", "0x1.00000000000008000001p0 5",
        "4.9e-324 5", "2.4703282292062328e-324 5", "2.4703282292062327e-324 5", "1.7976931348623158e308 5",
        "1.7976931348623159e308 5", "1e-310 1e126 8.0E126", "123456789012345678901234567890 5",
        "0.1000000000000000055511151231257827021181583404541015625 5", "1e400 -1e400 1e-400 -1e-400",
        "1e0000000000000000000000000000001 5", "0.0000000000000000000000000000000000001e37 5", "1e-99999999999 5",
        "1e99999999999 5", "0x1p99999999999 5", "0x1p-99999999999 5", "0x0p99999 5", "-0 5", "1,5 2"};
    for (const char* text : texts) expect_same(text);
}

TEST(NumberReader, ReadsRandomTextsAsTheCLibrary) {
    const char alphabet[] = "0123456789.eEpPxX+- \tinfINFaAtyNn(),01010100.e";
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 14);
        for (int k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
        expect_same(text);
        if (HasFailure()) return;  // one text is enough to look at
    }
}

}  // namespace

// Identity, the parameter block's life, About and Close, through the real module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "render/render_params.h"
#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Instance;
using kv::render::RenderParams;

TEST(Open, WritesIdentityAndAllocatesAZeroedBlock) {
    Instance inst(kvtest::plugin());
    // Bytes past the name's NUL stay as the host left them.
    std::memset(inst.record()->plugin_name, 'x', kPluginNameCapacity);
    ASSERT_EQ(inst.open(), 1);

    const PluginRecord* r = inst.record();
    EXPECT_EQ(0, std::memcmp(r->plugin_name, "Morvalenquist\0xxx", 17));
    EXPECT_EQ(r->plugin_version_major, 1);
    EXPECT_EQ(r->plugin_version_minor, 0);
    ASSERT_NE(r->data, nullptr);
    EXPECT_EQ(r->data_size, 32);
    const unsigned char zeros[32] = {};
    EXPECT_EQ(0, std::memcmp(r->data, zeros, 32));
    EXPECT_TRUE(inst.log.empty());
    inst.close();
}

TEST(Open, AdoptsABlockTheHostSupplies) {
    Instance inst(kvtest::plugin());
    // The plug-in frees the block at close, so it comes from the same C heap.
    RenderParams* supplied = static_cast<RenderParams*>(std::malloc(sizeof(RenderParams)));
    *supplied = RenderParams{1.5, -2, 30, 250};
    inst.record()->data = supplied;
    inst.record()->data_size = 77;  // kept as it is, whatever it says
    ASSERT_EQ(inst.open(), 1);
    EXPECT_EQ(inst.record()->data, supplied);
    EXPECT_EQ(inst.record()->data_size, 77);
    EXPECT_EQ(supplied->zoom_percent, 250);
    EXPECT_EQ(supplied->offset_x, 1.5);
    inst.close();
    EXPECT_EQ(inst.record()->data, nullptr);
}

TEST(Open, TouchesNoHostField) {
    Instance inst(kvtest::plugin());
    unsigned char before[kv::hostsim::kRecordBytes];
    std::memcpy(before, inst.record_bytes(), sizeof before);
    inst.open();
    const unsigned char* after = inst.record_bytes();
    for (size_t i = 0; i < sizeof before; ++i) {
        const bool plugin_field = (i >= 136 && i < 144 + 14) || (i >= 272 && i < 280);
        if (!plugin_field) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    inst.close();
}

TEST(Close, FreesTheBlockKeepsTheSizeAndIsHarmlessTwice) {
    Instance inst(kvtest::plugin());
    inst.open();
    inst.close();
    EXPECT_EQ(inst.record()->data, nullptr);
    EXPECT_EQ(inst.record()->data_size, 32);
    inst.close();
    EXPECT_TRUE(inst.log.empty()) << "no requester was open, so no request";
    EXPECT_EQ(inst.record()->data, nullptr);
}

TEST(About, SendsThreeLinesAndReturnsTheHostsResult) {
    for (int32_t host_result : {0, 1, 42}) {
        Instance inst(kvtest::plugin());
        inst.open();
        inst.about_result = host_result;
        EXPECT_EQ(inst.about(), host_result);
        ASSERT_EQ(inst.log.size(), 1u);
        EXPECT_EQ(inst.log[0].code, 134);
        ASSERT_EQ(inst.log[0].words.size(), 1u);

        const std::string& text = inst.about_text;
        EXPECT_EQ(text.rfind("Morvalenquist 1.0\n", 0), 0u) << text;
        size_t newlines = 0;
        for (char c : text) newlines += c == '\n';
        EXPECT_EQ(newlines, 2u) << text;
        EXPECT_NE(text.back(), '\n');
        inst.close();
    }
}

TEST(About, StaysInItsBufferWhateverTheRecordHolds) {
    Instance inst(kvtest::plugin());
    inst.open();
    // An unterminated name field and extreme version numbers.
    std::memset(inst.record()->plugin_name, 'N', kPluginNameCapacity);
    inst.record()->plugin_version_major = INT32_MIN;
    inst.record()->plugin_version_minor = INT32_MIN;
    inst.about();
    const std::string& text = inst.about_text;
    EXPECT_LT(text.size(), 256u);
    EXPECT_EQ(text.rfind(std::string(kPluginNameCapacity, 'N') + " -2147483648.-2147483648\n", 0), 0u) << text;
    inst.close();
}

}  // namespace

// Hosts that set another floating-point environment: traps unmasked, other rounding, flush-to-
// zero, a short x87 precision. Through the real module every pass gives the bytes it gives under
// the default environment, traps nothing (a trap ends this program), and leaves the host's words
// as they were; the stand-in checks them after every call, inside every request and after every
// row part. A host that changes its own environment while it answers a request finds its change
// kept, not the words it had before the request.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hostsim/fp_environment.h"
#include "render/render_params.h"
#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Buffer;
using kv::hostsim::FpEnvironment;
using kv::hostsim::Instance;
using kv::render::RenderParams;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Environment {
    const char* name;
    FpEnvironment fp;
};

// x87 control word: masks in bits 0-5, precision in 8-9, rounding in 10-11. MXCSR: masks in
// bits 7-12, rounding in 13-14, flush-to-zero 15, denormals-are-zero 6.
const Environment kEnvironments[] = {
    {"traps on invalid, zero-divide and overflow", {0x1332, 0x1900}},
    {"the same traps, rounding downward", {0x1732, 0x3900}},
    {"rounding toward zero", {0x0F7F, 0x7F80}},
    {"rounding upward", {0x0B7F, 0x5F80}},
    {"flush-to-zero and denormals-are-zero", {0x037F, 0x9FC0}},
    {"x87 at 24 bits", {0x007F, 0x1F80}},
};
const FpEnvironment kDefault{0x037F, 0x1F80};

struct Pass {
    const char* name;
    RenderParams params;
    int32_t width, height;
    kv::hostsim::ChannelOrder order;
    int threads;  // 0: a 5.0 host, which renders in one direct call
};

const kv::hostsim::ChannelOrder kBGRA = {2, 1, 0, 3};

const Pass kPasses[] = {
    {"zoom NaN", {0, 0, 30, kNaN}, 9, 7, kv::hostsim::kOrderRGBA, 2},
    {"zoom inf", {0, 0, 30, kInf}, 9, 7, kv::hostsim::kOrderRGBA, 2},
    {"zoom 1e-320", {0, 0, 30, 1e-320}, 9, 7, kBGRA, 2},
    {"zoom 1e-300", {0, 0, 30, 1e-300}, 9, 7, kv::hostsim::kOrderRGBA, 1},
    {"zoom 0", {0, 0, 30, 0}, 9, 7, kv::hostsim::kOrderRGBA, 2},
    {"angle NaN", {0, 0, kNaN, 100}, 9, 7, kv::hostsim::kOrderRGBA, 2},
    {"angle inf", {0, 0, kInf, 100}, 9, 7, kBGRA, 1},
    {"angle 1e300", {0, 0, 1e300, 100}, 9, 7, kv::hostsim::kOrderRGBA, 3},
    {"offsets 1e300", {1e300, -1e300, 30, 100}, 9, 7, kv::hostsim::kOrderRGBA, 2},
    {"offsets NaN", {kNaN, kNaN, 30, 100}, 9, 7, kv::hostsim::kOrderRGBA, 2},
    {"4x4 copy", {0, 0, 0, 100}, 4, 4, kv::hostsim::kOrderRGBA, 1},
    {"turn 30 zoom 140", {12, -8, 30, 140}, 32, 24, kBGRA, 3},
    {"turn 123.456 zoom 73", {0.5, 0.25, 123.456, 73}, 17, 13, kv::hostsim::kOrderRGBA, 4},
    {"turn -45 zoom 250 on a 5.0 host", {-3, 2, -45, 250}, 16, 16, kBGRA, 0},
    {"zoom 10", {0, 0, 7, 10}, 20, 11, kv::hostsim::kOrderRGBA, 2},
};

// A source with every kind of pixel: opaque, transparent and partly transparent.
void paint(Buffer& source) {
    for (int32_t y = 0; y < source.height(); ++y)
        for (int32_t x = 0; x < source.width(); ++x) {
            const uint8_t a = static_cast<uint8_t>((37 * x + 91 * y) % 256);
            source.set(x, y, kv::hostsim::Rgba{static_cast<uint8_t>(a * x / 31), static_cast<uint8_t>(a / 2),
                                           static_cast<uint8_t>(a * (y % 3) / 2), a});
        }
}

void set_up(Instance& inst, const Pass& p, Buffer& source, Buffer& destination) {
    if (p.threads == 0) {
        inst.set_host_version(5, 0);
    } else {
        inst.set_host_version(6, 0);
        inst.rows().threads = p.threads;
        inst.rows().rows_per_part = 2;
    }
    paint(source);
    destination.fill_bytes(0x5a);
    inst.set_source(&source);
    inst.set_destination(&destination);
}

struct Outcome {
    FpEnvironment host_after;  // the host's environment once the pass had returned
    std::vector<uint32_t> pixels;
    std::vector<std::array<double, 4>> seen;  // the parameter block as each render saw it
    std::vector<std::string> violations;
    std::string fill_problem;
    int fills = 0;
};

// One pass on a fresh instance whose host computes in env: the stored parameters through the
// effect, or with a text, through PI_Parameters.
Outcome run(const Pass& p, const FpEnvironment& env, const char* text = nullptr,
            const std::vector<Instance::FpChange>& changes = {}) {
    Buffer source(23, 19, p.order), destination(p.width, p.height, p.order);
    Instance inst(kvtest::plugin());
    set_up(inst, p, source, destination);
    inst.set_fp_environment(env);
    Outcome out;
    if (inst.open() != 1) return out;
    inst.fp_changes = changes;
    if (text == nullptr) {
        std::memcpy(inst.record()->data, &p.params, sizeof p.params);
        inst.run_effect();
    } else {
        inst.parameters(text);
    }
    out.host_after = inst.host_fp();
    inst.fp_changes.clear();
    inst.close();
    out.pixels = destination.words();
    out.seen = inst.effect_params;
    out.violations = inst.contract_violations;
    out.fills = destination.fill_calls();
    if (out.fills > 0) out.fill_problem = destination.fill_fp_mismatch(inst.host_fp());
    return out;
}

TEST(FpEnvironment, EveryPassGivesTheDefaultBytesAndLeavesTheHostsWords) {
    for (const Pass& p : kPasses) {
        const Outcome expected = run(p, kDefault);
        ASSERT_FALSE(expected.pixels.empty()) << p.name;
        EXPECT_TRUE(expected.violations.empty()) << p.name << ": " << expected.violations[0];
        for (const Environment& e : kEnvironments) {
            const Outcome got = run(p, e.fp);
            EXPECT_EQ(got.pixels, expected.pixels) << p.name << " under " << e.name;
            EXPECT_TRUE(got.violations.empty()) << p.name << " under " << e.name << ": " << got.violations[0];
            EXPECT_EQ(got.fills, expected.fills) << p.name << " under " << e.name;
            EXPECT_EQ(got.fill_problem, "") << p.name << " under " << e.name;
        }
    }
}

TEST(FpEnvironment, ParameterTextsReadAndRenderAsUnderTheDefault) {
    const char* const texts[] = {"1e400 0 0 100",   "nan nan nan nan", "0 0 30 1e-320", "4.9e-324 -inf 1e308 1e-310",
                                 "12.5 -4 30 150",  "0x1p-1074 0 1e300 50", "2.4703282292062328e-324 0 0 -1e-400",
                                 "0 0 1e-310 1e310"};
    const Pass p{"text", {}, 11, 9, kBGRA, 3};
    for (const char* text : texts) {
        const Outcome expected = run(p, kDefault, text);
        ASSERT_EQ(expected.seen.size(), 1u) << text;
        for (const Environment& e : kEnvironments) {
            const Outcome got = run(p, e.fp, text);
            ASSERT_EQ(got.seen.size(), 1u) << text << " under " << e.name;
            EXPECT_EQ(0, std::memcmp(got.seen[0].data(), expected.seen[0].data(), sizeof(double) * 4))
                << text << " under " << e.name;
            EXPECT_EQ(got.pixels, expected.pixels) << text << " under " << e.name;
            EXPECT_TRUE(got.violations.empty()) << text << " under " << e.name << ": " << got.violations[0];
        }
    }
}

// env as this thread holds it once loaded (valgrind, for one, keeps neither the x87 control word
// nor any flag a program sets).
FpEnvironment as_held(const FpEnvironment& env) {
    const FpEnvironment own = kv::hostsim::read_fp_environment();
    kv::hostsim::load_fp_environment(env);
    const FpEnvironment held = kv::hostsim::read_fp_environment();
    kv::hostsim::load_fp_environment(own);
    return held;
}

TEST(FpEnvironment, AChangeTheHostMakesInsideARequestIsKept) {
    using During = Instance::During;
    // Rounding upward, all masked, invalid and inexact raised on both units.
    const FpEnvironment upward_flagged{0x0B7F, 0x5FA1, 0x21};
    // The common traps unmasked, inexact raised (it is masked there).
    const FpEnvironment traps_flagged{0x1332, 0x1920, 0x20};
    const FpEnvironment traps{0x1332, 0x1900};
    struct Case {
        const char* name;
        bool by_text;  // through PI_Parameters, so request 130 wraps the pass
        Instance::FpChange change;
        FpEnvironment host;
    };
    const Case cases[] = {
        {"130, once the effect has run", true, {kRequestRunEffect, During::kEnd, upward_flagged}, traps},
        {"130, before the effect runs", true, {kRequestRunEffect, During::kStart, traps_flagged}, kDefault},
        {"968 inside 130, once the rows have run", true, {kRequestRunRows, During::kEnd, traps_flagged}, kDefault},
        {"968, once the rows have run", false, {kRequestRunRows, During::kEnd, upward_flagged}, traps},
        {"968, before the rows run", false, {kRequestRunRows, During::kStart, traps_flagged}, {0x0F7F, 0x7F80}},
        {"138", false, {kRequestTakeResult, During::kEnd, upward_flagged}, kDefault},
    };
    for (const Case& c : cases)
        if (as_held(c.change.env) == as_held(c.host))
            GTEST_SKIP() << "this processor (or its emulator) does not tell " << kv::hostsim::describe(c.host) << " from "
                         << kv::hostsim::describe(c.change.env);

    const Pass p{"turn 30 zoom 140", {12, -8, 30, 140}, 32, 24, kBGRA, 3};
    const char* const text = "12 -8 30 140";
    for (const Case& c : cases) {
        const Outcome expected = run(p, kDefault, c.by_text ? text : nullptr);
        const Outcome got = run(p, c.host, c.by_text ? text : nullptr, {c.change});
        EXPECT_EQ(got.host_after, as_held(c.change.env)) << c.name << ": the host's change was not made";
        EXPECT_EQ(got.pixels, expected.pixels) << c.name;
        EXPECT_TRUE(got.violations.empty()) << c.name << ": " << got.violations[0];
    }
}

TEST(FpEnvironment, LoadingAndUnloadingTheModuleKeepTheHostsWords) {
    for (const Environment& e : kEnvironments) {
        const FpEnvironment own = kv::hostsim::read_fp_environment();
        kv::hostsim::load_fp_environment(e.fp);
        const FpEnvironment host = kv::hostsim::read_fp_environment();
        std::string error;
        auto module = kv::hostsim::PluginModule::load(kv::hostsim::default_module_path(), &error);
        const std::string after_load = kv::hostsim::fp_mismatch(host);
        module.reset();
        const std::string after_unload = kv::hostsim::fp_mismatch(host);
        kv::hostsim::load_fp_environment(own);
        EXPECT_EQ(error, "") << e.name;
        EXPECT_EQ(after_load, "") << e.name;
        EXPECT_EQ(after_unload, "") << e.name;
    }
}

}  // namespace

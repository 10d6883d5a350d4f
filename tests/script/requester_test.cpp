// The info requester through the real module: opening, filling, closing and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/plugin_fixture.h"

namespace {

using kv::hostsim::Instance;
using Log = std::vector<std::string>;

const Log kOpenAndFill = {
    "228 332 121 0 0 31 0",
    "230 3 1001",
    "230 10 1001 130 96 70 18 1 0x2001 \" Continue \"",
    "230 10 1001 0 0 332 21 2 0x400001 \" \"",
    "230 10 1001 0 23 332 65 3 0x400001 \" \"",
    "230 10 1001 0 90 332 30 4 0x400001 \" \"",
    "230 10 1001 3 3 325 15 5 0x4014 \"Morvalenquist\"",
    "230 20 1001 \"This PlugIn is designed to be used in George Scripts Only!\" 6 30 1 0 0",
    "230 20 1001 \"Check out the scripts from Corvinthane Inc. & others\" 6 45 1 0 0",
    "230 20 1001 \"that use this particular PlugIn. It is not intended to be used\" 6 60 1 0 0",
    "230 20 1001 \"from the user interface of Aura.\" 6 74 1 0 0",
};

// The requester state is process-wide: every test starts from "none open", which message 101
// establishes, and leaves it so.
class Requester : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(inst.open(), 1);
        inst.message(kMessageRequesterClosed, 0, nullptr);
        inst.clear_log();
    }
    void TearDown() override {
        EXPECT_TRUE(inst.contract_violations.empty()) << inst.contract_violations[0];
        inst.close();  // a second close is harmless
    }

    void open_requester() {
        ASSERT_EQ(inst.parameters(nullptr), 1);
        ASSERT_EQ(inst.describe_log(), kOpenAndFill);
        inst.clear_log();
    }

    Instance inst{kvtest::plugin()};
};

TEST_F(Requester, OpensAndFillsWithTheTitleTextFramesAndButton) {
    EXPECT_EQ(inst.parameters(nullptr), 1);
    EXPECT_EQ(inst.describe_log(), kOpenAndFill);
    EXPECT_TRUE(inst.requester.opened);
    EXPECT_EQ(inst.requester.width, 332);
    EXPECT_EQ(inst.requester.height, 121);
    EXPECT_TRUE(inst.effect_params.empty()) << "opening renders nothing";
    inst.close();
}

TEST_F(Requester, ButtonClosesItAndMessage101ForgetsIt) {
    open_requester();
    inst.press_gadget(1);
    EXPECT_EQ(inst.describe_log(), Log{"229 1001"});
    EXPECT_TRUE(inst.requester.closed);
    // The host's 101 followed; nothing is left for PI_Close to close.
    inst.close();
    EXPECT_EQ(inst.describe_log(), Log{"229 1001"});
}

TEST_F(Requester, OtherGadgetsAndMissingEventDataDoNothing) {
    open_requester();
    for (int32_t id : {0, 2, 3, 4, 5, -1, 0x2001}) inst.press_gadget(id);
    // No event data names no gadget.
    EXPECT_EQ(inst.message(kMessageGadget, 1001, nullptr), 1);
    EXPECT_TRUE(inst.log.empty()) << inst.describe_log()[0];
    EXPECT_FALSE(inst.requester.closed);
    // Still open, so closing the instance closes it.
    inst.close();
    EXPECT_EQ(inst.describe_log(), Log{"229 1001"});
}

TEST_F(Requester, Message101ClearsTheHandleWithoutARequest) {
    open_requester();
    EXPECT_EQ(inst.message(kMessageRequesterClosed, 1001, nullptr), 1);
    EXPECT_TRUE(inst.log.empty());
    inst.close();
    EXPECT_TRUE(inst.log.empty()) << "nothing open at close";
}

TEST_F(Requester, KeepsTheHandleOfMessage100NotTheOneOfTheMessage201) {
    open_requester();
    // The host reports the requester opened under another handle.
    EXPECT_EQ(inst.message(kMessageRequesterOpened, 777, nullptr), 1);
    ASSERT_EQ(inst.log.size(), kOpenAndFill.size() - 2);
    for (const kv::hostsim::LoggedRequest& r : inst.log) {
        EXPECT_EQ(r.code, kRequestRequester);
        EXPECT_EQ(r.words.at(1), 777);
    }
    inst.clear_log();
    int32_t button[4] = {1, 0, 0, 0};
    EXPECT_EQ(inst.message(kMessageGadget, 999, button), 1);
    EXPECT_EQ(inst.describe_log(), Log{"229 777"});
    // The stand-in answered with message 101, which cleared the handle.
    EXPECT_EQ(inst.message(kMessageGadget, 777, button), 1);
    EXPECT_EQ(inst.describe_log(), (Log{"229 777", "229 0"}));
}

TEST_F(Requester, ButtonWithNoRequesterOpenClosesHandle0) {
    int32_t button[4] = {1, 0, 0, 0};
    EXPECT_EQ(inst.message(kMessageGadget, 55, button), 1);
    EXPECT_EQ(inst.describe_log(), Log{"229 0"});
    inst.clear_log();
    inst.close();
    EXPECT_TRUE(inst.log.empty());
}

TEST_F(Requester, CloseOfTheInstanceClosesAnOpenRequester) {
    open_requester();
    inst.close();
    EXPECT_EQ(inst.describe_log(), Log{"229 1001"});
    EXPECT_EQ(inst.record()->data, nullptr);
    // The handle was cleared at once: a second instance closing sends nothing.
    Instance other(kvtest::plugin());
    other.open();
    other.close();
    EXPECT_TRUE(other.log.empty());
}

TEST_F(Requester, OtherMessagesAreIgnored) {
    open_requester();
    int32_t button[4] = {1, 0, 0, 0};
    for (int32_t message : {0, 1, 99, 102, 200, 202, -201, 0x7fffffff}) {
        EXPECT_EQ(inst.message(message, 1001, button), 1) << message;
        EXPECT_EQ(inst.message(message, 1001, nullptr), 1) << message;
    }
    EXPECT_TRUE(inst.log.empty()) << inst.describe_log()[0];
    inst.close();
    EXPECT_EQ(inst.describe_log(), Log{"229 1001"});
}

TEST_F(Requester, OpensAgainWithTheSameContent) {
    open_requester();
    inst.press_gadget(1);
    inst.clear_log();
    ASSERT_EQ(inst.parameters(nullptr), 1);
    Log again = kOpenAndFill;
    for (std::string& line : again) {
        const size_t at = line.find("1001");
        if (at != std::string::npos) line.replace(at, 4, "1002");
    }
    EXPECT_EQ(inst.describe_log(), again);
    inst.close();
}

}  // namespace

// animate's writer when a frame fails while another is still being encoded: the other frame's
// output is never completed, whichever kind the output is.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "plughost/animate/frame_writer.h"

namespace {

using kv::plughost::FrameJob;

// An output whose frame `held_back` waits in its encoding until the test lets it go, and whose
// frame `failing` cannot be written.
class HeldOutput : public kv::plughost::AnimationOutput {
public:
    HeldOutput(bool in_order, int held_back, int failing) : in_order_(in_order), held_back_(held_back), failing_(failing) {}

    std::promise<void> encoding, release;

    bool read_format(std::string*) override { return true; }
    std::string name(int frame) const override { return "frame " + std::to_string(frame); }
    std::vector<kv::plughost::FrameFile> replaces(int, int) const override { return {}; }
    bool begin(int32_t, int32_t, int, std::string*) override { return true; }
    bool prepare(FrameJob*, std::string*) override { return true; }
    bool encode(const FrameJob& job, const kv::imageio::PngEncoding&, std::vector<uint8_t>* bytes) const override {
        if (job.index == held_back_) {
            const_cast<HeldOutput*>(this)->encoding.set_value();
            held_.wait();
        }
        bytes->assign(1, static_cast<uint8_t>(job.index));
        return true;
    }
    bool in_order() const override { return in_order_; }
    bool append(FrameJob* job, const std::vector<uint8_t>&, std::string* error) override {
        std::lock_guard<std::mutex> lock(mutex_);
        appended.push_back(job->index);
        if (job->index != failing_) return true;
        *error = "cannot write '" + job->name + "'";
        return false;
    }
    bool finish(std::string*) override { return true; }

    std::vector<int> appended;

private:
    const bool in_order_;
    const int held_back_, failing_;
    std::shared_future<void> held_ = release.get_future().share();
    std::mutex mutex_;
};

TEST(FrameWriter, AFrameEncodedWhileAnotherFailsIsNotWritten) {
    const struct {
        bool in_order;
        int held_back, failing;
    } cases[] = {
        {false, 0, 1},  // files of their own: the earlier frame still encoding
        {true, 1, 0},   // one shared output: the later frame still encoding
    };
    for (const auto& c : cases) {
        HeldOutput output(c.in_order, c.held_back, c.failing);
        kv::plughost::FrameWriter writer(&output, 2, 4, 4, kv::imageio::PngEncoding{}, [](int) {});
        std::future<void> encoding = output.encoding.get_future();
        for (int index : {c.held_back, c.failing}) {
            // The held-back frame is pushed first, so the one worker left takes the failing frame.
            ASSERT_TRUE(writer.reserve());
            FrameJob job;
            job.index = index;
            job.name = "frame_" + std::to_string(index);
            ASSERT_TRUE(writer.push(std::move(job)));
            if (index == c.held_back) encoding.wait();
        }
        // Every further reservation waits until the failure is known, then is refused.
        while (writer.reserve()) {
        }
        output.release.set_value();
        std::string error;
        EXPECT_FALSE(writer.finish(&error));
        EXPECT_EQ(error, "cannot write 'frame_" + std::to_string(c.failing) + "'");
        EXPECT_EQ(output.appended, std::vector<int>{c.failing}) << "in order: " << c.in_order;
    }
}

}  // namespace

// A host buffer made from a picture: the pixels stay where the picture had them, the descriptor
// the plug-in gets describes them, and the plug-in's fill lands in them.
#include <gtest/gtest.h>

#include <utility>

#include "hostsim/buffer.h"

namespace {

TEST(Buffer, AdoptsAPicturesPixelsWhereTheyAre) {
    kv::picture::Picture picture(5, 3, kv::picture::ChannelOrder{2, 1, 0, 3});
    picture.set(4, 2, {10, 20, 30, 40});
    const uint32_t* pixels = picture.words().data();
    kv::hostsim::Buffer buffer(std::move(picture));
    EXPECT_EQ(picture.width(), 0);  // the picture gave its pixels away
    EXPECT_TRUE(picture.words().empty());
    PixelBuffer* d = buffer.descriptor();
    EXPECT_EQ(d->pixels, pixels);
    EXPECT_EQ(d->width, 5);
    EXPECT_EQ(d->height, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d->channel_offset[i], buffer.order()[static_cast<size_t>(i)]);
    EXPECT_EQ(buffer.get(4, 2), (kv::picture::Rgba{10, 20, 30, 40}));
    d->fill(d, 0x7f);
    EXPECT_EQ(buffer.fill_calls(), 1);
    EXPECT_EQ(buffer.picture().word(4, 2), 0x7f7f7f7fu);
    EXPECT_EQ(buffer.picture().word(0, 0), 0x7f7f7f7fu);
}

}  // namespace

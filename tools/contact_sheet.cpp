/*
 * Lays out numbered thumbnails in a nearly square grid and draws them on one canvas. The
 * constructor fixes the thumbnail size, the columns and the canvas from the frame size and count,
 * and add relies on these to place each frame. Frames may be added in any order, as the index
 * alone decides the cell.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "tools/text.h"

namespace plughost {

namespace {

constexpr int32_t kCell = 128;
constexpr int32_t kGap = 6;
constexpr int32_t kLabel = 12;
const Colour kSheetBackground{48, 48, 48, 255};

int32_t thumb_side(int32_t side, int32_t longest) {
    if (longest <= kCell) return side;
    // Scales by the longer side, rounding to nearest: 1920x1080 becomes 128x72. The lower bound of
    // 1 keeps very thin frames visible: 16384x1 would otherwise get height 0.
    return std::max<int32_t>(1, static_cast<int32_t>((int64_t{side} * kCell + longest / 2) / longest));
}

// Finds the smallest c whose square holds count: 10 frames give 4 columns.
int columns_for(int count) {
    int c = 1;
    while (c * c < count) ++c;
    return c;
}

}  // namespace

// The canvas size uses the three members before it, so they must stay declared ahead of canvas_.
// Rows are rounded up: 10 frames in 4 columns need (10 + 3) / 4 = 3. A count of 0 still gets one
// cell.
ContactSheet::ContactSheet(int32_t frame_width, int32_t frame_height, int count)
    : thumb_w_(thumb_side(frame_width, std::max(frame_width, frame_height))),
      thumb_h_(thumb_side(frame_height, std::max(frame_width, frame_height))),
      columns_(columns_for(std::max(count, 1))),
      canvas_(kGap + columns_ * (thumb_w_ + kGap),
              kGap + ((std::max(count, 1) + columns_ - 1) / columns_) * (thumb_h_ + kLabel + kGap), kSheetBackground) {}

void ContactSheet::add(int index, const hostsim::Buffer& frame, const std::string& label) {
    const int32_t left = kGap + (index % columns_) * (thumb_w_ + kGap);
    const int32_t top = kGap + (index / columns_) * (thumb_h_ + kLabel + kGap);
    const int64_t fw = frame.width(), fh = frame.height();
    for (int32_t ty = 0; ty < thumb_h_; ++ty) {
        // Source rows y0 up to but not including y1 feed this thumbnail row. The max keeps at
        // least one row, so n below cannot be 0.
        const int64_t y0 = ty * fh / thumb_h_, y1 = std::max<int64_t>((ty + 1) * fh / thumb_h_, y0 + 1);
        for (int32_t tx = 0; tx < thumb_w_; ++tx) {
            const int64_t x0 = tx * fw / thumb_w_, x1 = std::max<int64_t>((tx + 1) * fw / thumb_w_, x0 + 1);
            int64_t sum[4] = {0, 0, 0, 0};
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const hostsim::Rgba p =
                        hostsim::unpack(frame.word(static_cast<int32_t>(x), static_cast<int32_t>(y)), frame.order());
                    sum[0] += p.c1;
                    sum[1] += p.c2;
                    sum[2] += p.c3;
                    sum[3] += p.a;
                }
            const int64_t n = (x1 - x0) * (y1 - y0);
            // Premultiplied average over the checkerboard: colour + board * (1 - alpha).
            const int64_t board = ((tx / 8 + ty / 8) & 1) != 0 ? 200 : 150;
            uint8_t out[3];
            for (int k = 0; k < 3; ++k) {
                // Everything is scaled by 255 * n to stay in integers, and half the divisor is
                // added to round. One pixel with colour 64 and alpha 128 over board 150 gives
                // (16320 + 19050 + 127) / 255 = 139.
                const int64_t v = (sum[k] * 255 + board * (255 * n - sum[3]) + n * 255 / 2) / (n * 255);
                // The clamp matters when a colour exceeds its alpha, which can push the sum above
                // 255.
                out[k] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
            }
            canvas_.set(left + tx, top + ty, Colour{out[0], out[1], out[2], 255});
        }
    }
    draw_text(canvas_, left, top + thumb_h_ + 2, label, Colour{230, 230, 230, 255});
}

}  // namespace plughost

#include "draw/contact_sheet.h"

#include <algorithm>
#include <cmath>

#include "draw/text.h"

namespace kv::draw {

namespace {

constexpr int32_t kCell = 128;
constexpr int32_t kMinCell = 16;
constexpr int32_t kMaxSheetSide = 4096;
constexpr int32_t kGap = 6;
constexpr int32_t kLabel = 12;
const Colour kSheetBackground{48, 48, 48, 255};

int32_t thumb_side(int32_t side, int32_t longest, int32_t cell) {
    if (longest <= cell) return side;
    return std::max<int32_t>(1, static_cast<int32_t>((int64_t{side} * cell + longest / 2) / longest));
}

}  // namespace

int32_t ContactSheet::label_width(const std::string& label) { return text_width(label) + 1; }

std::unique_ptr<ContactSheet> ContactSheet::make(int32_t frame_width, int32_t frame_height, int count,
                                                 int32_t widest_label, std::string* error) {
    int columns = 1;
    while (columns * columns < count) ++columns;
    const int rows = (count + columns - 1) / columns;
    const int32_t cell = std::min({kCell, (kMaxSheetSide - kGap) / columns - kGap,
                                   (kMaxSheetSide - kGap) / rows - kGap - kLabel});
    if (cell < kMinCell) {
        *error = "a contact sheet of " + std::to_string(count) + " frames would leave each less than " +
                 std::to_string(kMinCell) + " pixels; leave out --sheet or use fewer frames";
        return nullptr;
    }
    const int32_t longest = std::max(frame_width, frame_height);
    const int32_t thumb_w = thumb_side(frame_width, longest, cell);
    // A column is wide enough for the widest label, so labels never run together.
    const int32_t column = std::max(thumb_w, widest_label);
    if (kGap + int64_t{columns} * (column + kGap) > kMaxSheetSide) {
        *error = "a contact sheet of " + std::to_string(count) + " frames would be wider than " +
                 std::to_string(kMaxSheetSide) + " pixels with their numbers; leave out --sheet or use fewer frames";
        return nullptr;
    }
    return std::unique_ptr<ContactSheet>(
        new ContactSheet(thumb_w, thumb_side(frame_height, longest, cell), column, columns, rows));
}

ContactSheet::ContactSheet(int32_t thumb_w, int32_t thumb_h, int32_t column, int columns, int rows)
    : thumb_w_(thumb_w),
      thumb_h_(thumb_h),
      column_(column),
      columns_(columns),
      canvas_(kGap + columns * (column + kGap), kGap + rows * (thumb_h + kLabel + kGap), kSheetBackground) {}

void ContactSheet::add(int index, const picture::Picture& frame, const std::string& label) {
    const int32_t left = kGap + (index % columns_) * (column_ + kGap);
    const int32_t top = kGap + (index / columns_) * (thumb_h_ + kLabel + kGap);
    const int64_t fw = frame.width(), fh = frame.height();
    for (int32_t ty = 0; ty < thumb_h_; ++ty) {
        const int64_t y0 = ty * fh / thumb_h_, y1 = std::max<int64_t>((ty + 1) * fh / thumb_h_, y0 + 1);
        for (int32_t tx = 0; tx < thumb_w_; ++tx) {
            const int64_t x0 = tx * fw / thumb_w_, x1 = std::max<int64_t>((tx + 1) * fw / thumb_w_, x0 + 1);
            int64_t sum[4] = {0, 0, 0, 0};
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const picture::Rgba p = frame.get(static_cast<int32_t>(x), static_cast<int32_t>(y));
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
                const int64_t v = (sum[k] * 255 + board * (255 * n - sum[3]) + n * 255 / 2) / (n * 255);
                out[k] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
            }
            canvas_.set(left + tx, top + ty, Colour{out[0], out[1], out[2], 255});
        }
    }
    draw_text(canvas_, left, top + thumb_h_ + 2, label, Colour{230, 230, 230, 255});
}

}  // namespace kv::draw

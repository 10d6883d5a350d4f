// The PNG writer's filter for each row: of the five, the one whose bytes, read as signed, sum
// smallest in magnitude (the first of equals), found with SSE2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::imageio {

class RowFilter {
public:
    // Rows of n bytes, bpp a pixel; without choose (level 0) rows are stored as they are.
    RowFilter(size_t n, int bpp, bool choose);

    // The filter type and the n filtered bytes of cur, prev being the row above (null for the
    // first). Valid until the next call.
    const uint8_t* filter(const uint8_t* cur, const uint8_t* prev);

private:
    size_t n_;
    size_t bpp_;
    bool choose_;
    std::vector<uint8_t> candidates_[5], zeros_;
};

}  // namespace kv::imageio

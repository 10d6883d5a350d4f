// The colour chunks of a PNG (gAMA, cHRM, sRGB, iCCP, pHYs), each checked before it is kept for
// the PNG files written from the picture: exact lengths, one of each, sRGB or iCCP but not both,
// the order rules, and an ICC profile that inflates, within a cap, to the size it states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::imageio {

// Profiles inflating past this are dropped: far beyond any real profile, small enough that
// every frame written may carry one.
constexpr size_t kMaxIccProfileBytes = size_t{16} << 20;

class ColourChunks {
public:
    explicit ColourChunks(bool grey) : grey_(grey) {}

    bool is_colour_chunk(const uint8_t* type) const;
    // chunk points at the length field of a chunk whose CRC has been checked.
    void offer(const uint8_t* chunk, bool after_palette, bool after_data);

    // Whole chunks (length, type, data, CRC) that passed, in file order.
    const std::vector<uint8_t>& kept() const { return kept_; }
    // One line about what was dropped, empty when nothing was.
    std::string dropped() const;

private:
    bool check(const uint8_t* type, const uint8_t* data, uint32_t length, bool after_palette, bool after_data,
               std::string* why);
    void drop(const std::string& why);

    bool grey_;
    bool seen_[5] = {false, false, false, false, false};
    std::vector<uint8_t> kept_;
    std::string first_drop_;
    size_t drops_ = 0;
};

}  // namespace kv::imageio

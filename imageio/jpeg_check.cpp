#include "imageio/jpeg_check.h"

namespace plughost {

namespace {

constexpr int kNone = -1, kEnd = -2;

class Walk {
public:
    Walk(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    // The next marker as the decoder reads one: 0xFF, any fill bytes, the code.
    int marker() {
        if (at_ >= n_) return kEnd;
        if (p_[at_++] != 0xFF) return kNone;
        while (at_ < n_ && p_[at_] == 0xFF) ++at_;
        return at_ < n_ ? p_[at_++] : kEnd;
    }
    bool tables_ok() {
        if (marker() != 0xD8) return true;  // no JPEG
        for (;;) {
            int m = marker();
            while (m == kNone) m = marker();
            if (m == kEnd || m == 0xD9) return true;
            if ((m >= 0xD0 && m <= 0xD7) || m == 0x01 || m == 0xD8) continue;  // no length
            if (at_ + 2 > n_) return true;
            const size_t length = (size_t{p_[at_]} << 8) | p_[at_ + 1];
            if (m == 0xC4 && !huffman_ok(at_ + 2, static_cast<long>(length) - 2)) return false;
            at_ += length;
            if (m == 0xDA) skip_scan();
        }
    }

private:
    // Bytes past the end read as 0, as the decoder's do.
    uint8_t byte(size_t i) const { return i < n_ ? p_[i] : 0; }

    bool huffman_ok(size_t at, long left) const {
        while (left > 0 && at < n_) {
            long codes = 0;
            for (size_t i = 1; i <= 16; ++i) codes += byte(at + i);
            if (codes > 256) return false;
            at += 17 + static_cast<size_t>(codes);
            left -= 17 + codes;
        }
        return true;
    }

    // Entropy-coded data runs to the first 0xFF that is neither a stuffed zero nor a restart.
    void skip_scan() {
        while (at_ < n_) {
            if (p_[at_] != 0xFF) {
                ++at_;
                continue;
            }
            size_t next = at_ + 1;
            while (next < n_ && p_[next] == 0xFF) ++next;
            if (next >= n_) return;
            if (p_[next] != 0 && !(p_[next] >= 0xD0 && p_[next] <= 0xD7)) return;
            at_ = next + 1;
        }
    }

    const uint8_t* p_;
    size_t n_, at_ = 0;
};

}  // namespace

bool jpeg_tables_ok(const uint8_t* data, size_t size) { return Walk(data, size).tables_ok(); }

}  // namespace plughost

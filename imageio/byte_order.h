// Integers as picture files store them: one spelling for all the readers and writers.
#pragma once

#include <cstdint>

namespace kv::imageio {

inline uint32_t big_endian16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | uint32_t{p[1]}; }
inline uint32_t big_endian32(const uint8_t* p) { return (big_endian16(p) << 16) | big_endian16(p + 2); }
inline uint32_t little_endian16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
inline uint32_t little_endian32(const uint8_t* p) { return little_endian16(p) | (little_endian16(p + 2) << 16); }

inline void put_big_endian16(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void put_big_endian32(uint32_t v, uint8_t* p) {
    put_big_endian16(v >> 16, p);
    put_big_endian16(v, p + 2);
}

}  // namespace kv::imageio

#pragma once
// Internal to the compressors: the length of the common prefix of two byte
// strings, compared eight bytes at a time (the lowest differing byte of the
// XOR is the first one that differs on a little-endian machine). Both strings
// must have Max + 7 readable bytes.

#include <bit>
#include <cstdint>
#include <cstring>

namespace zip::detail {

template <unsigned Max>
inline unsigned equal_bytes(const std::uint8_t* a, const std::uint8_t* b) {
    unsigned len = 0;
    while (len < Max) {
        std::uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        const std::uint64_t diff = x ^ y;
        if (diff != 0) {
            len += static_cast<unsigned>(std::countr_zero(diff)) / 8;
            return len < Max ? len : Max;
        }
        len += 8;
    }
    return Max;
}

}  // namespace zip::detail

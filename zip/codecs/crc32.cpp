#include "zip/crc32.h"

#include <array>

namespace zip::detail {

namespace {

// The tables are computed by the compiler, so they are part of the program
// and never typed in by hand.
//
// Table 0 is the classic byte table: entry n is n run through eight rounds
// of "shift right by one, then XOR EDB88320h when the bit shifted out was 1".
// Table k (k = 1..7) advances table k-1's entry by one more zero byte, so
// eight bytes can be folded in at once ("slicing by eight"): the register
// XOR the next four bytes, and the four bytes after them, each index one
// table, and the eight looked-up words XOR together to the register after
// all eight bytes. The result is exactly that of eight single-byte steps.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int round = 0; round < 8; ++round) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t prev = t[k - 1][n];
            t[k][n] = (prev >> 8) ^ t[0][prev & 0xFF];
        }
    }
    return t;
}

constexpr CrcTables kCrcTables = make_crc_tables();
static_assert(kCrcTables[0][1] == 0x77073096u, "CRC-32 table built wrongly");

inline std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

void UpdateCrc32(std::uint32_t& crc, const std::uint8_t* buffer, std::size_t count) {
    const auto& t = kCrcTables;
    std::uint32_t c = crc;
    while (count >= 8) {
        const std::uint32_t low = load32(buffer) ^ c;
        const std::uint32_t high = load32(buffer + 4);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
            t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        buffer += 8;
        count -= 8;
    }
    while (count-- != 0) c = t[0][(c ^ *buffer++) & 0xFF] ^ (c >> 8);
    crc = c;
}

std::uint32_t crc32_of(const std::uint8_t* buffer, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFF;
    UpdateCrc32(crc, buffer, count);
    return ~crc;
}

}  // namespace zip::detail

#pragma once
// Small helpers that several test folders share: a host file read whole, and
// reproducible noise for the readers' bad-input cases. Header only; a test
// folder that uses it adds tests/support to its include path.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// The whole of a host file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// count bytes of noise: the high byte of a linear congruential generator
// started at seed, so a failing case gives the same bytes on every run.
inline std::string garbage_bytes(std::uint32_t seed, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace test_support

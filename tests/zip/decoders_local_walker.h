#pragma once
// Test helper: walks the local headers of a ZIP archive held in memory, so
// the decoders can be checked against real archives without the engine's
// directory reader. Each entry: signature 0x04034b50, version, flags,
// method, time, date, CRC-32, compressed and uncompressed sizes, name and
// extra lengths, name, extra, data.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace zip_test {

struct LocalEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::span<const std::uint8_t> data;
};

inline std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// False when the walk meets something other than a local header or central
// directory, or a header that runs past the end.
inline bool walk_local_headers(std::span<const std::uint8_t> archive,
                               std::vector<LocalEntry>& entries) {
    std::size_t pos = 0;
    while (pos + 4 <= archive.size()) {
        const std::uint8_t* p = archive.data() + pos;
        const std::uint32_t sig = le(p, 4);
        if (sig == 0x02014b50 || sig == 0x06054b50) return true;  // central directory
        if (sig != 0x04034b50 || pos + 30 > archive.size()) return false;
        LocalEntry e;
        e.flags = static_cast<std::uint16_t>(le(p + 6, 2));
        e.method = static_cast<std::uint16_t>(le(p + 8, 2));
        e.crc = le(p + 14, 4);
        e.compressed_size = le(p + 18, 4);
        e.uncompressed_size = le(p + 22, 4);
        const std::size_t name_len = le(p + 26, 2);
        const std::size_t extra_len = le(p + 28, 2);
        const std::size_t data_at = pos + 30 + name_len + extra_len;
        if ((e.flags & 8) != 0) return false;  // sizes after the data: not in these archives
        if (data_at + e.compressed_size > archive.size()) return false;
        e.name.assign(reinterpret_cast<const char*>(p + 30), name_len);
        e.data = archive.subspan(data_at, e.compressed_size);
        entries.push_back(e);
        pos = data_at + e.compressed_size;
    }
    return true;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The DOS archives' folder, or empty when it is absent.
inline std::filesystem::path dos_fixtures() {
    const std::filesystem::path dir =
        std::filesystem::path(TUVK_SOURCE_DIR) / ".." / "shared" / "fixtures" / "pkzip-dos";
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

}  // namespace zip_test

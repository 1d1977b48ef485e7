// DOS attributes and permissions through the archives. The Linux tools know
// nothing of the hidden, system and archive bits, which live in the extended
// attribute user.dos.attrib. So after a tool has written a new archive, each
// entry's DOS attribute byte is put where its format keeps one:
//
//   ZIP  the low byte of the central record's external attributes (no CRC
//        covers it), as DOS archivers write it;
//   ARJ  the header's host data word, which arj leaves unused on Unix, the
//        header's CRC-32 made again;
//   LHA  an MS-DOS attribute extended header (type 40h) in front of the
//        level-2 header's others, the header size and header CRC made again.
//
// zip and arj keep a file's permissions themselves; jlha writes none, and
// lhasa then makes every file 0600. So each LHA entry also gets a Unix
// permission extended header (type 50h) with the file's mode, which lhasa
// gives back on an unpack.
//
// After an unpack the adapters give each unpacked file its attributes back
// from the archive's directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "adapter.h"
#include "zip/crc32.h"

namespace archivers {
namespace {

constexpr const char* kXattr = "user.dos.attrib";
// Hidden, system and archive live in the extended attribute; read-only is the write bits.
constexpr std::uint8_t kKeptInXattr = 0x26;

std::uint32_t crc32_of(const unsigned char* p, std::size_t n) {
    return zip::detail::crc32_of(p, n);
}

// The CRC-16 of LHA headers and data (reflected polynomial A001h, start 0).
std::uint16_t crc16_update(std::uint16_t c, const unsigned char* p, std::size_t n) {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xA001u : c >> 1;
            t[i] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    for (std::size_t i = 0; i < n; ++i)
        c = static_cast<std::uint16_t>(table[(c ^ p[i]) & 0xFF] ^ (c >> 8));
    return c;
}

std::uint16_t crc16_of(const unsigned char* p, std::size_t n) {
    return crc16_update(0, p, n);
}

std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

bool load(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return static_cast<bool>(in) || in.eof();
}
bool save(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

// What a packed file carries besides its bytes: its DOS attribute byte
// (read-only, hidden, system, archive) and its host permission bits.
struct Marks {
    std::uint8_t attr = 0;
    std::uint16_t mode = 0;
};
using MarkMap = std::unordered_map<std::string, Marks>;

bool mark_zip(std::vector<unsigned char>& a, const MarkMap& attrs) {
    if (a.size() < 22) return false;
    std::size_t end = a.size() - 22 + 1;
    while (end-- > 0 && u32(&a[end]) != 0x06054b50) {
    }
    if (end == static_cast<std::size_t>(-1)) return false;
    std::size_t at = u32(&a[end + 16]);
    for (std::uint16_t i = 0, n = u16(&a[end + 10]); i < n; ++i) {
        if (at + 46 > a.size() || u32(&a[at]) != 0x02014b50) return false;
        const std::size_t name_len = u16(&a[at + 28]);
        if (at + 46 + name_len > a.size()) return false;
        const std::string name(reinterpret_cast<const char*>(&a[at + 46]), name_len);
        if (const auto it = attrs.find(name); it != attrs.end()) a[at + 38] |= it->second.attr;
        at += 46 + name_len + u16(&a[at + 30]) + u16(&a[at + 32]);
    }
    return true;
}

bool mark_arj(std::vector<unsigned char>& a, const MarkMap& attrs) {
    std::size_t at = 0;
    bool first = true;
    while (at + 4 <= a.size() && a[at] == 0x60 && a[at + 1] == 0xEA) {
        const std::size_t size = u16(&a[at + 2]);
        if (size == 0) return true;
        if (size < 30 || at + 4 + size + 4 > a.size()) return false;
        unsigned char* b = &a[at + 4];
        std::size_t next = at + 4 + size + 4;
        while (next + 2 <= a.size() && u16(&a[next]) != 0) next += 2 + u16(&a[next]) + 4;
        next += 2;
        if (!first) {
            const std::string name(reinterpret_cast<const char*>(b + b[0]));
            if (const auto it = attrs.find(name); it != attrs.end() && it->second.attr != 0) {
                put16(b + 28, it->second.attr);
                put32(b + size, crc32_of(b, size));
            }
            next += u32(b + 12);
        }
        first = false;
        at = next;
    }
    return false;
}

// Rewrites a level-2 LHA archive with an attribute header and a permission
// header added to each file entry that has none.
bool mark_lha(std::vector<unsigned char>& a, const MarkMap& attrs) {
    std::vector<unsigned char> out;
    std::size_t at = 0;
    while (at < a.size() && a[at] != 0) {
        if (at + 26 > a.size() || a[at + 20] != 2) return false;
        const std::size_t total = u16(&a[at]);
        const std::size_t packed = u32(&a[at + 7]);
        if (total < 26 || at + total + packed > a.size()) return false;
        std::vector<unsigned char> h(a.begin() + static_cast<std::ptrdiff_t>(at),
                                     a.begin() + static_cast<std::ptrdiff_t>(at + total));
        // The entry's name from its extended headers: each is a type byte,
        // its data and the size of the next one.
        std::string dir, file;
        bool has_attr = false, has_mode = false;
        for (std::size_t p = 26, size = u16(&h[24]); size != 0;) {
            if (size < 3 || p + size > h.size()) return false;
            const std::string data(reinterpret_cast<const char*>(&h[p + 1]), size - 3);
            if (h[p] == 0x01) file = data;
            if (h[p] == 0x02) {
                dir = data;
                for (char& c : dir) c = static_cast<unsigned char>(c) == 0xFF ? '/' : c;
                if (!dir.empty() && dir.back() != '/') dir += '/';
            }
            has_attr = has_attr || h[p] == 0x40;
            has_mode = has_mode || h[p] == 0x50;
            p += size;
            size = u16(&h[p - 2]);
        }
        const auto it = attrs.find(dir + file);
        if (it != attrs.end()) {
            // Each added header: its type, a 16-bit value, the size of the
            // next one (the old first header follows the last added one).
            std::vector<unsigned char> added;
            const auto add = [&](unsigned char type, std::uint16_t value) {
                const unsigned char ext[5] = {type, static_cast<unsigned char>(value),
                                              static_cast<unsigned char>(value >> 8), 5, 0};
                added.insert(added.end(), ext, ext + 5);
            };
            if (!has_attr && it->second.attr != 0) add(0x40, it->second.attr);
            if (!has_mode) add(0x50, it->second.mode);
            if (!added.empty()) {
                added[added.size() - 2] = h[24];
                added[added.size() - 1] = h[25];
                h.insert(h.begin() + 26, added.begin(), added.end());
                put16(&h[24], 5);
                put16(&h[0], static_cast<std::uint32_t>(h.size()));
                // A header CRC header covers the whole header with its own field zeroed.
                std::size_t crc_at = 0;
                for (std::size_t p = 26, size = u16(&h[24]); size != 0 && p + size <= h.size();) {
                    if (h[p] == 0x00 && size >= 5) crc_at = p + 1;
                    p += size;
                    size = u16(&h[p - 2]);
                }
                if (crc_at) {
                    put16(&h[crc_at], 0);
                    put16(&h[crc_at], crc16_of(h.data(), h.size()));
                }
            }
        }
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(at + total),
                   a.begin() + static_cast<std::ptrdiff_t>(at + total + packed));
        at += total + packed;
    }
    out.push_back(0);
    a.swap(out);
    return true;
}

}  // namespace

std::optional<std::uint32_t> file_crc32(const std::string& host_path) {
    const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::optional<std::uint32_t> crc = contents_check(fd, Format::zip);
    close(fd);
    return crc;
}

std::optional<std::uint32_t> contents_check(int fd, Format format) {
    std::uint32_t c32 = 0xFFFFFFFFu;
    std::uint16_t c16 = 0;
    std::vector<unsigned char> buf(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        const auto got = static_cast<std::size_t>(n);
        if (format == Format::lha) {
            c16 = crc16_update(c16, buf.data(), got);
        } else {
            zip::detail::UpdateCrc32(c32, buf.data(), got);
        }
        at += n;
    }
    return format == Format::lha ? std::uint32_t{c16} : ~c32;
}

std::uint8_t dos_attributes_of(const std::string& host_path) {
    std::uint8_t attr = 0;
    std::uint8_t extended = 0;
    if (lgetxattr(host_path.c_str(), kXattr, &extended, 1) == 1) attr = extended & kKeptInXattr;
    struct stat st {};
    if (lstat(host_path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) attr |= 0x01;
    return attr;
}

bool mark_attributes(Format format, const std::string& archive,
                     const std::vector<TreeItem>& packed) {
    MarkMap attrs;
    for (const TreeItem& item : packed) {
        if (item.directory) continue;
        struct stat st {};
        if (lstat(item.name.c_str(), &st) != 0) continue;
        const Marks marks{dos_attributes_of(item.name),
                          static_cast<std::uint16_t>(st.st_mode & 07777)};
        // Only LHA needs the permission bits; zip and arj keep them.
        if (marks.attr != 0 || format == Format::lha) attrs.emplace(item.name, marks);
    }
    if (attrs.empty()) return true;
    std::vector<unsigned char> bytes;
    if (!load(archive, bytes)) return false;
    bool ok = false;
    switch (format) {
        case Format::zip:
            ok = mark_zip(bytes, attrs);
            break;
        case Format::arj:
            ok = mark_arj(bytes, attrs);
            break;
        case Format::lha:
            ok = mark_lha(bytes, attrs);
            break;
    }
    return ok && save(archive, bytes);
}

void restore_attributes(const std::vector<const Entry*>& unpacked) {
    for (const Entry* e : unpacked) {
        if (e->directory || (e->dos_attr & kDosAttributes) == 0) continue;
        // The file is reached without following a link on any level and
        // changed through one handle of it: a link that takes its name in the
        // meantime is never followed, and what it points to never changed.
        std::string last;
        const int dir = open_holder(e->name, last, Levels::existing);
        if (dir < 0) continue;
        const int fd =
            openat(dir, last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        close(dir);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const std::uint8_t extended = e->dos_attr & kKeptInXattr;
            // The extended attribute goes on while the file still has its write bit.
            if ((st.st_mode & 0200) == 0) fchmod(fd, (st.st_mode & 07777) | 0200);
            if (extended) fsetxattr(fd, kXattr, &extended, 1, 0);
            if (e->dos_attr & 0x01) {
                fchmod(fd, st.st_mode & 07777 & ~0222);
            } else if ((st.st_mode & 0200) == 0) {
                fchmod(fd, st.st_mode & 07777);
            }
        }
        close(fd);
    }
}

}  // namespace archivers

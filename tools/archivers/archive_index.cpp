// Archive directories read from the archives' own bytes: the ZIP central
// directory, the chain of ARJ headers and the chain of LHA headers (levels 0,
// 1 and 2). The adapters print their listings from these, check entry names
// before anything is unpacked, and check a new archive's contents before the
// packed files are deleted; the real tools do the decoding.
//
// Every length read from the file is checked against what is left of it, so a
// damaged or hostile archive gives `damaged`, never a wild read.

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "adapter.h"
#include "platform/dos_errors.h"
#include "platform/files.h"

namespace archivers {
namespace {

// Builds the value byte by byte, low byte first, so neither alignment nor the host's byte order
// matters: 60 EA reads as 0xEA60. The caller must have checked that two bytes are there.
std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 80h or more
    // would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string slashes(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

// The readers return this in place of the index they were filling, so an archive that breaks off
// halfway yields no entries at all, only the result and its reason.
ArchiveIndex fail(ReadResult result, std::string problem) {
    ArchiveIndex index;
    index.result = result;
    index.problem = std::move(problem);
    return index;
}

bool read_at(std::ifstream& in, std::uint64_t offset, void* buffer, std::size_t size) {
    // A short read leaves the stream in a failed state, in which the next seek would fail too;
    // clearing it first makes each read independent of the one before.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    // Only a full read counts. After a short one the buffer may hold some new bytes, so callers
    // must not use it.
    return static_cast<std::size_t>(in.gcount()) == size;
}

const char* zip_method_name(std::uint16_t method) {
    switch (method) {
        case 0:
            return "Stored";
        case 1:
            return "Shrunk";
        case 2:
        case 3:
        case 4:
        case 5:
            return "Reduced";
        case 6:
            return "Imploded";
        case 8:
            return "DeflatN";
        // An unlisted method still gets a name, so it does not make the archive unreadable for a
        // listing.
        default:
            return "Unknown";
    }
}

// Works from the back of the file: finds the end record, loads the central directory it points to
// in one piece, then steps through its records. The local headers before the packed data are not
// read.
ArchiveIndex read_zip(std::ifstream& in, std::uint64_t file_size) {
    // The end record lies in the last 22 + 65535 bytes.
    const std::uint64_t tail = std::min<std::uint64_t>(file_size, 22 + 65535);
    std::vector<unsigned char> buf(tail);
    // The size test comes first: a 10-byte file gives a tail of 10, and the start position of the
    // search below would wrap round.
    if (tail < 22 || !read_at(in, file_size - tail, buf.data(), tail))
        return fail(ReadResult::not_archive, "no ZIP end record");
    std::size_t end = std::string::npos;
    // Searches backwards so that the last signature in the file wins. The test happens before the
    // decrement, so offset 0 is tried as well: with a tail of 22, i starts at 1 and the body runs
    // once with 0. Starting 22 bytes from the end keeps the whole fixed record inside buf.
    for (std::size_t i = tail - 22 + 1; i-- > 0;) {
        if (u32(&buf[i]) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) return fail(ReadResult::not_archive, "no ZIP end record");
    const unsigned char* e = &buf[end];
    const std::uint16_t count = u16(e + 10);
    const std::uint32_t cd_size = u32(e + 12);
    const std::uint32_t cd_offset = u32(e + 16);
    if (u16(e + 4) != 0 || u16(e + 6) != 0)
        return fail(ReadResult::damaged, "a spanned archive is not complete here");
    // The sum is made in 64 bits because two 32-bit values can wrap: FFFFFFF0h + 20h would come
    // out as 10h and pass. The test also limits the buffer allocated next to the size of the file.
    if (std::uint64_t(cd_offset) + cd_size > file_size)
        return fail(ReadResult::damaged, "the central directory lies beyond the end of the file");
    std::vector<unsigned char> cd(cd_size);
    if (!read_at(in, cd_offset, cd.data(), cd_size))
        return fail(ReadResult::damaged, "the central directory cannot be read");
    ArchiveIndex index;
    std::size_t at = 0;
    // A count of zero is a valid, empty archive: the loop is skipped and the result stays ok.
    for (std::uint32_t i = 0; i < count; ++i) {
        // 46 bytes is the fixed part of a record. The length test must stand first, since the
        // signature can be read only when those bytes exist.
        if (at + 46 > cd.size() || u32(&cd[at]) != 0x02014b50)
            return fail(ReadResult::damaged, "a central directory record is damaged");
        const unsigned char* r = &cd[at];
        const std::size_t name_len = u16(r + 28), extra_len = u16(r + 30),
                          comment_len = u16(r + 32);
        // The three variable parts follow the fixed one, so with this passed both the name copy
        // and the step to the next record stay within cd.
        if (at + 46 + name_len + extra_len + comment_len > cd.size())
            return fail(ReadResult::damaged, "a central directory record is cut short");
        Entry entry;
        entry.name.assign(reinterpret_cast<const char*>(r + 46), name_len);
        const std::uint8_t host = r[5];
        // For the other hosts a backslash is kept as part of the name. name_stays_inside still
        // treats it as a separator, because it converts its own copy.
        if (host == 0 || host == 11 || host == 14) entry.name = slashes(entry.name);
        entry.method = zip_method_name(u16(r + 10));
        entry.dos_time = u16(r + 12);
        entry.dos_date = u16(r + 14);
        entry.crc = u32(r + 16);
        entry.packed = u32(r + 20);
        entry.size = u32(r + 24);
        const std::uint32_t external = u32(r + 38);
        // The mask 27h drops the directory bit, which is looked at separately: a low byte of 30h
        // leaves 20h here and makes the entry a directory below.
        entry.dos_attr = static_cast<std::uint8_t>(external & kDosAttributes);
        // Either sign is enough. When only the attribute bit says so, the name is left without a
        // closing "/", so users of the entry must go by this flag and not by the name.
        entry.directory = (!entry.name.empty() && entry.name.back() == '/') || (external & 0x10);
        // Unix hosts keep the file type in the high half of the external attributes.
        entry.link = host == 3 && ((external >> 16) & 0170000) == 0120000;
        if (u32(r + 42) >= file_size)
            return fail(ReadResult::damaged, "an entry lies beyond the end");
        index.entries.push_back(std::move(entry));
        at += 46 + name_len + extra_len + comment_len;
    }
    return index;
}

// ARJ: each header is 60 EA, a 16-bit basic header size (0 ends the archive),
// the basic header, its CRC-32, then extended headers (16-bit size, 0 ends),
// then the packed data. The first header describes the archive itself.
ArchiveIndex read_arj(std::ifstream& in, std::uint64_t file_size) {
    ArchiveIndex index;
    std::uint64_t at = 0;
    // Until one header has been read, bad bytes mean "not an ARJ file"; after that they mean
    // damage. The flag also keeps the archive's own header out of the entries.
    bool first = true;
    for (;;) {
        unsigned char head[4];
        if (!read_at(in, at, head, 4)) {
            return first ? fail(ReadResult::not_archive, "no ARJ header")
                         : fail(ReadResult::damaged, "the archive ends without its end mark");
        }
        if (head[0] != 0x60 || head[1] != 0xEA) {
            return first ? fail(ReadResult::not_archive, "no ARJ header")
                         : fail(ReadResult::damaged, "a header is damaged");
        }
        const std::uint16_t basic_size = u16(head + 2);
        if (basic_size == 0) break;
        // The minimum of 30 is what allows the fixed offsets up to b[28] to be read below without
        // further tests. The two fours are the mark with its size word, and the CRC: a header of
        // 30 bytes at offset 0 needs a file of at least 38.
        if (basic_size < 30 || basic_size > 2600 || at + 4 + basic_size + 4 > file_size)
            return fail(ReadResult::damaged, "a header has a wrong size");
        std::vector<unsigned char> basic(basic_size);
        if (!read_at(in, at + 4, basic.data(), basic_size))
            return fail(ReadResult::damaged, "a header is cut short");
        std::uint64_t next = at + 4 + basic_size + 4;
        for (;;) {  // extended headers
            unsigned char size_bytes[2];
            if (!read_at(in, next, size_bytes, 2)) return fail(ReadResult::damaged, "cut short");
            const std::uint16_t ext = u16(size_bytes);
            next += 2;
            if (ext == 0) break;
            // Steps over the extended data and its 4-byte CRC: a size of 10 moves next by 14,
            // after the 2 for the size word. Every turn moves forward, so the loop ends at the
            // latest at the end of the file.
            next += ext + 4u;
            if (next > file_size)
                return fail(ReadResult::damaged, "an extended header is cut short");
        }
        const unsigned char* b = basic.data();
        const std::uint8_t first_size = b[0];
        // This size is also where the name begins, so it must lie inside the basic header;
        // otherwise the length given to strnlen below would be zero or wrap.
        if (first_size < 26 || first_size >= basic_size)
            return fail(ReadResult::damaged, "a header has a wrong size");
        const std::uint8_t file_type = b[6];
        const std::uint32_t packed = u32(b + 12);
        if (!first) {
            Entry entry;
            const char* name = reinterpret_cast<const char*>(b + first_size);
            // The search for the closing zero is bounded by the header, so a name without one ends
            // where the header does.
            entry.name = slashes(std::string(name, strnlen(name, basic_size - first_size)));
            entry.method = std::to_string(b[5]);
            entry.dos_time = u16(b + 8);
            entry.dos_date = u16(b + 10);
            entry.packed = packed;
            entry.size = u32(b + 16);
            entry.crc = u32(b + 20);
            entry.directory = file_type == 3;
            // DOS hosts keep the attribute byte in the access mode; on other
            // hosts it rides in the host data word.
            entry.dos_attr =
                static_cast<std::uint8_t>((b[3] == 0 ? b[26] : b[28]) & kDosAttributes);
            // Unix hosts mark links in the file mode.
            entry.link = b[3] == 2 && (u16(b + 26) & 0170000) == 0120000;
            // A label is left out of the entries, but its packed size is still added below;
            // without that the next header would be looked for in the wrong place.
            if (file_type != 4) index.entries.push_back(std::move(entry));  // 4: volume label
            next += packed;
            if (next > file_size) return fail(ReadResult::damaged, "an entry is cut short");
        }
        first = false;
        at = next;
    }
    return index;
}

// LHA: a chain of headers of level 0, 1 or 2, each followed by its packed
// data; a zero byte ends the archive. Names use "\" or 0xFF between
// directories; "name|target" in a level 0 or 1 name is a Unix link.
ArchiveIndex read_lha(std::ifstream& in, std::uint64_t file_size) {
    ArchiveIndex index;
    std::uint64_t at = 0;
    bool first = true;
    for (;;) {
        unsigned char h[26];
        // The last header of a file can have only 22 to 25 bytes left to read; the bytes of h not
        // reached then count as zero.
        std::memset(h, 0, sizeof h);
        // Reaching the end of the file counts as the end mark here, unlike in ARJ. An empty file,
        // or one starting with a zero byte, is no archive.
        if (!read_at(in, at, h, 1) || h[0] == 0) {
            if (first) return fail(ReadResult::not_archive, "no LHA header");
            break;
        }
        // The subtraction cannot wrap: the byte at this offset has just been read, so it lies
        // before the end.
        if (file_size - at < 22 || !read_at(in, at, h, std::min<std::uint64_t>(26, file_size - at)))
            return fail(first ? ReadResult::not_archive : ReadResult::damaged,
                        "a header is cut short");
        if (h[2] != '-' || h[3] != 'l' || h[6] != '-')
            return fail(first ? ReadResult::not_archive : ReadResult::damaged, "no LHA header");
        const std::uint8_t level = h[20];
        Entry entry;
        entry.method.assign(reinterpret_cast<const char*>(h + 2), 5);
        std::uint64_t packed = u32(h + 7);
        entry.size = u32(h + 11);
        std::string dir;
        std::uint64_t header_end = 0;
        std::uint64_t next_ext = 0;  // offset of the first extended header
        std::uint16_t next_ext_size = 0;
        if (level == 0 || level == 1) {
            // The size byte leaves out itself and the checksum byte after it, hence the 2: a value
            // of 20h means 34 bytes in all.
            const std::uint64_t total = h[0] + 2u;
            const std::uint8_t name_len = h[21];
            if (total < 22u + name_len || at + total > file_size)
                return fail(ReadResult::damaged, "a header has a wrong size");
            std::vector<unsigned char> raw(total);
            read_at(in, at, raw.data(), total);
            entry.name.assign(reinterpret_cast<const char*>(&raw[22]), name_len);
            entry.dos_time = u16(&raw[15]);
            entry.dos_date = u16(&raw[17]);
            entry.dos_attr = raw[19] & kDosAttributes;
            // The CRC follows the name. A header that ends before it is accepted and keeps a CRC
            // of 0.
            if (22u + name_len + 2 <= total) entry.crc = u16(&raw[22 + name_len]);
            header_end = at + total;
            if (level == 1) {
                next_ext = header_end;
                // In level 1 the last two bytes of the base header give the size of the first
                // extended header, which starts right after it.
                next_ext_size = u16(&raw[total - 2]);
            }
        } else if (level == 2) {
            // In level 2 this size takes in the extended headers, so header_end is final here;
            // level 1 has to move it once they have been walked.
            const std::uint64_t total = u16(h);
            if (total < 26 || at + total > file_size)
                return fail(ReadResult::damaged, "a header has a wrong size");
            std::uint16_t date = 0, time = 0;
            // Level 2 keeps Unix time where levels 0 and 1 keep a DOS date and time; converting it
            // gives entries of all levels the same form.
            platform::dos_date_time_from_unix(static_cast<std::int64_t>(u32(h + 15)), date, time);
            entry.dos_date = date;
            entry.dos_time = time;
            entry.crc = u16(h + 21);
            header_end = at + total;
            next_ext = at + 24;
            next_ext_size = u16(h + 24);
        } else {
            return fail(ReadResult::damaged, "an unknown header level");
        }
        // Extended headers: each has its size (16 bits) first in level 2 and
        // last in the header before it in level 1; type byte, data, next size.
        std::uint64_t ext_total = 0;
        // Makes p point at a type byte in both levels: level 2 has the size word in front of it,
        // at offset 24, and level 1 has already passed it. Level 0 leaves the size at 0 and skips
        // the loop.
        std::uint64_t p = next_ext + (level == 2 ? 2 : 0);
        while (next_ext_size != 0) {
            // The smallest extended header is 3 bytes, a type byte and the next size word.
            // Anything less would make the data length below wrap; a size of 8 carries 5 bytes of
            // data.
            if (next_ext_size < 3 || p + next_ext_size > file_size)
                return fail(ReadResult::damaged, "an extended header is cut short");
            std::vector<unsigned char> ext(next_ext_size);
            read_at(in, p, ext.data(), next_ext_size);
            const std::uint8_t type = ext[0];
            const std::string data(reinterpret_cast<const char*>(&ext[1]), next_ext_size - 3);
            // A name given here replaces the one from the base header. Types not tested for are
            // stepped over.
            if (type == 0x01) entry.name = data;
            if (type == 0x02) dir = data;
            if (type == 0x40 && !data.empty())
                entry.dos_attr = static_cast<std::uint8_t>(data[0] & kDosAttributes);
            ext_total += next_ext_size;
            p += next_ext_size;
            next_ext_size = u16(&ext[next_ext_size - 2]);
            if (ext_total > file_size)
                return fail(ReadResult::damaged, "too many extended headers");
        }
        if (level == 1) {
            // The packed size of level 1 includes the extended headers: 1000 with 30 bytes of them
            // leaves 970 bytes of data, starting at p. A smaller value than their total would wrap
            // in the subtraction.
            if (packed < ext_total) return fail(ReadResult::damaged, "a header has a wrong size");
            packed -= ext_total;
            header_end = p;
        }
        // Done before the test for a closing "/", so that a directory ending in FFh does not get a
        // second separator.
        for (char& c : dir) {
            if (static_cast<unsigned char>(c) == 0xFF) c = '/';
        }
        if (!dir.empty() && dir.back() != '/') dir += '/';
        entry.name = slashes(dir + entry.name);
        // The directory part is converted already; this pass is for names that carry their own
        // path, as level 0 names must.
        for (char& c : entry.name) {
            if (static_cast<unsigned char>(c) == 0xFF) c = '/';
        }
        entry.directory = entry.method == "-lhd-";
        if (entry.directory && !entry.name.empty() && entry.name.back() != '/') entry.name += '/';
        // The cut is made at the first bar whatever the header level. The link's target is
        // dropped, but the flag stays, and first_unsafe_entry refuses the archive on it.
        const std::size_t bar = entry.name.find('|');
        if (bar != std::string::npos) {
            entry.link = true;
            entry.name.resize(bar);
        }
        entry.packed = packed;
        if (header_end + packed > file_size)
            return fail(ReadResult::damaged, "an entry is cut short");
        index.entries.push_back(std::move(entry));
        at = header_end + packed;
        first = false;
        if (at >= file_size) break;  // some writers leave out the end byte
    }
    return index;
}

}  // namespace

ArchiveIndex read_archive(Format format, const std::string& host_path) {
    struct stat st {};
    // An empty path is what host_path_of gives for a drive or directory that does not exist. The
    // test for a regular file comes before the open, which on a named pipe could wait for a
    // writer.
    if (host_path.empty() || stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(ReadResult::missing, "the archive does not exist");
    std::ifstream in(host_path, std::ios::binary);
    if (!in) return fail(ReadResult::missing, "the archive cannot be opened");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    ArchiveIndex index = fail(ReadResult::not_archive, "unknown format");
    switch (format) {
        case Format::zip:
            index = read_zip(in, size);
            break;
        case Format::arj:
            index = read_arj(in, size);
            break;
        case Format::lha:
            index = read_lha(in, size);
            break;
    }
    // Set after the switch because each reader returns an index with the default format, on
    // failure too.
    index.format = format;
    return index;
}

// Judges the text of the name alone and does not look at the disk, so links already in the target
// tree are a matter for the code that places the files.
bool name_stays_inside(const std::string& name) {
    const std::string n = slashes(name);
    if (n.empty() || n[0] == '/') return false;
    if (n.size() >= 2 && n[1] == ':') return false;  // a drive letter
    std::size_t begin = 0;
    // The bound is inclusive, so a name ending in "/" gets one last empty component, which passes;
    // the next begin is then past the end.
    while (begin <= n.size()) {
        std::size_t end = n.find('/', begin);
        if (end == std::string::npos) end = n.size();
        // Compares whole components: "A/../B" is refused at its second one, while "A..B" is an
        // ordinary name.
        if (n.compare(begin, end - begin, "..") == 0) return false;
        begin = end + 1;
    }
    return true;
}

// An index that failed to read has no entries and gives nullopt too, so callers must look at its
// result first, as run_arj does before it extracts.
std::optional<std::string> first_unsafe_entry(const ArchiveIndex& index) {
    for (const Entry& e : index.entries) {
        if (!name_stays_inside(e.name)) return "entry \"" + e.name + "\" would be written outside";
        if (e.link) return "entry \"" + e.name + "\" is a symbolic link";
    }
    return std::nullopt;
}

}  // namespace archivers

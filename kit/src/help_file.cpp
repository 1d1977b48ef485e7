// Reading the help file: the header, the topic names, the topic index, and a
// topic's packed text on demand. Every count, offset and length from the file
// is checked against the file's size and the header's buffer size before use.

#include <cstring>

#include "kit/help.h"

namespace kit {

namespace {

// Words are stored low byte first: the bytes 34 12 give 0x1234. Building them from bytes works at
// odd addresses and on any host byte order.
std::uint16_t word_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t long_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(word_at(p)) |
           (static_cast<std::uint32_t>(word_at(p + 2)) << 16);
}

// Reads exactly size bytes at a position; 0 or a status.
std::uint16_t read_at(platform::DosFile& file, std::int64_t at, void* buffer, std::size_t size) {
    // DOS errors are added to kStatusReadError, so the caller can tell which one occurred. A short
    // read has no DOS error of its own and is reported as a read fault.
    std::int16_t err = file.seek(at);
    if (err != 0) return static_cast<std::uint16_t>(kStatusReadError + err);
    std::size_t got = 0;
    err = file.read(buffer, size, got);
    if (err != 0) return static_cast<std::uint16_t>(kStatusReadError + err);
    if (got != size) return static_cast<std::uint16_t>(kStatusReadError + platform::kDosReadFault);
    return 0;
}

}  // namespace

// Unpacks 4-bit codes, low half of each byte first. Codes 0 to 14 pick a character from the table;
// 15 announces a literal byte in the next two codes, low half first. The bytes F3 41 give table[3]
// and then the literal 0x41. Returns false if the text would exceed limit, leaving the part
// unpacked so far in text.
bool UnpackHelpText(const std::uint8_t* packed, std::size_t length,
                    const std::array<std::uint8_t, 15>& table, std::size_t limit,
                    std::string& text) {
    text.clear();
    const std::size_t nibbles = length * 2;
    auto nibble = [&](std::size_t i) {
        const std::uint8_t b = packed[i / 2];
        return static_cast<std::uint8_t>((i % 2 == 0) ? (b & 0x0F) : (b >> 4));
    };
    std::size_t i = 0;
    while (i < nibbles) {
        const std::uint8_t code = nibble(i++);
        std::uint8_t ch = 0;
        if (code < 15) {
            ch = table[code];
        } else {
            // A literal needs two more codes; a stream that ends inside one is over.
            if (i + 2 > nibbles) break;
            ch = static_cast<std::uint8_t>(nibble(i) | (nibble(i + 1) << 4));
            i += 2;
        }
        // Tested before the character is added, so the text never grows past limit.
        if (text.size() >= limit) return false;
        text.push_back(static_cast<char>(ch));
    }
    return true;
}

// Returns 0 for a file that cannot be opened or read, which callers cannot tell from a stored flag
// of 0.
std::uint8_t HelpFile::read_paged_flag(std::string_view dos_path) {
    platform::DosFile file;
    if (platform::open_file(dos_path, platform::OpenMode::read, file) != 0) return 0;
    std::uint8_t header[kHelpHeaderSize];
    if (read_at(file, 0, header, sizeof header) != 0) return 0;
    return header[15];
}

std::uint16_t HelpFile::open(std::string_view dos_path) {
    m_path = std::string(dos_path);
    const std::int16_t err = platform::open_file(dos_path, platform::OpenMode::read, m_file);
    if (err != 0) return static_cast<std::uint16_t>(err);
    std::uint8_t h[kHelpHeaderSize];
    // The signature is read on its own first, so a file shorter than the header but with other
    // contents is reported as not a help file instead of a read error.
    std::uint16_t status = read_at(m_file, 0, h, 4);
    if (status != 0) return status;
    if (std::memcmp(h, "OPH1", 4) != 0) return kStatusNotHelpFile;
    status = read_at(m_file, 0, h, sizeof h);
    if (status != 0) return status;
    m_header.topics = word_at(h + 4);
    m_header.buffer_size = word_at(h + 6);
    m_header.index_count = word_at(h + 8);
    m_header.name_block_size = word_at(h + 10);
    m_header.longest_name = h[13];
    m_header.widest_line = h[14];
    m_header.paged = h[15];
    m_header.most_lines = word_at(h + 16);
    std::memcpy(m_header.table.data(), h + 18, 15);

    // After the header come the name offsets, the name block, the index, the topic directory and
    // the texts. With 10 topics, a 100-byte name block and 5 index entries, these parts start 0,
    // 20, 120, 130 and 190 bytes past the header. The sums are 64-bit, so counts from the file
    // cannot overflow them.
    const std::int64_t size = m_file.size();
    const std::int64_t names_at = kHelpHeaderSize + 2 * std::int64_t{m_header.topics};
    const std::int64_t index_at = names_at + m_header.name_block_size;
    m_directory_at = index_at + 2 * std::int64_t{m_header.index_count};
    const std::int64_t texts_at = m_directory_at + 6 * std::int64_t{m_header.topics};
    if (size < 0 || texts_at > size) {
        return static_cast<std::uint16_t>(kStatusReadError + platform::kDosReadFault);
    }
    // Offsets, names and index are loaded in one read, sized only after the check above. The topic
    // directory stays on disk, and read_topic() fetches one entry at a time.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(m_directory_at - kHelpHeaderSize));
    if (!raw.empty()) {
        status = read_at(m_file, kHelpHeaderSize, raw.data(), raw.size());
        if (status != 0) return status;
    }
    m_name_offsets.resize(m_header.topics);
    for (std::size_t t = 0; t < m_header.topics; ++t) m_name_offsets[t] = word_at(&raw[2 * t]);
    const std::size_t name_start = 2 * std::size_t{m_header.topics};
    m_names.assign(
        raw.begin() + static_cast<std::ptrdiff_t>(name_start),
        raw.begin() + static_cast<std::ptrdiff_t>(name_start + m_header.name_block_size));
    m_index.resize(m_header.index_count);
    const std::size_t index_start = name_start + m_header.name_block_size;
    for (std::size_t i = 0; i < m_header.index_count; ++i) {
        m_index[i] = word_at(&raw[index_start + 2 * i]);
    }
    return 0;
}

// Topics count from 1. Names are stored with their bits inverted, behind an inverted length byte
// whose top bit is ignored: 0xFB means length 4 and 0x9E is the letter a. An unknown topic or an
// offset outside the block gives an empty name.
std::string HelpFile::topic_name(std::uint16_t topic) const {
    if (topic == 0 || topic > m_name_offsets.size()) return {};
    const std::uint16_t at = m_name_offsets[topic - 1];
    if (at == 0xFFFF || at >= m_names.size()) return {};
    const std::size_t length = static_cast<std::uint8_t>(~m_names[at]) & 0x7F;
    std::string name;
    // The second condition stops a name whose length runs past the end of the block.
    for (std::size_t i = 1; i <= length && at + i < m_names.size(); ++i) {
        name.push_back(static_cast<char>(static_cast<std::uint8_t>(~m_names[at + i])));
    }
    return name;
}

std::uint16_t HelpFile::read_topic(std::uint16_t topic, std::string& text) {
    text.clear();
    if (topic == 0 || topic > m_header.topics || !m_file.is_open()) return kStatusBadTopic;
    // A directory entry is a 4-byte file position followed by a 2-byte packed length. A position
    // of all one bits marks a topic without text.
    std::uint8_t entry[6];
    std::uint16_t status = read_at(m_file, m_directory_at + 6 * std::int64_t{topic - 1}, entry, 6);
    if (status != 0) return status;
    const std::uint32_t at = long_at(entry);
    const std::uint16_t length = word_at(entry + 4);
    if (at == 0xFFFFFFFFu) return kStatusBadTopic;
    // The packed text must lie inside the file and fit the topic buffer.
    const std::int64_t size = m_file.size();
    if (length > m_header.buffer_size || std::int64_t{at} + length > size) {
        return static_cast<std::uint16_t>(kStatusReadError + platform::kDosReadFault);
    }
    std::vector<std::uint8_t> packed(length);
    if (length != 0) {
        status = read_at(m_file, at, packed.data(), length);
        if (status != 0) return status;
    }
    // The packed length was checked above, but unpacking can nearly double it, so the buffer size
    // is also the limit for the result.
    if (!UnpackHelpText(packed.data(), packed.size(), m_header.table, m_header.buffer_size, text)) {
        return static_cast<std::uint16_t>(kStatusReadError + platform::kDosReadFault);
    }
    // Packed data comes in whole bytes, so an extra code may follow the end marker. Cutting here
    // removes the marker and whatever comes after it.
    text.resize(topic_length(text));
    return 0;
}

// Returns the position of the end marker, or the full size if there is none. A cross-reference
// marker takes its two following bytes with it: one at position 4 makes the scan continue at 7.
std::size_t topic_length(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == static_cast<char>(kHelpEnd)) return i;
        if (text[i] == static_cast<char>(kHelpCrossRef)) i += 2;  // the topic word may hold 0
    }
    return text.size();
}

}  // namespace kit

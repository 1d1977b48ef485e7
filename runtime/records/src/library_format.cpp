/*
 * Reads a message library held in memory and fetches single messages from it. open_message_library
 * takes over the bytes, checks the header and fills the directory; load_library_message then finds
 * an entry by name and decodes the record at its offset. Both go through ByteReader, which turns a
 * read past the end into zeros or empty text and a lasting failure, so ok() can be asked once
 * after several reads.
 */
#include "library_format.h"

#include "key_values.h"

namespace runtime {

namespace {

// A bounded reader over the library's bytes: every read checks the end first.
class ByteReader {
  public:
    ByteReader(std::string_view bytes, std::size_t position) : m_bytes(bytes), m_pos(position) {}
    bool ok() const { return m_ok; }
    std::uint8_t byte() {
        if (!need(1)) return 0;
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }
    std::uint16_t word() {
        // The low byte is stored first: 0x34 followed by 0x12 gives 0x1234. Separate statements
        // fix the order of the two reads.
        const std::uint16_t lo = byte();
        const std::uint16_t hi = byte();
        return static_cast<std::uint16_t>(lo | (hi << 8));
    }
    std::uint32_t dword() {
        const std::uint32_t lo = word();
        const std::uint32_t hi = word();
        return lo | (hi << 16);
    }
    // A stored text: length byte, then the characters (read whole, kept up to cut).
    std::string text(std::size_t cut) {
        const std::size_t length = byte();
        if (!need(length)) return {};
        std::string out(m_bytes.substr(m_pos, std::min(length, cut)));
        // Moves past the full stored length, not just the part kept, so that the next read starts
        // at the right byte.
        m_pos += length;
        return out;
    }

  private:
    bool need(std::size_t count) {
        // The position is compared first because the subtraction is unsigned and would wrap if an
        // offset taken from the library lay beyond the end.
        if (!m_ok || m_pos > m_bytes.size() || m_bytes.size() - m_pos < count) {
            m_ok = false;
            return false;
        }
        return true;
    }
    std::string_view m_bytes;
    std::size_t m_pos;
    bool m_ok = true;
};

}  // namespace

int open_message_library(std::string bytes, MessageLibrary& library) {
    library.bytes = std::move(bytes);
    library.entries.clear();
    // The view must be taken after the move, since it points into the library's own copy.
    const std::string_view all(library.bytes);
    if (all.size() < kLibraryHeaderSize) return kLibraryStatusTruncated;
    ByteReader header(all, 0);
    const std::size_t id_length = header.byte();
    if (id_length > 8) return kLibraryStatusWrongId;
    if (all.substr(1, id_length) != "ERRORS") return kLibraryStatusWrongId;
    ByteReader counts(all, 9);
    const std::uint16_t count = counts.word();
    if (all.size() < kLibraryHeaderSize + std::size_t{count} * kLibraryEntrySize) {
        return kLibraryStatusTruncated;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kLibraryHeaderSize + i * kLibraryEntrySize;
        ByteReader entry(all, at);
        const std::uint16_t type = entry.word();
        const std::uint16_t type_high = entry.word();
        const std::uint16_t mark = entry.word();
        if (type != kLibraryDirectoryType || type_high != 0 || mark != 0x504F) {
            // Entries accepted before this one stay in the list, so callers must go by the
            // returned status.
            return kLibraryStatusWrongId;
        }
        ByteReader name_reader(all, at + 6);
        // The mask keeps a length above 127 from turning negative where char is signed.
        const std::size_t name_length = all[at + 6] & 0xFF;
        if (name_length > 12) return kLibraryStatusWrongId;
        LibraryDirectoryEntry e;
        e.name = name_reader.text(12);
        // The name takes 13 bytes whatever its length, one for the length and 12 for characters,
        // so the next field starts at 6 + 13 = 19.
        ByteReader rest(all, at + 19);
        e.offset = rest.dword();
        // Read only to step over the four bytes before the flags.
        rest.dword();
        e.flags = rest.word();
        library.entries.push_back(std::move(e));
    }
    return 0;
}

bool load_library_message(const MessageLibrary& library, std::uint8_t number,
                          LibraryRecord& record) {
    // The name looked up is upper case; stored names compare exactly, so an
    // entry stored in lower case is never taken for a message.
    const std::string name = upper(("ERRMSG" + std::to_string(number)).substr(0, 12));
    const LibraryDirectoryEntry* found = nullptr;
    for (const LibraryDirectoryEntry& e : library.entries) {
        if (e.name == name) {
            found = &e;
            break;
        }
    }
    if (found == nullptr || (found->flags & 2) != 0) return false;
    ByteReader reader(library.bytes, found->offset);
    // Cleared before the checks, so a failed load does not leave the caller's earlier record in
    // place.
    record = LibraryRecord{};
    record.type = reader.word();
    const std::uint16_t type_high = reader.word();
    // Numbers 105 to 207 are those runtime_error_message_number gives out; they must be stored as
    // one line with a code, the others as a set of lines.
    const std::uint16_t wanted =
        number >= 105 && number <= 207 ? kRuntimeErrorMessageType : kLibraryMessageType;
    if (!reader.ok() || type_high != 0 || record.type != wanted) return false;
    if (record.type == kLibraryMessageType) {
        for (std::string& line : record.lines) line = reader.text(80);
    } else {
        record.line = reader.text(80);
        record.code = static_cast<std::int16_t>(reader.word());
    }
    // A record cut short by the end of the library fails here even though its type was right.
    return reader.ok();
}

}  // namespace runtime

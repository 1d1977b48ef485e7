#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Where an entry's data may lie. An entry covers the bytes from its local
// header to the end of its data (and data descriptor). That span must end
// before the central directory, and must not overlap the span of any entry
// read before it in the same pass over the archive: many central records
// sharing one local header, or one entry whose data runs over the others,
// would otherwise turn a small archive into an endless one on extraction
// and into a huge one on every rewrite. Of two overlapping entries the one
// read first is taken and the other refused as damaged, so no byte of the
// archive is decoded twice.
//
// Every directory read starts a new pass: it forgets the spans taken and
// notes where the central directory begins.

#include <cstdint>
#include <map>

namespace zip::detail {

class EntrySpans {
  public:
    // A new pass; spans must end at or before directory_offset.
    void reset(std::uint32_t directory_offset);
    // Takes [start, end) when it ends in time and overlaps no span taken.
    bool take(std::uint64_t start, std::uint64_t end);

  private:
    std::map<std::uint64_t, std::uint64_t> m_taken;  // start -> end, touching spans joined
    std::uint64_t m_limit = UINT64_MAX;
};

// Takes from spans the span of an entry whose local header lies at
// local_header_offset and whose data begins at data_start: 0, or 9964 when
// it cannot be had.
std::uint16_t check_entry_span(EntrySpans& spans, std::uint32_t local_header_offset,
                               std::int64_t data_start, std::uint32_t compressed_size,
                               std::uint32_t trailing);

}  // namespace zip::detail

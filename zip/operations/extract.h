#pragma once
// Internal header of the ZIP engine; not part of its public interface.

#include <cstdint>
#include <string>
#include <string_view>

#include "zip/codecs.h"
#include "zip/zip.h"

namespace zip::detail {

// The path under which an entry is written: its file name alone, or under
// option 1 its stored directories made relative (no drive, no leading
// separator, no "." or ".." parts). A name ending in a separator (a
// directory entry) keeps that separator.
std::string MakeTargetPath(std::string_view name);

// Counts and checksums what a decoder makes, for testing an entry.
class CrcSink final : public ByteSink {
  public:
    bool write(const std::uint8_t* data, std::size_t len) override;
    std::uint32_t crc() const { return ~m_crc; }
    std::uint64_t total() const { return m_total; }

  private:
    std::uint32_t m_crc = 0xFFFFFFFF;
    std::uint64_t m_total = 0;
};

// The outcome of testing an entry once its decoder ran into sink: the
// archive's read error first, then the decoder's, then the size and the
// CRC-32 of what it made.
std::uint16_t tested_outcome(const ZipCentralRecord& record, std::uint16_t read_error,
                             std::uint16_t decoder, const CrcSink& sink);

class ExtractAhead;
struct PlannedEntry;
class WrittenTargets;

// An entry's turn in an extraction whose files are made ahead.
struct AheadTurn {
    ExtractAhead& ahead;
    std::size_t index;    // in the batch
    PlannedEntry& entry;  // its file, when made
    bool made;            // a worker made its file
};

// Extracts one entry to target (taking its file made ahead, where it may
// stand for a new one), unless the extraction wrote that file already
// (written, which it joins); sets ZipError.
void ExtractEntry(const ZipCentralRecord& record, std::string_view target, WrittenTargets& written,
                  AheadTurn* turn = nullptr);

// Extracts one entry the walk of the directory selected, with the hooks:
// false when extraction ends there (an error no hook let pass).
bool ExtractListedEntry(const ZipCentralRecord& record, std::string_view name,
                        WrittenTargets& written);

}  // namespace zip::detail

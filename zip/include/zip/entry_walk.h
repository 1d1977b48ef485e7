#pragma once
// The open archive read entry by entry: the central directory walked header
// by header, read from the archive in pieces as the walk goes, and the test
// of one entry. Extraction walks the directory so; the test driver lists and
// tests an archive so. They walk the directory, as often as they need,
// rather than hold a ZipDirectory of every entry or the directory's bytes.
//
// One of the engine's own parts (see zip/crc32.h): below the operations of
// zip/zip.h, which programs use instead. Calling order: OpenZipArchive,
// LocateZipDirectory, then any number of walks; GetZipError after each step.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/zip.h"

namespace zip::detail {

// Finds and reads the end record (the archive comment goes to its hook),
// refuses a ZIP64 archive and a directory said to start past the end
// record, and starts a new pass of entry spans. Sets ZipError.
void LocateZipDirectory();

// What a walk hands on for each entry the specs select: its record, name,
// comment and extra field (as the options keep them). Answers false to end
// the walk there.
using DirectoryVisitor =
    std::function<bool(const ZipCentralRecord& record, std::string& name,
                       std::vector<std::uint8_t>& comment, std::vector<std::uint8_t>& extra)>;

// Walks the located directory as ReadZipDirectory reads it, with the same
// checks and errors (a damaged header, sizes beyond the engine, more than
// 65535 entries selected, a ZIP64 record, no entry selected), and hands each
// selected entry to visit. Sets ZipError for what it finds; what visit does
// with it is left as visit leaves it.
// A read error of the archive ends the walk with that error.
void WalkZipDirectory(const FileSpecList& specs, const DirectoryVisitor& visit);

// ReadZipDirectory without holding the directory in memory: locates it and
// walks it, handing each selected entry's record and name to visit (false
// ends the walk), which may decode entries of the open archive meanwhile
// (TestZipEntry): what a test leaves as the last error is visit's concern,
// and the last error after the walk is the walk's own, as ReadZipDirectory
// would have set it.
using EntryVisitor = std::function<bool(const ZipCentralRecord& record, std::string_view name)>;
void VisitZipDirectory(const FileSpecList& specs, const EntryVisitor& visit);

// VisitZipDirectory with every entry read back: each selected entry is
// tested as TestZipEntryUnlessKnown(record, known) tests it (known may be
// null), and visit gets its record, name and that result (0 or the code),
// in directory order. The entries are taken a batch at a time, and where
// nothing is vouched for (known null), the decoding of a batch is shared
// among as many threads as an add compresses on, four at most. The results
// are those of testing the entries one after the other, and the last error
// after the walk is the walk's own. visit may not use the open archive.
using TestedEntryVisitor = std::function<bool(const ZipCentralRecord& record,
                                              std::string_view name, std::uint16_t result)>;
void VisitTestedEntries(const FileSpecList& specs, KnownStoredBytesProc known,
                        const TestedEntryVisitor& visit);

// Decodes one entry of the open archive without writing it anywhere and
// checks its size and CRC-32: 0, or the code extraction would give.
// computed_crc receives the CRC-32 of the data decoded. Unlike TestZipEntry,
// it does not store its result as the last error.
[[nodiscard]] std::uint16_t test_entry(const ZipCentralRecord& record, std::uint32_t& computed_crc);

}  // namespace zip::detail

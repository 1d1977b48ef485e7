// The disk-space check before an unpack.
//
// Level 1 guesses from the archive's size alone (2.5 times it). Levels 2 and
// 3 run the archiver's listing and read its totals, from the screen (level 2)
// or from the captured listing's last 240 bytes (level 3); level 4 reads every
// file line of the captured listing and rounds each file up to whole
// clusters. The internal engine's programs are measured from the archive's
// directory. A listing that lacks the marker lines it is read by (another
// archiver version, a damaged archive) gives the level-1 guess instead of
// nothing, so the check never passes for want of a figure.
//
// On Linux the children's output does not reach the launcher's screen by
// itself, so level 2 captures it and draws it as a teletype below the status
// box, from row 7, where the rows are then read back as DOS leaves them.

#include "disk_space.h"

#include <algorithm>
#include <climits>

#include "child_launch.h"
#include "directories.h"
#include "error_path.h"
#include "exec_wrappers.h"
#include "exit_path.h"
#include "listing_estimate.h"
#include "message_numbers.h"
#include "phase_shared.h"
#include "platform/dos_errors.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/text_files.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "status_windows.h"
#include "windowed_exec.h"
#include "zip_glue.h"

namespace runtime {

namespace {

// Archiver kinds of LocateArchiver.
constexpr std::uint8_t kLocateArj = 0;
constexpr std::uint8_t kLocateLha = 2;
constexpr std::uint8_t kLocatePkunzip = 4;

// Level 3 reads the listing's end only: the totals are its last lines.
constexpr std::int64_t kTotalsTail = 240;

// The first row of the listing under the plain status layout.
constexpr int kListingTopRow = 7;

enum Level { kLevel1 = 1, kLevel2, kLevel3, kLevel4 };

Level estimate_level(const std::string& setting) {
    if (setting == "LEVEL1") return kLevel1;
    if (setting == "LEVEL2") return kLevel2;
    if (setting == "LEVEL3") return kLevel3;
    return kLevel4;
}

std::string archive_extension(std::uint8_t type) {
    switch (type) {
        case kTypeArj:
            return ".ARJ";
        case kTypeLha:
            return ".LZH";
        case kTypeZip:
        case kTypeIntZip:
            return ".ZIP";
        default:
            return {};
    }
}

// The first of A.ARJ, A.LZH, A.ZIP that exists; empty when none does.
std::string first_existing_archive(const std::string& base) {
    for (const char* ext : {".ARJ", ".LZH", ".ZIP"}) {
        if (file_exists(base + ext)) return base + ext;
    }
    return {};
}

std::int32_t level1_of_existing_archive() {
    const std::string archive = first_existing_archive(run_state().paths.ArchivePath);
    return archive.empty() ? 0 : level1_estimate(shared::GetFileSize(archive));
}

// Writes one selective list: a new reserved name, one entry per line, made
// read-only and hidden; the entries are then released.
void write_selective_list(EntryList& entries, void (*new_name)(), std::string& name) {
    new_name();
    const std::int16_t error = platform::write_text_file_atomically(name, entries);
    if (error != platform::kDosOk) platform::run_time_error(error);
    // The list is whole either way; the attributes only keep it out of the way.
    (void)platform::set_attributes(name, platform::kAttrReadOnly | platform::kAttrHidden);
    entries.clear();
    entries.shrink_to_fit();
}

// The selective tail of PKUNZIP's listing, as its extraction has it.
std::string pkunzip_selective_tail(const RunState& s) {
    if (s.info.CompressDecompressOnly || s.info.FloppyArchive) return {};
    std::string tail;
    if (s.info.SelectiveExtraction && !s.paths.ExtractionListName.empty()) {
        tail += " @" + s.paths.ExtractionListName;
    }
    if (s.info.SelectiveExclusion && !s.paths.ExclusionListName.empty()) {
        tail += " -x@" + s.paths.ExclusionListName;
    }
    return tail;
}

// The bytes of the captured listing; level 3 takes only its last 240.
std::string read_listing(const std::string& name, bool tail_only, bool& opened) {
    platform::DosFile file;
    opened = platform::open_file(name, platform::OpenMode::read, file) == platform::kDosOk;
    if (!opened) return {};
    const std::int64_t size = file.size();
    // A seek that fails leaves the read at the start: the whole listing,
    // which ends with the same totals.
    if (tail_only && size > kTotalsTail) (void)file.seek(size - kTotalsTail);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer, sizeof buffer, got) != platform::kDosOk || got == 0) break;
        bytes.append(buffer, got);
    }
    (void)file.close();  // only read
    return bytes;
}

// Lines as a text file reads them: CR LF or LF ends a line, Ctrl-Z ends the text.
std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (char c : bytes) {
        if (c == '\x1A') break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
            pending = false;
            continue;
        }
        line += c;
        pending = true;
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Level 2: the rows the listing left on the screen below the status box.
std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int row = kListingTopRow; row <= platform::kScreenRows; ++row) {
        std::string text;
        for (int col = 0; col < platform::kScreenCols; ++col) {
            text += static_cast<char>(platform::cell_at(col, row - 1).ch);
        }
        rows.push_back(text);
    }
    return rows;
}

// Draws what a level-2 listing wrote below the status box, as the screen
// would have shown it.
void show_on_screen(const std::string& bytes) {
    WindowTeletype teletype(0, kListingTopRow - 1, platform::kScreenCols - 1,
                            platform::kScreenRows - 1, 0x07);
    teletype.go_to(0, kListingTopRow - 1);
    ChildOutputWindow window(teletype);
    window.write(bytes);
}

[[noreturn]] void listing_failed(std::uint8_t operation) {
    const RunState& s = run_state();
    if (s.LastDosError != 0) {
        AbortRun(MapExitCodeToMessage(operation, kStartError, s.LastDosError), s.LastDosError,
                 kCleanupDecompression, kExitNormal);
    }
    const auto code = static_cast<std::int16_t>(s.LastExitCode);
    AbortRun(MapExitCodeToMessage(operation, kExitCode, code), code, kCleanupDecompression,
             kExitNormal);
}

void run_checked_listing(const std::string& command, std::uint8_t type, std::uint8_t operation) {
    RunListing(command, archiver_built_in_trip_point(type, kDirectionDecompression));
    const RunState& s = run_state();
    if (s.LastDosError != 0 || s.LastExitCode != 0) listing_failed(operation);
}

std::string locate_or_abort(std::uint8_t kind, std::string& path_key, MessageNumber missing) {
    if (!LocateArchiver(kind, path_key)) AbortRun(missing, 0, kCleanupDecompression, kExitNormal);
    return path_key;
}

}  // namespace

void RunListing(const std::string& command, std::int32_t built_in_trip_point) {
    RunState& s = run_state();
    const std::int32_t free_memory = static_cast<std::int32_t>(
        std::min<std::uint32_t>(platform::largest_free_block(), INT32_MAX));
    const bool swapped =
        runs_swapped(s.settings.DecompressionSwap, s.settings_numbers.DecompressionTripPoint,
                     built_in_trip_point, free_memory);
    if (estimate_level(s.settings.AccurateFileSizeCalculation) == kLevel2) {
        // The listing goes to the screen: captured beside the listing file
        // (a swapped run removes the listing file itself) and drawn there.
        const std::string capture = new_capture_file_name();
        const std::int16_t error = platform::begin_child_output_redirection(capture);
        if (error != platform::kDosOk) platform::run_time_error(error);
        if (swapped) {
            ExecSwapped(command, false, s.LastDosError, s.LastExitCode);
        } else {
            ExecPlain(command, false, s.LastDosError, s.LastExitCode);
        }
        platform::end_child_output_redirection();
        bool opened = false;
        show_on_screen(read_listing(capture, false, opened));
        shared::DeleteFileIfPresent(capture);
        return;
    }
    if (swapped) {
        NewSwapFileName();
        ExecRedirectedSwapped(command, false, s.paths.SwapFileName, s.paths.ListingFileName,
                              s.LastDosError, s.LastExitCode);
    } else {
        ExecRedirected(command, false, s.paths.ListingFileName, s.LastDosError, s.LastExitCode);
    }
}

std::int32_t EstimateExtractedSize() {
    RunState& s = run_state();
    ShowStatus("Calculating disk space requirements.  Please wait!");
    NewListingFileName();
    ChangeToArchiveDir();
    const std::string& a = s.paths.ArchivePath;
    const Level level = estimate_level(s.settings.AccurateFileSizeCalculation);
    const std::int32_t k = s.settings_numbers.ClusterSize;

    switch (s.info.CompressionType) {
        case kTypeArj: {
            const std::string p = locate_or_abort(kLocateArj, s.settings.ARJPath, 3);
            run_checked_listing(p + "ARJ.EXE l " + a + ".ARJ", kTypeArj, kOpArj);
            break;
        }
        case kTypeLha: {
            const std::string p = locate_or_abort(kLocateLha, s.settings.LHAPath, 26);
            run_checked_listing(p + "LHA.EXE l " + a + ".LZH", kTypeLha, kOpLha);
            break;
        }
        case kTypeZip: {
            const std::string p = locate_or_abort(kLocatePkunzip, s.settings.ZIPPath, 42);
            run_checked_listing(p + "PKUNZIP.EXE -vb " + a + ".ZIP" + pkunzip_selective_tail(s),
                                kTypeZip, kOpPkunzip);
            break;
        }
        case kTypeIntZip: {
            // The internal engine reads the sizes from the archive's directory.
            shared::DeleteFileIfPresent(s.paths.ListingFileName);
            const std::string archive = a + ".ZIP";
            ClearFileAttributes(archive);
            const std::uint32_t size =
                CalculateZipSize(s.cycle, archive, static_cast<std::uint32_t>(k < 0 ? 0 : k));
            MakeFileReadOnly(archive);
            // A size of 0 is an archive of empty files, which needs no space:
            // an archive that cannot be read has already ended the run there.
            return static_cast<std::int32_t>(std::min<std::uint32_t>(size, INT32_MAX));
        }
        default:
            break;
    }

    std::int32_t estimate = 0;
    bool read = false;
    if (level == kLevel2) {
        read = estimate_from_totals(screen_rows(), k, estimate);
    } else if (level == kLevel3) {
        bool opened = false;
        const std::string bytes = read_listing(s.paths.ListingFileName, true, opened);
        read = opened && estimate_from_totals(split_lines(bytes), k, estimate);
    } else {
        bool opened = false;
        const std::string bytes = read_listing(s.paths.ListingFileName, false, opened);
        if (!opened) {
            show_text_box(" Error! ", "Unable to create StringArray.  Status= " +
                                          std::to_string(platform::kDosFileNotFound));
            shared::StopProgram(1);
        }
        read = estimate_from_file_lines(split_lines(bytes), k, estimate, [] {
            DrawScanIndicatorFrame();
            AdvanceScanIndicator();
        });
    }
    shared::DeleteFileIfPresent(s.paths.ListingFileName);
    if (!read) estimate = level1_of_existing_archive();
    return estimate;
}

std::int32_t CheckDiskSpace() {
    RunState& s = run_state();
    ChangeToArchiveDir();
    const std::string& a = s.paths.ArchivePath;
    if (s.info.CompressionType == kTypeNone) {
        if (first_existing_archive(a).empty()) return 0;
    } else if (!file_exists(a + archive_extension(s.info.CompressionType))) {
        return 0;
    }
    if (s.info.SelectiveExtraction && !s.info.ExtractFile.empty() &&
        !s.info.CompressDecompressOnly) {
        write_selective_list(s.info.ExtractFile, NewExtractionListName, s.paths.ExtractionListName);
    }
    if (s.info.SelectiveExclusion && !s.info.ExcludeFile.empty() &&
        !s.info.CompressDecompressOnly) {
        write_selective_list(s.info.ExcludeFile, NewExclusionListName, s.paths.ExclusionListName);
    }
    s.DiskSpaceNeeded = estimate_level(s.settings.AccurateFileSizeCalculation) == kLevel1
                            ? level1_of_existing_archive()
                            : EstimateExtractedSize();
    std::int32_t cluster = 0;
    std::int32_t total = 0;
    std::int32_t available = 0;
    const char drive = s.info.ProgramDrive.empty() ? '\0' : s.info.ProgramDrive[0];
    if (!shared::GetDiskSpace(drive, cluster, total, available)) {
        AbortRun(11, 0, kCleanupDecompression, kExitNormal);
    }
    s.DiskSpaceAvailable = available;
    if (s.DiskSpaceAvailable < s.DiskSpaceNeeded) {
        AbortRun(37, 0, kCleanupDecompression, kExitNormal);
    }
    return s.DiskSpaceAvailable;
}

}  // namespace runtime

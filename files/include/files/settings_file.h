#pragma once
// TUVKPRO.INI, the settings file in the home directory: the editor's record
// of it, its defaults, the editor's reader and the writer. The runtime reads
// the same file with a reader of its own, so the writer's bytes are fixed:
// 37 lines in a set order, CR LF line ends, the words of enumerations.h.

#include <cstdint>
#include <string>

#include "files/enumerations.h"
#include "files/file_layout.h"

namespace files {

// The editor's settings record: one field per key the editor writes, named
// as the key, except that the prelog type is held as two flags, and
// UseCustomTameBatchFile, which is never stored.
struct SettingsRecord {
    bool PauseDuringPrelog = true;
    bool DelayDuringPrelog = true;
    std::string PrelogDelay = "10";  // seconds, held as text
    std::string ARJPath;             // the home directory by default
    std::string LHAPath;
    std::string ZIPPath;
    bool UseCustomTameBatchFile = false;
    std::string TamePath;
    std::uint8_t ARJVersion = 0;  // 0 = 2.41, the only value
    std::uint8_t LHAVersion = 0;  // 0 = 2.13, the only value
    ZipVersion ZIPVersion = ZipVersion::V2_04G;
    files::NetworkMultitasker NetworkMultitasker = files::NetworkMultitasker::AUTO;
    bool UseAtomicLockFiles = true;
    bool SortedExtraction = false;
    bool SubdirectoryDeletion = true;
    bool WindowedCompression = true;
    bool WindowedDecompression = true;
    files::ClusterSizeCalculation ClusterSizeCalculation = files::ClusterSizeCalculation::AUTO;
    std::uint8_t ClusterSize = 3;  // 512 * 2^code bytes; 3 = 4096
    files::AccurateFileSizeCalculation AccurateFileSizeCalculation =
        files::AccurateFileSizeCalculation::LEVEL2;
    SwapPolicy CompressionSwap = SwapPolicy::DEFAULT;
    std::int32_t CompressionTripPoint = 400000;
    SwapPolicy DecompressionSwap = SwapPolicy::DEFAULT;
    std::int32_t DecompressionTripPoint = 400000;
    std::string CleanupPassword;  // in clear; only the file holds it scrambled
    bool UseEMSForExecSwap = true;
    bool UseXMSForExecSwap = false;
    bool SwappingPriorityEMS = true;
    bool ManualSubdirectoryCreationUnderOS2 = false;
    files::ScreenWrites ScreenWrites = files::ScreenWrites::AUTO;
    files::ScanActivityIndicator ScanActivityIndicator = files::ScanActivityIndicator::FILECOUNT;
    files::UserInterface UserInterface = files::UserInterface::BEGINNER;
    // The lines of the file last read into the record (empty for defaults).
    FileLayout Layout;

    bool operator==(const SettingsRecord&) const = default;
};

// The settings file's name in the home directory.
inline constexpr const char* kSettingsFileName = "TUVKPRO.INI";

// The longest clean-up password the writer stores: its stored form must fit
// a 255-character line after "CleanupPassword=", or the reader would lose its
// end. Longer passwords are cut to this length.
inline constexpr std::size_t kMaxStoredPasswordLength = 119;

// Gives every field its default; the three archiver paths take HomeDirectory.
void SetSettingsDefaults(SettingsRecord& settings, const std::string& HomeDirectory);

// SetSettingsDefaults, then reads HomeDirectory + "TUVKPRO.INI" into the
// record. When the file does not exist, tells the user (the "Information"
// box) and writes the file from the defaults. A name that cannot be opened
// as a plain file (a pipe, a device, access denied, a link that leads
// nowhere) is told in an " Error! " box; the record keeps its defaults and
// WriteSettingsFile then refuses to write over the name. A read that fails
// once the file is open, or a default file that cannot be written, ends the
// program with a run-time error.
void ReadSettingsFile(SettingsRecord& settings, const std::string& HomeDirectory);

// Writes the record to SettingsFilePath through a temporary file in the same
// directory renamed over the old file. A record read from the file keeps the
// file's lines: only the lines of keys whose value changed are written anew.
// Answers 0, or the DOS error code of a failed write (a read-only file is
// refused with 5, a link, pipe or device with kNotAPlainFile, a file that
// could not be read with its read error); the old file is then left as it
// was.
[[nodiscard]] std::int16_t WriteSettingsFile(const SettingsRecord& settings,
                                             const std::string& SettingsFilePath);

}  // namespace files

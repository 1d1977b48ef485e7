#pragma once
// The launcher's own records: what it takes from TUVKPRO.INI (RuntimeSettings
// and the numbers beside it), what it takes from a program's information file
// (RuntimeInformation and its numbers) and the path and file-name texts of one
// run (LauncherPaths). Field names are the keys of the two files, so a reader
// can go from a key straight to the field it fills.
//
// Internal to runtime/.

#include <cstdint>
#include <string>
#include <vector>

#include "cycle_state.h"

namespace runtime {

// Codes of the enumerations as the launcher keeps them.
enum SwapPolicy : std::uint8_t { kSwapDefault = 0, kSwapAuto = 1, kSwapYes = 2, kSwapNo = 3 };
enum CompressionType : std::uint8_t {
    kTypeNone = 0,
    kTypeArj = 1,
    kTypeIntZip = 2,
    kTypeLha = 3,
    kTypeZip = 4,
};
enum PrelogType : std::uint8_t {
    kPrelogNone = 0,
    kPrelogBoth = 1,
    kPrelogDelay = 2,
    kPrelogPause = 3
};
enum ScanIndicator : std::uint8_t { kScanNone = 0, kScanFileCount = 1, kScanTwirlingBars = 2 };

// An ordered list of lines, one per repeated key line of the information file.
using EntryList = std::vector<std::string>;

struct RuntimeSettings {
    std::string AccurateFileSizeCalculation = "LEVEL2";
    std::string ARJPath;
    std::string ARJVersion;
    std::string ClusterSizeCalculation = "AUTO";
    std::uint8_t CompressionSwap = kSwapDefault;
    std::string CrushPath;
    std::uint8_t DecompressionSwap = kSwapDefault;
    std::string LHAPath;
    std::string LHAVersion;
    std::uint8_t ManualSubdirectoryCreationUnderOS2 = 0;
    std::string NetworkMultitasker = "AUTO";
    std::uint8_t PrelogType = kPrelogBoth;
    std::uint8_t ScanActivityIndicator = 1;
    std::string ScreenWrites = "AUTO";
    std::uint8_t SortedExtraction = 0;
    std::uint8_t SubdirectoryDeletion = 1;
    std::uint8_t UseAtomicLockFiles = 1;
    std::uint8_t WindowedCompression = 1;
    std::uint8_t WindowedDecompression = 1;
    std::string ZIPPath;
    std::string ZIPVersion;
};

// Numbers kept beside RuntimeSettings; InitializeRuntimeRecords leaves them alone.
struct SettingsNumbers {
    std::int32_t ClusterSize = 4096;
    std::int32_t CompressionTripPoint = 0;
    std::int32_t DecompressionTripPoint = 0;
    std::int16_t PrelogDelay = 10;
    // Switches of the swapping exec, read from the same file.
    std::uint8_t UseEMSForExecSwap = 1;
    std::uint8_t UseXMSForExecSwap = 0;
    std::uint8_t SwappingPriorityEMS = 1;
};

struct RuntimeInformation {
    std::string AlternateEXELaunchDirectory;
    std::string AlternateEXELaunchDrive;
    std::string ARJCompressionOptions;
    std::string ARJExtractionSwitches;
    std::uint8_t CompressDecompressOnly = 0;
    std::string CompressedFileDirectory;
    std::string CompressedFileDrive;
    std::string CompressedFileName;
    std::string CompressionOptions;
    std::uint8_t CompressionType = kTypeNone;
    std::uint8_t FloppyArchive = 0;
    std::uint8_t FloppyDosVerify = 1;
    std::uint8_t FloppyFormat = 0;
    std::uint8_t IntZipCompressionMode = 0;
    std::uint8_t IntZipDeflateLevel = 5;
    std::uint16_t IntZipMatchLength = 4;
    std::uint16_t IntZipRepetitions = 4;
    std::string LHACompressionOptions;
    std::string LHAExtractionSwitches;
    std::uint8_t INFileSwap = kSwapDefault;
    std::uint8_t OUTFileSwap = kSwapDefault;
    std::string Parameters;
    std::string ProgramConcurrentAccess = "1";
    std::string ProgramDirectory;
    std::string ProgramDrive;
    std::string ProgramName;
    std::string ProgramParentDirectory;
    std::string ProgramParentDrive;
    std::uint8_t ProgramSwap = kSwapYes;
    std::uint8_t QueryOption = 0;
    std::uint8_t SelectiveExclusion = 0;
    std::uint8_t SelectiveExtraction = 0;
    std::uint8_t TestArchiveIntegrity = 0;
    std::uint8_t TestTemporaryArchive = 0;
    std::uint8_t UpdateOption = 0;
    std::uint8_t UseAlternateEXELaunchDirectory = 0;
    std::uint8_t UseCommandProcessorForProgram = 1;
    std::uint8_t UseCrush = 0;
    std::uint8_t UseINCommands = 0;
    std::uint8_t UseOUTCommands = 0;
    std::uint8_t UseTSRPreCommands = 0;
    std::uint8_t UseTSRPostCommands = 0;
    std::string TVFVersion;
    std::string ZIPCompressionOptions;
    std::string PKUNZIPExtractionSwitches;
    EntryList ExcludeFile;
    EntryList ExtractFile;
    EntryList INCommand;
    EntryList OUTCommand;
    EntryList TSRPreProgramCommand;
    EntryList TSRPostProgramCommand;
};

// Numbers kept beside RuntimeInformation.
struct InformationNumbers {
    std::int32_t INFileTripPoint = 0;
    std::int32_t OUTFileTripPoint = 0;
    std::int32_t ProgramTripPoint = 0;
    std::int16_t ProgramUserLimit = 0;  // ProgramConcurrentAccess minus 1
};

struct LauncherPaths {
    std::string CurrentDriveLetter;
    std::string CurrentDrive;
    std::string COMSPECCommand;
    std::string TUVKPROPath;
    std::string InformationFilePath;
    std::string EditorPath;
    std::string SignalBase;
    std::string ArchivePath;
    std::string CompressionSignalName;
    std::string DecompressionSignalName;
    std::string DirectoryListingName;
    std::string SelectiveSignalName;
    std::string InUseSlotName;
    std::string UserSlotName;
    std::string ListingFileName;
    std::string ExclusionListName;
    std::string ExtractionListName;
    std::string SwapFileName;
    std::string BatchFileName;
    std::string Banner;
};

// Every piece of state one run shares between its steps.
struct RunState {
    RuntimeSettings settings;
    SettingsNumbers settings_numbers;
    RuntimeInformation info;
    InformationNumbers info_numbers;
    LauncherPaths paths;
    std::uint8_t TestMode = 0;
    std::uint16_t SavedVideoMode = 3;
    std::int16_t LastDosError = 0;
    std::uint16_t LastExitCode = 0;
    // Flags of the network and multitasker detection (prelog screen).
    bool multitasker_flag = false;
    bool network_flag = false;
    // Set by CheckParentDirectory when the parent drive is a RAM disk.
    bool ram_disk = false;
    // The window kit's direct-write switch (ScreenWrites).
    bool direct_writes = true;
    // The disk-space check's figures, shown by message 37.
    std::int32_t DiskSpaceNeeded = 0;
    // The arguments' length of the last command line refused as longer than
    // a DOS program can receive (message 216).
    std::int32_t RefusedTailLength = 0;
    std::int32_t DiskSpaceAvailable = 0;
    // True when the information file does not set both parent keys (the
    // parent directory is then the program directory), and when it does not
    // set both archive keys (the archive then lies in the parent directory):
    // a message about such a directory names the keys it came from.
    bool parent_from_program = false;
    bool archive_from_parent = false;
    // True once this run created the .SXT signal: only its creator removes it.
    bool selective_signal_created = false;
    // The command line's words.
    std::vector<std::string> arguments;
    // The exit code the process ends with once the exit path has run.
    int exit_code = 0;
    // True once CleanupAndExit has begun: the exit procedures then leave this
    // run's files to it.
    bool exit_path_taken = false;
    // What the cycle's steps hand on to each other (cycle_state.h).
    CycleState cycle;
};

// The one state of this run.
RunState& run_state();

// Gives every record and text its default (the numbers beside the records keep
// their values, as they are start values, not defaults).
void InitializeRuntimeRecords();

// True when NetworkMultitasker holds exactly "YES".
bool network_mode(const RunState& state);

}  // namespace runtime

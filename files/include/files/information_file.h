#pragma once
// The information file (NAME.TVD) of one managed program: the editor's record
// of it, its defaults, the editor's reader and the writer. The record holds
// whole paths where the file holds drive, directory and name separately: the
// writer splits them and the reader joins them again. The runtime reads the
// same files with a reader of its own, so the writer's lines are fixed.

#include <cstdint>
#include <string>
#include <vector>

#include "files/entry_list.h"
#include "files/enumerations.h"
#include "files/file_layout.h"

namespace files {

struct InformationRecord {
    std::string InformationFilePath;  // the file that a write goes to
    std::string ExecutablePath;
    std::string Parameters;
    std::uint8_t ProgramConcurrentAccess = 1;  // most users at a time
    SwapPolicy ProgramSwap = SwapPolicy::DEFAULT;
    std::int32_t ProgramTripPoint = 550000;
    bool ParentDirectoryDiffers = false;  // derived after reading
    std::string ProgramParentPath;
    std::string CompressedFilePath;  // the archive's path without its extension
    files::CompressionType CompressionType = files::CompressionType::INTZIP;
    std::uint8_t CompressionOptions = kCompressionOptionsDefault;
    // The six PKZIP switches of ZIPCompressionOptions.
    bool Disable32BitInstructions = false;
    bool SlowMemCopy = false;
    bool DisableDPMI = false;
    bool DisableEMS = false;
    bool DisableXMSUMB = false;
    bool DisableNetworkDetection = false;
    files::IntZipCompressionMode IntZipCompressionMode = files::IntZipCompressionMode::BEST;
    std::uint16_t IntZipDeflateLevel = 5;
    std::uint16_t IntZipMatchLength = 4;
    std::uint16_t IntZipRepetitions = 4;
    bool TestArchiveIntegrity = false;
    bool TestTemporaryArchive = false;
    bool CompressDecompressOnly = false;
    bool UseAlternateEXELaunchDirectory = false;
    std::string AlternateEXELaunchPath;
    bool UseCommandProcessorForProgram = true;
    bool SelectiveExtraction = false;
    EntryList ExtractFile;
    bool SelectiveExclusion = false;
    EntryList ExcludeFile;
    files::FloppyFormat FloppyFormat = files::FloppyFormat::ERASE;
    bool FloppyDosVerify = true;
    bool UpdateOption = false;
    bool QueryOption = false;
    bool UseINCommands = false;
    EntryList INCommand;
    SwapPolicy INFileSwap = SwapPolicy::DEFAULT;
    std::int32_t INFileTripPoint = 400000;
    bool UseOUTCommands = false;
    EntryList OUTCommand;
    SwapPolicy OUTFileSwap = SwapPolicy::DEFAULT;
    std::int32_t OUTFileTripPoint = 400000;
    bool UseTSRPreCommands = false;
    EntryList TSRPreProgramCommand;
    bool UseTSRPostCommands = false;
    EntryList TSRPostProgramCommand;

    // Kept beside the record: the file that the next read takes. The caller
    // sets it; SetInformationDefaults clears it.
    std::string OpenFileName;
    // The lines of the file last read into the record (empty for a new one).
    FileLayout Layout;

    bool operator==(const InformationRecord&) const = default;
};

// The texts of the CompressionOptions codes 0 to 14 (code 0 is empty).
const char* CompressionOptionsText(std::uint8_t code);

// Gives every field its default (CompressionType INTZIP for the BEGINNER
// level, else ZIP), clears OpenFileName and empties the six lists.
void SetInformationDefaults(InformationRecord& info, UserInterface level);

// Reads the file named by OpenFileName into the record and derives the joined
// paths and flags; the caller resets the record and sets OpenFileName first.
// Where the file is silent the record takes what the launcher uses (no
// CompressionType: NONE; no ProgramSwap value: YES; no trip point: 0; no
// parent or archive directory: the program's). The file's lines go to the
// record's Layout, with the values the editor cannot show as the launcher
// reads them (Layout.not_shown). A missing file shows " Error! " and only
// the derivations run; so does a name that cannot be opened as a plain file
// (a pipe, a device, access denied). True when the file was read. A read
// that fails once the file is open ends the program with a run-time error.
bool ReadInformationFile(InformationRecord& info);

// Takes the record as the edit dialog first shows it (after the dialog's
// rules adjusted it) as the values the file holds: a later write changes
// only the lines of the values changed since, so values the user did not
// touch keep their lines as read. Layout.not_shown is measured again against
// what the dialog shows. Answers the file's other lines whose value the
// dialog shows otherwise, each with what it shows:
// "TestArchiveIntegrity=YES (the editor shows NO)".
std::vector<std::string> TakeShownValuesAsRead(InformationRecord& info);

// The keys (with their "=") that a write would change: those whose value was
// changed since the file was read, and those that a change decides.
std::vector<std::string> ChangedInformationKeys(const InformationRecord& info);

// What became of the file the record was read from. changed_there, when
// given, receives the keys this record changes whose lines the file now
// holds otherwise than it did when read (both sides changed them). A record
// that is saved under another name, or was not read from a file, answers
// unchanged: the overwrite question covers that.
enum class FileSinceRead { unchanged, changed, gone };
FileSinceRead InformationFileSinceRead(const InformationRecord& info,
                                       std::vector<std::string>* changed_there = nullptr);

// Takes the file's lines as they stand now as the lines the record's changes
// go into, so that a write keeps what another user saved meanwhile and puts
// only this record's changed values in. False when the file cannot be read.
bool MergeWithCurrentFile(InformationRecord& info);

// Writes the record to InformationFilePath (nothing when that is empty)
// through a temporary file renamed over the old one. A record read from a
// file keeps that file's lines: only the lines of keys whose value changed
// are written anew. Answers 0, or the DOS error code of a failed write (a
// read-only file is refused with 5); the old file is then left as it was.
[[nodiscard]] std::int16_t WriteInformationFile(const InformationRecord& info);

}  // namespace files

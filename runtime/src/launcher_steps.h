#pragma once
// The steps of one run, in the order the run driver calls them, and the
// routines around them that several steps share.
//
// Internal to runtime/.

#include <cstdint>
#include <string>

namespace runtime {

// Command line, screen set-up, command processor, home directory, settings
// file, the usage text and InformationFilePath (command_line.cpp).
void ReadRuntimeCommandLine();
void SetupScreenWrites();
bool IsEgaPresent();
bool IsVgaPresent();
void FindCommandProcessor();
void FindHomeDirectory();
// The home directory as FindHomeDirectory settles it, ending in "\".
std::string home_directory();
// Archiver kinds: 0 ARJ, 2 LHA, 3 PKZIP, 4 PKUNZIP.
bool LocateArchiver(std::uint8_t kind, std::string& path);
void ClearFileAttributes(const std::string& name);
void MakeFileReadOnly(const std::string& name);

// The program picker (program_picker.cpp): the chosen program's name, or
// empty when the user closed the picker; the editor runs from here.
std::string PickProgram();
// Runs the information-file editor with the argument (a name, or empty for a
// new file); returns when it ended with 0, else ends the run.
void StartEditor(const std::string& argument);

void LoadSettingsFile();     // settings_file.cpp
void LoadInformationFile();  // information_file.cpp

// Test-mode displays (test_displays.cpp).
void ShowCommandProcessorDisplay();
void ShowHomeDirectoryDisplay();
void ShowSettingsDisplay();
void ShowInformationDisplay();

void DetectNetworkMultitasker();  // network_detection.cpp
void InitIpxProbe();              // network_detection.cpp: the IPX probe, at start-up
void ShowPrelogScreen();          // prelog_screen.cpp

// Directories and temporary names (directories.cpp).
void CheckParentDirectory();
std::string MakeRandomName();
void NewExclusionListName();
void NewExtractionListName();
void NewSwapFileName();
// The captured listing of the disk-space estimate: a new name in the home
// directory, reserved by creating the file.
void NewListingFileName();
// Another reserved ".RND" name in the home directory, for output captured
// beside the listing file.
std::string new_capture_file_name();
void NewBatchFileName();
void ChangeToLaunchDir();
void ChangeToArchiveDir();
void ChangeToProgramDir();
void ChangeToParentDir();

// Signal files (signal_files.cpp).
bool CreateSignalFileAtomic(const std::string& name);
// Creates a signal file in the form UseAtomicLockFiles chooses; true when this
// call made it.
bool create_signal_file(const std::string& name);
void TakeInUseSlot();
void TakeProgramUserSlot();
void CheckArchiveBusy();
// True when an in-use slot file of this program other than this run's exists.
bool other_users_present();

// Unpacking and packing phases (phases.cpp).
void DecompressProgram();
[[noreturn]] void CompressProgram();

[[noreturn]] void RunProgram();  // run_program.cpp

}  // namespace runtime

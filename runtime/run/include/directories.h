#pragma once
// The run's directories and temporary names: the parent-directory check, the
// home directory, random names reserved in the home directory, and the
// changes to the program's, the archive's and the launch directory.
//
// Internal to runtime/.

#include <string>

namespace runtime {

// The home directory as FindHomeDirectory settles it, ending in "\".
std::string home_directory();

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
// Deletes the files this run reserved that are still there (failures are
// passed over): for the ends of a run that skip the exit path.
void delete_reserved_work_files();
// Removes from the home directory the swap files and listings that runs
// killed while using them left behind (a living run's files stay).
void RemoveAbandonedWorkFiles();
void ChangeToLaunchDir();
void ChangeToArchiveDir();
void ChangeToProgramDir();
void ChangeToParentDir();
// What the message of a missing program file or directory adds: the path
// looked for and the keys of the information file that gave it. The
// directory's message is 2 (launch), 5 (archive), 46 (program) or 48 (parent).
std::string program_file_detail();
std::string directory_detail(int message);

}  // namespace runtime

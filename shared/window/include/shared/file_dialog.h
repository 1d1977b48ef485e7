#pragma once
// The file selection dialog (a name field, a list of the files that match
// the mask, a list of the directories and drives) and the read-only text
// list viewer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialog.h"
#include "kit/pick_list.h"
#include "shared/window_colors.h"

namespace shared {

constexpr int kMaxFileEntries = 20000;
constexpr int kMaxDirectoryEntries = 3000;
constexpr std::size_t kFileNameLength = 79;

class FileDialog : public kit::Dialog {
  public:
    ~FileDialog() override;      // DestroyFileDialog
    void after_edit() override;  // FileDialogChanged

    std::unique_ptr<kit::DirectoryList> FileList;
    std::unique_ptr<kit::DirectoryList> DirectoryList;
    std::string FileName;
    std::string DirectoryName;

    // Control numbers in the order the dialog adds them.
    enum : int {
        kNameField = 0,
        kDirectoryField = 1,
        kFilesLabel = 2,
        kFileListControl = 3,
        kDirectoriesLabel = 4,
        kDirectoryListControl = 5,
        kOkButton = 6,
        kCancelButton = 7,
        kHelpButton = 8,
    };

    int last_file_entry = 0;  // the entries the move procedures saw last
    int last_directory_entry = 0;
};

// Mode 0 hides the "Help" button, mode 1 protects it, other modes show it.
std::unique_ptr<FileDialog> CreateFileDialog(std::uint8_t x1, std::uint8_t y1,
                                             const kit::WindowColorSet& window_colors,
                                             std::uint32_t window_options,
                                             const kit::DialogColorSet& dialog_colors,
                                             std::uint8_t mode, std::string_view mask);
void FileDialogChanged(FileDialog& dialog);
bool HasWildcards(std::string_view name);
void MakeFullFileName(FileDialog& dialog);
void ApplyFileMask(FileDialog& dialog);
void OpenNameOrDirectory(FileDialog& dialog);
void FileListMoved(FileDialog& dialog);
void DirectoryListMoved(FileDialog& dialog);
void SetFileDialogName(std::string_view text, FileDialog& dialog);
std::string GetFileDialogName(const FileDialog& dialog);

// Runs the dialog until an existing file is chosen (its full name) or the
// user cancels (an empty string). F1 on any of its controls asks for the
// help topic help_index (the caller's topic for the dialog; 0 for none).
std::string BrowseForFile(std::string_view title, std::string_view mask, const WindowColors& colors,
                          bool explode, std::uint16_t explode_delay, std::uint16_t help_index = 0);

// Shows lines in a read-only memo window until Esc or the close box.
void ShowTextList(std::string_view title, const std::vector<std::string>& list);

}  // namespace shared

#pragma once
// Internal to the editor: the program-wide state, the help topics, the
// dialog building helpers and the entry points of each part of the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/information_file.h"
#include "files/settings_file.h"
#include "kit/controls.h"
#include "kit/help.h"
#include "kit/menu.h"
#include "shared/drop_down.h"
#include "shared/window_colors.h"

namespace editor {

inline constexpr const char* kVersionText = "Version 2.11";

struct EditorState {
    std::string HomeDirectory;     // always ends in "\"
    std::string SettingsFilePath;  // HomeDirectory + "TUVKPRO.INI"
    std::string HelpFilePath;      // HomeDirectory + "TVFPRO.HLP"
    std::string OpenFileName;
    files::SettingsRecord settings;
    files::InformationRecord info;
    std::unique_ptr<kit::Menu> main_menu;
    std::unique_ptr<kit::Menu> settings_menu;
    std::unique_ptr<kit::RawWindow> desktop;
    std::string status_text;  // what the desktop's bottom line shows
    std::unique_ptr<kit::HelpWindow> help;
    bool help_showing = false;  // a topic is on show: F1 inside the help does nothing more
};
EditorState& state();

// The level the dialogs and menus are built for.
inline files::UserInterface level() {
    return state().settings.UserInterface;
}

// ---- Help topics of menu items (the dialogs' topics are the numbers they name) ----
enum MenuHelpTopic : std::uint16_t {
    kHelpCreate = 2,
    kHelpOpen = 3,
    kHelpDelete = 4,
    kHelpSettingsMenu = 5,
    kHelpUserInterface = 6,
    kHelpAbout = 7,
    kHelpExit = 8,
    kHelpAdvancedOptions = 48,
    kHelpCleanupPasswordItem = 68,
    kHelpCleanupFiles = 69,
    kHelpCompressionPaths = 70,
    kHelpDelays = 71,
    kHelpSwapping = 81,
    kHelpTameOptions = 83,
    kHelpVideoOptions = 84,
};

// ---- Start-up and main menu (start_up.cpp, main_menu.cpp) ----
void SetEditorPaths();
void ShowDesktop();
void SetStatusText(std::string_view text);
std::string ReadEditorCommandLine(int argc, char** argv);
void CreateMainMenu();
void RunMainMenu();
void ShowEditorAboutBox();

// ---- Help (help.cpp) ----
void CreateHelpWindow();
void ShowHelpTopic(std::uint16_t index);
void DisposeHelpWindow();

// ---- Dialog helpers (dialog_helpers.cpp) ----
// Finishes a dialog its caller has initialised: frame edges, error procedure,
// shadow, title, close box, move region, explosion.
void DecorateDialog(kit::Dialog& dialog, const shared::WindowColors& colors, std::string_view title,
                    bool explode, std::uint16_t explode_delay, bool move_region, bool close_box);
// Initialises an editor dialog type in MainColors and decorates it as every
// editor dialog is; a failure stops the program.
void init_editor_dialog(kit::Dialog& dialog, int x1, int y1, int x2, int y2,
                        std::string_view title);
[[noreturn]] void fail_dialog();
// Stops the program unless the dialog's status is 0.
void check_dialog(const kit::Dialog& dialog);

int add_string(kit::Dialog& dialog, std::string_view prompt, int prompt_row, int prompt_col,
               int row, int col, int width, std::size_t max_length, char picture,
               std::uint16_t help, std::string& variable);
kit::RadioCluster& add_radio(kit::Dialog& dialog, std::string_view prompt, int prompt_row,
                             int prompt_col, int row, int col, int width, int height,
                             std::uint16_t help, std::uint8_t& variable, int* index = nullptr);
kit::CheckCluster& add_checks(kit::Dialog& dialog, std::string_view prompt, int prompt_row,
                              int prompt_col, int row, int col, int width, int height,
                              std::uint16_t help, int* index = nullptr);
// One check box that is a cluster of its own; returns its control number.
int add_check(kit::Dialog& dialog, std::string_view label, int row, int col, int width,
              std::uint16_t help, bool& flag);
int add_button(kit::Dialog& dialog, std::string_view label, int row, int col, int width,
               std::uint16_t command, bool is_default, std::uint16_t help = 0);
void add_static(kit::Dialog& dialog, int row, int col, std::string_view text,
                std::uint8_t attr = 0x17);

// A byte field of the record seen as its code.
template <typename E>
std::uint8_t& code_of(E& value) {
    static_assert(sizeof(E) == 1);
    return reinterpret_cast<std::uint8_t&>(value);
}

// The common loop: runs the dialog until 3 (true) or 4, 5 or the close box
// (false); any other command goes to `other`, then the dialog runs again.
bool run_dialog(kit::Dialog& dialog, const std::function<void(std::uint16_t)>& other = {});
// After a write: true for 0; otherwise shows why the file could not be
// written (" Error! ") and answers false, so the caller's dialog runs again.
bool report_write(std::int16_t dos_error, const std::string& dos_path);
bool closed_by_close_box(const kit::Dialog& dialog);

// Drives the after-edit operation of the editor's dialog types.
class EditorDialog : public shared::DropDownDialog {
  public:
    std::function<void(EditorDialog&, int field)> changed;
    void after_edit() override {
        if (changed) changed(*this, current_index());
    }
};

// ---- Information file (information_dialog.cpp, information_rules.cpp) ----
class InformationFileDialog;
void EditInformationFile();
void ApplyCompressionTypeRules(InformationFileDialog& dialog);
void ValidateExecutableName(InformationFileDialog& dialog);
// A directory without its trailing "\" unless it is a drive root (three characters).
std::string directory_for_field(const std::string& directory);

// ---- Sub-dialogs (sub_dialogs.cpp, file_options.cpp) ----
void EditCompressionOptions();
void EditArjOptions();
void EditZipOptions();
void EditInternalZipOptions();
void EditFloppyOptions();
void EditAdvancedFileOptions();
void EditSwappingDefaults();

// ---- Lists (special_features.cpp) ----
void EditSpecialFeatures();
void EditEntryList(std::string_view title, files::EntryList& list, std::uint16_t help_topic);

// ---- Settings (settings_dialogs.cpp) ----
void EditUserInterfaceLevel();
void EditDelays();
void EditAdvancedOptions();
void EditSwapping();
void EditCompressionPaths();
void EditTameOptions();
void EditVideoOptions();
void ShowTripPointValues(std::string_view which);

// ---- Clean-up (cleanup.cpp) ----
// True when the clean-up ran (the password, when set, was right and the
// warning was answered Yes).
bool SignalFileCleanup();
void ChangeCleanupPassword();
void EditCleanupPassword();

}  // namespace editor

namespace editor {
// An existing file (not a directory).
bool file_exists(std::string_view dos_path);
// Splits a path into directory (up to its last "\" or ":"), name and extension (from the
// name's last ".").
void split_path(std::string_view path, std::string& directory, std::string& name,
                std::string& extension);
}  // namespace editor

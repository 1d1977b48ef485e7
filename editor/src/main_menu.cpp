// The main menu " TVF Editor Pro " with its settings submenu, whose items
// depend on the user-interface level, and the loop that dispatches each item.

#include "editor_state.h"
#include "platform/files.h"
#include "shared/file_dialog.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

// Builds the main menu and its settings submenu, then runs them until the user confirms the exit.
// CreateMainMenu stores both menus in the editor state and has to run before RunMainMenu, which
// uses the stored menu without a check. Each chosen item passes its code to dispatch, which opens
// the matching dialog and answers true only for a confirmed exit. The settings items first read
// the settings file into the shared record, so each dialog starts from what is on disk.
enum MenuCode : std::uint16_t {
    kCreate = 1,
    kOpen = 2,
    kDelete = 3,
    kExit = 4,
    kSettings = 5,
    kAdvancedOptions = 6,
    kCleanupPassword = 7,
    kCleanupFiles = 8,
    kCompressionPaths = 9,
    kDelays = 10,
    kSwapping = 12,
    kTameOptions = 13,
    kVideoOptions = 14,
    kAbout = 16,
    kUserInterface = 18,
};

[[noreturn]] void menu_failed() {
    // Ends the program with exit code 1; because it does not return, the callers need no error
    // path of their own.
    shared::ShowMessageBox(" Error! ", "Could not initialize menu!");
    shared::StopProgram(1);
}

void init_menu(kit::Menu& menu, int x1, int y1, int x2, int y2) {
    if (!menu.init(x1, y1, x2, y2, shared::window_color_set(shared::MainColors.data()),
                   kit::kDefaultWindowOptions | kit::kWinFramed)) {
        // The window must exist before it gets its frame, so a failed init stops here.
        menu_failed();
    }
    menu.set_framed(true);
    shared::AddFrameEdges(menu, shared::MainColors);
}

// Runs twice for each build: once on a throwaway menu to count the items, once on the real one.
// Both passes must add the same items, or the submenu window gets the wrong height.
void fill_settings_menu(kit::Menu& sub) {
    switch (level()) {
        case files::UserInterface::ADVANCED:
            sub.add_item("&Advanced Options", kAdvancedOptions, kHelpAdvancedOptions);
            sub.add_item("&Cleanup Password", kCleanupPassword, kHelpCleanupPasswordItem);
            sub.add_item("Cleanup &Files", kCleanupFiles, kHelpCleanupFiles);
            sub.add_item("Compression &Paths", kCompressionPaths, kHelpCompressionPaths);
            sub.add_item("&Delays", kDelays, kHelpDelays);
            sub.add_item("&Swapping", kSwapping, kHelpSwapping);
            sub.add_item("&TAME Options", kTameOptions, kHelpTameOptions);
            sub.add_item("&Video Options", kVideoOptions, kHelpVideoOptions);
            break;
        case files::UserInterface::INTERMEDIATE:
            sub.add_item("Compression &Paths", kCompressionPaths, kHelpCompressionPaths);
            sub.add_item("&Delays", kDelays, kHelpDelays);
            break;
        default:
            sub.add_item("&Delays", kDelays, kHelpDelays);
            break;
    }
}

bool confirm_exit() {
    // Only the first choice counts as consent; every other answer keeps the editor running.
    return shared::AskChoice(" Warning ", "Are you sure you want to exit?", "&Yes", "&No") ==
           shared::kChoiceFirst;
}

std::string browse_information_files(std::string_view title, std::uint16_t help) {
    return shared::BrowseForFile(title, state().HomeDirectory + "*." + "TVD",
                                 shared::QuestionColors, true, 5, help);
}

void open_file() {
    EditorState& s = state();
    // The record is reset before browsing, so values from a file edited earlier do not linger,
    // even when no file is picked.
    files::SetInformationDefaults(s.info, level());
    s.OpenFileName = browse_information_files(" File Open ", kHelpOpen);
    // A name that does not exist leads back to the menu without a message.
    if (file_exists(s.OpenFileName)) {
        // The reader is handed nothing but the record, so the name has to be in it before the
        // call.
        s.info.OpenFileName = s.OpenFileName;
        // A name that is no plain file was told in a box: back to the menu.
        if (files::ReadInformationFile(s.info)) EditInformationFile();
    }
}

void delete_file() {
    const std::string name = browse_information_files(" File Delete ", kHelpDelete);
    // The existence check comes before the question, so the user is not asked about a file that is
    // not there.
    if (!file_exists(name)) return;
    if (shared::AskChoice(" Delete File? ", "Delete " + name + "?", "&Yes", "&No") ==
        shared::kChoiceFirst) {
        (void)platform::delete_file(name);  // a failed deletion is not reported
    }
}

// Acts on a chosen item; true when the user confirmed the exit.
bool dispatch(std::uint16_t code) {
    EditorState& s = state();
    // Replaces the shared settings record with the file's contents. EditDelays edits that record
    // directly, so without this a cancelled change there would show up in the next settings dialog
    // and be written along with it.
    auto reread = [&] { files::ReadSettingsFile(s.settings, s.HomeDirectory); };
    switch (code) {
        case kCreate:
            files::SetInformationDefaults(s.info, level());
            EditInformationFile();
            break;
        case kOpen:
            open_file();
            break;
        case kDelete:
            delete_file();
            break;
        case kExit:
            return confirm_exit();
        case kAdvancedOptions:
            reread();
            EditAdvancedOptions();
            break;
        case kCleanupPassword:
            reread();
            ChangeCleanupPassword();
            break;
        case kCleanupFiles:
            reread();
            SignalFileCleanup();
            break;
        case kCompressionPaths:
            reread();
            EditCompressionPaths();
            break;
        case kDelays:
            reread();
            EditDelays();
            break;
        case kSwapping:
            reread();
            EditSwapping();
            break;
        case kTameOptions:
            reread();
            EditTameOptions();
            break;
        case kVideoOptions:
            reread();
            EditVideoOptions();
            break;
        case kAbout:
            ShowEditorAboutBox();
            break;
        case kUserInterface:
            reread();
            EditUserInterfaceLevel();
            break;
        // kSettings has no case of its own, since its item only carries the submenu; such a code
        // does nothing and the menu runs again.
        default:
            break;
    }
    return false;
}

}  // namespace

// Builds both menus in local variables and installs them at the end. It is also called after the
// user-interface level changes, because the level decides which settings items exist.
void CreateMainMenu() {
    EditorState& s = state();
    auto menu = std::make_unique<kit::Menu>();
    init_menu(*menu, 18, 6, 43, 19);
    menu->add_header(" TVF Editor Pro ");
    menu->set_separator_colors(
        kit::ColorPair{25, 112},
        kit::ColorPair{shared::MainColors[shared::kDarkEdgeColor], shared::MainColors[7]});
    menu->add_blank();
    menu->add_item("&Create A New File", kCreate, kHelpCreate);
    menu->add_blank();
    menu->add_item("&Open An Existing File", kOpen, kHelpOpen);
    menu->add_blank();
    menu->add_item("&Delete An Existing File", kDelete, kHelpDelete);
    menu->add_separator();
    menu->add_item("&Tuvik Pro Settings", kSettings, kHelpSettingsMenu);

    auto sub = std::make_unique<kit::Menu>();
    kit::Menu probe;
    fill_settings_menu(probe);
    // The probe supplies the height: eight items give a bottom row of 20, two give 14 and one
    // gives 13.
    init_menu(*sub, 45, 13, 64, 13 + probe.item_count() - 1);
    fill_settings_menu(*sub);
    // The submenu is attached while the settings item is the last one added, before the remaining
    // items follow.
    menu->attach_submenu(*sub);

    menu->add_blank();
    menu->add_item("&User Interface", kUserInterface, kHelpUserInterface);
    menu->add_separator();
    menu->add_item("&About TVF Editor", kAbout, kHelpAbout);
    menu->add_blank();
    menu->add_item("E&xit TVF Editor", kExit, kHelpExit);
    // The add calls are not checked one by one; the status of each menu is tested once, after all
    // items are in.
    if (menu->status() != 0 || sub->status() != 0) menu_failed();
    // The old menu is erased while it still exists, since the assignment below destroys it.
    if (s.main_menu && s.main_menu->visible()) s.main_menu->erase();
    s.main_menu = std::move(menu);
    // The main menu was given the submenu by reference, so the state keeps both alive together.
    // Moving the pointers leaves the menu objects where they are.
    s.settings_menu = std::move(sub);
}

void RunMainMenu() {
    EditorState& s = state();
    for (;;) {
        // The menu is looked up afresh on each pass, because choosing the user-interface item may
        // have replaced the object.
        const std::uint16_t command = s.main_menu->run();
        if (command == shared::kCommandAccept) {
            const std::uint16_t code = s.main_menu->chosen_code();
            // The menu leaves the screen before the dialog opens; the next pass runs it again.
            if (s.main_menu->visible()) s.main_menu->erase();
            if (dispatch(code)) return;
        } else if (command == shared::kCommandCancel) {
            if (s.main_menu->visible()) s.main_menu->erase();
            if (confirm_exit()) return;
        }
    }
}

}  // namespace editor

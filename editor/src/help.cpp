// Context help: the help window over TVFPRO.HLP, made once at start-up, and
// the help procedure the kit calls with the current item's help index when
// F1 is pressed.

#include "editor/editor.h"
#include "editor_state.h"
#include "kit/commands.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

// Each pair takes its second half from element 7, so the frame pieces drawn with it differ only in
// their first.
kit::ColorPair pair(const shared::WindowColors& colors, int at) {
    return kit::ColorPair{colors[at], colors[7]};
}

}  // namespace

// The plain numbers are the help indexes that the dialogs pass when they add their controls, for
// example 14 for the TVF Filename field and 47 for the Browse button. Nothing ties the two
// together, so a control given a new index needs its number added here by hand. The list is built
// on the first call and lives until the program ends, so the reference stays good.
const std::vector<std::uint16_t>& UsedHelpTopics() {
    // Menu items, then the topics the dialogs' controls name.
    static const std::vector<std::uint16_t> topics = {
        kHelpCreate,
        kHelpOpen,
        kHelpDelete,
        kHelpSettingsMenu,
        kHelpUserInterface,
        kHelpAbout,
        kHelpExit,
        kHelpAdvancedOptions,
        kHelpCleanupPasswordItem,
        kHelpCleanupFiles,
        kHelpCompressionPaths,
        kHelpDelays,
        kHelpSwapping,
        kHelpTameOptions,
        kHelpVideoOptions,
        14,
        15,
        16,
        17,
        18,
        19,
        20,
        21,
        22,
        47,  // edit dialog
        23,
        24,
        25,
        26,
        27,
        28,
        29,
        30,
        31,
        32,
        45,
        46,
        93,  // its sub-dialogs
        33,
        34,
        35,
        36,
        37,
        38,
        39,
        40,
        41,
        42,
        43,
        44,  // lists
        49,
        50,
        51,
        52,
        53,
        54,
        55,
        56,
        57,
        90,  // advanced options
        59,
        60,
        61,
        62,
        63,
        64,
        65,
        66,
        67,
        72,
        73,
        74,
        75,
        76,  // paths, delays, swapping
        77,
        78,
        79,
        80,
        82,  // tame, video, level
        58,
        91,  // clean-up password
    };
    return topics;
}

void CreateHelpWindow() {
    EditorState& s = state();
    // Checked before anything reads the file. No return follows StopProgram, here or below, so the
    // code relies on it not coming back.
    if (!file_exists(s.HelpFilePath)) {
        shared::ShowMessageBox(" Information ", "Unable to locate file " + s.HelpFilePath);
        shared::StopProgram(1);
    }
    const bool paged = kit::HelpFile::read_paged_flag(s.HelpFilePath) != 0;
    const shared::WindowColors colors = shared::colors_with_edges(
        shared::MessageColors, 0x7A, shared::MainColors[85], shared::MainColors[86]);
    auto help = std::make_unique<kit::HelpWindow>();
    // Zero means the window was made; any other status is shown as a number and ends the program.
    const std::uint16_t status =
        help->init(10, 4, 70, 22, shared::window_color_set(colors.data()),
                   kit::kDefaultWindowOptions | kit::kWinFramed, s.HelpFilePath, paged);
    if (status != 0) {
        shared::ShowMessageBox(" Error! ",
                               "Error initializing help window: " + std::to_string(status));
        shared::StopProgram(1);
    }
    help->set_framed(true);
    help->set_shadow(true);
    // The decorations that depend on the window's size are made again after
    // each zoom or resize.
    help->set_decorate([colors](kit::HelpWindow& w) {
        // The colours are captured by value because this function's own variable is gone by the
        // time a later zoom or resize calls the lambda.
        shared::AddFrameEdges(w, colors);
        shared::add_close_box(w, pair(colors, 6), kit::ColorPair{0x7A, colors[7]});
        // Positions are worked out from the current size on each call. In a frame 60 columns wide
        // the zoom mark is in column 58 of the top row and the resize mark in column 59 of the
        // last. Each mark and its hot region must share the same cell, or a click on the mark
        // would miss.
        w.add_frame_text(w.frame_width() - 2, 0, "\x18", pair(colors, 6));
        w.add_hot_region(w.frame_width() - 2, 0, 1, 1, shared::kHotSpotZoom);
        w.add_frame_text(w.frame_width() - 1, w.frame_height() - 1, "\xF0", pair(colors, 6));
        w.add_hot_region(w.frame_width() - 1, w.frame_height() - 1, 1, 1, shared::kHotSpotResize);
        w.add_hot_edge(kit::Edge::top, shared::kHotSpotMove);
    });
    help->add_scroll_bar(0, 2147483647,
                         kit::pair_at(shared::MessageColors.data(), kit::kWinScrollBar),
                         kit::pair_at(shared::MessageColors.data(), kit::kWinSlider));
    help->set_error_proc(shared::ShowWindowError);
    // The window is handed to the editor state before the hook is set, so a help request finds it
    // complete.
    s.help = std::move(help);
    kit::set_help_hook_everywhere(ShowHelpTopic);
}

void ShowHelpTopic(std::uint16_t index) {
    EditorState& s = state();
    // Help asked for while help is already on the screen is ignored; without the flag this loop
    // would be entered a second time on the same window. The null test covers calls before the
    // window is made and after it is disposed of.
    if (!s.help || s.help_showing) return;
    s.help_showing = true;
    kit::HelpWindow& help = *s.help;
    help.show_topic(index);
    for (;;) {
        const std::uint16_t command = help.run();
        if (command == shared::kCommandAccept) {
            // Accept means that the reader chose a cross-reference: its topic replaces the current
            // one and the window stays open.
            help.show_topic(help.chosen_topic());
            continue;
        }
        if (command == shared::kCommandCancel || command == shared::kCommandDone) break;
        // The hot spot code is looked at only after a mouse or hot spot command. Any other command
        // just goes round to run() again.
        if ((command == shared::kCommandMouse || command == shared::kCommandHotSpot) &&
            help.hot_spot_code() == shared::kHotSpotClose) {
            break;
        }
    }
    // The window is only taken off the screen, not destroyed, and serves again for the next
    // request.
    help.erase();
    s.help_showing = false;
}

void DisposeHelpWindow() {
    EditorState& s = state();
    // Erased while the object still exists, then freed. The help hook stays set, but ShowHelpTopic
    // returns at once when there is no window.
    if (s.help && s.help->visible()) s.help->erase();
    s.help.reset();
}

}  // namespace editor

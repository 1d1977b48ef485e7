// TUVKPRO without a program name, end to end and headless: the picker's
// buttons from the home directory, running, editing and creating with the
// real TVFPRO, cancelling, the editor's failures, and directories full of
// files, unusable names and damaged files. Once more in a tmux pane.

#include <chrono>
#include <regex>
#include <thread>

#include "launcher_harness.h"
#include "test_helpers.h"
#include "waiting.h"

namespace launcher_test {
namespace {

// Screen cells of the picker: button i (in sorted order) and the close box.
std::string button(int index, const char* event = "Click") {
    const int col = 5 + 12 * (index / 9) + 2;
    const int row = 5 + 2 * (index % 9);
    return std::string(event) + "(" + std::to_string(col) + "," + std::to_string(row) + ")";
}
const char* kCloseBox = "Click(6,3)";
// Keys that end the editor from its main menu: Esc, then Yes.
const char* kLeaveEditor = "Esc Enter";

class PickerDrive : public ScratchDrive {
  public:
    PickerDrive() {
        program();
        information({});
        tvd("ALPHA",
            {"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=REC.EXE",
             "Parameters=alpha", "CompressedFileName=ALPHA", "CompressionType=NONE"});
        tvd("ZED",
            {"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO", "ProgramName=REC.EXE",
             "Parameters=zed", "CompressedFileName=ZED", "CompressionType=NONE"});
    }
    void tvd(const std::string& name, const std::vector<std::string>& lines) {
        write_file(home() / (name + ".TVD"), dos_lines(lines));
    }
    // The real editor in the home directory, as the launcher expects it.
    void install_editor() {
        fs::copy_file(fs::path(TUVK_BINARY_DIR) / "editor" / "TVFPRO", home() / "TVFPRO.EXE");
        fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "TVFPRO.HLP", home() / "TVFPRO.HLP");
    }
    // A stand-in editor: records its arguments and ends with the code.
    void stand_in_editor(int code) {
        script(home() / "TVFPRO.EXE",
               "echo \"EDITOR $*\" >> " + log_path().string() + "\nexit " + std::to_string(code));
    }
};

// The names on the picker's buttons in the last screen that shows the
// picker, column by column as the buttons are laid out.
std::vector<std::string> buttons_shown(const std::string& screen) {
    std::string picker;
    for (const std::string& frame : screen_frames(screen)) {
        if (frame.find("F2 = New") != std::string::npos) picker = frame;
    }
    // Rows 5 to 21 of the screen, each cut into its characters (a frame
    // character becomes "#").
    std::vector<std::string> rows;
    std::istringstream lines(picker);
    std::string line;
    for (int row = 1; std::getline(lines, line); ++row) {
        if (row < 5 || row > 21) continue;
        std::string narrow;
        for (std::size_t i = 0; i < line.size();) {
            const auto c = static_cast<unsigned char>(line[i]);
            narrow += c < 0x80 ? static_cast<char>(c) : '#';
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        }
        rows.push_back(narrow);
    }
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) {
        for (const std::string& row : rows) {
            const std::size_t from = static_cast<std::size_t>(4 + 12 * k);
            if (row.size() < from + 10) continue;
            const std::string cell = row.substr(from, 10);
            const std::size_t b = cell.find_first_not_of(' ');
            if (b == std::string::npos) continue;
            names.push_back(cell.substr(b, cell.find_last_not_of(' ') - b + 1));
        }
    }
    return names;
}

TEST(ProgramPicker, ShowsTheInformationFilesAndRunsTheChosenOne) {
    PickerDrive d;
    fs::create_directories(d.home() / "FOLDER.TVD");
    write_file(d.home() / "NOTES.TXT", "not a program\r\n");
    // Cancelling runs nothing and ends with 0.
    for (const std::string keys : {"Esc", kCloseBox, "Ctrl+Enter"}) {
        const RunResult r = d.run({}, {}, keys);
        EXPECT_EQ(r.exit_code, 0) << keys << r.errors;
        EXPECT_EQ(r.log, "") << keys;
        EXPECT_EQ(buttons_shown(r.screen), (std::vector<std::string>{"ALPHA", "DEMO", "ZED"}))
            << keys << r.screen;
        EXPECT_TRUE(shows(r, "Left mouse button = Run, Right mouse button = Edit, F2 = New"));
        EXPECT_TRUE(shows(r, " Tuvik Professional For DOS v2.11 "));
    }
    // Each way of choosing runs that program and only it.
    const std::vector<std::pair<std::string, std::string>> choices = {
        {button(1), "PROGRAM " + d.program_dir().string() + " "},
        {"Enter", "REC " + d.program_dir().string() + " alpha"},
        {"Tab Tab \" \"", "REC " + d.program_dir().string() + " zed"},
        {"RightClick(70,20) " + button(2), "REC " + d.program_dir().string() + " zed"},
    };
    for (const auto& [keys, line] : choices) {
        const RunResult r = d.run({}, {}, keys);
        EXPECT_EQ(r.exit_code, 0) << keys << r.errors;
        EXPECT_EQ(log_lines(r.log), std::vector<std::string>{line}) << keys;
    }
    // /H and /? print the usage text, and no picker comes.
    for (const std::string word : {"/H", "/?"}) {
        const RunResult r = d.run({word}, {}, "Enter");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output.rfind("Usage: TUVKPRO name [/TEST]\n", 0), 0u) << r.output;
        EXPECT_FALSE(shows(r, "Usage:"));  // printed, never drawn
    }
}

TEST(ProgramPicker, RightClickEditsThatFileAndTheListIsBuiltAnew) {
    PickerDrive d;
    d.install_editor();
    // Right press on ZED: the editor opens ZED.TVD, which the script saves
    // under the new name MOVED through the editor's TVF name field; back in
    // the picker MOVED has a button (the third) and running it runs ZED's
    // program.
    const RunResult r = d.run(
        {}, {},
        button(2, "RightClick") + " Ctrl+Y \"moved\" Alt+S " + kLeaveEditor + " " + button(2));
    EXPECT_EQ(r.exit_code, 0) << r.errors << r.screen;
    EXPECT_TRUE(fs::exists(d.home() / "MOVED.TVD")) << r.screen;
    EXPECT_EQ(log_lines(r.log),
              std::vector<std::string>{"REC " + d.program_dir().string() + " zed"});
}

TEST(ProgramPicker, F2CreatesANewFileThatThePickerThenShows) {
    PickerDrive d;
    d.install_editor();
    const std::string create = "Enter \"newprog\" Tab \"c:\\games\\demo\\rec.exe\" Alt+S";
    const RunResult r = d.run({}, {}, "F2 " + create + " " + kLeaveEditor + " Esc");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(fs::exists(d.home() / "NEWPROG.TVD"));
    EXPECT_EQ(buttons_shown(r.screen),
              (std::vector<std::string>{"ALPHA", "DEMO", "NEWPROG", "ZED"}));
    EXPECT_EQ(r.log, "");
}

TEST(ProgramPicker, EmptyHomeDirectoryStartsTheEditorAtOnce) {
    ScratchDrive d;
    fs::copy_file(fs::path(TUVK_BINARY_DIR) / "editor" / "TVFPRO", d.home() / "TVFPRO.EXE");
    fs::copy_file(fs::path(TUVK_BINARY_DIR) / "data" / "TVFPRO.HLP", d.home() / "TVFPRO.HLP");
    // Nothing created: the launcher ends quietly with 0.
    RunResult r = d.run({}, {}, "Esc Enter");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.errors.find("Error!"), std::string::npos) << r.errors;
    // A file created: the picker shows it.
    r = d.run({}, {}, "Enter \"first\" Tab \"c:\\games\\demo\\rec.exe\" Alt+S Esc Enter Esc");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(buttons_shown(r.screen), std::vector<std::string>{"FIRST"}) << r.screen;
}

TEST(ProgramPicker, EditorRunsAndFailuresWithAStandIn) {
    struct Case {
        const char* what;
        std::function<void(PickerDrive&)> setup;
        std::string keys;
        std::map<std::string, std::string> env;
        int exit_code;
        std::string log;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"edit, unswapped",
         [](PickerDrive& d) { d.stand_in_editor(0); },
         button(0, "RightClick") + " Esc",
         {{"TUVK_FREE_MEMORY", "600000"}},
         0,
         "EDITOR ALPHA\n",
         ""},
        {"edit, swapped",
         [](PickerDrive& d) { d.stand_in_editor(0); },
         button(2, "RightClick") + " Esc",
         {{"TUVK_FREE_MEMORY", "450000"}},
         0,
         "EDITOR ZED\n",
         ""},
        {"new file",
         [](PickerDrive& d) { d.stand_in_editor(0); },
         "F2 Esc",
         {},
         0,
         "EDITOR \n",
         ""},
        {"editor fails",
         [](PickerDrive& d) { d.stand_in_editor(3); },
         "F2 Enter",
         {},
         2,
         "EDITOR \n",
         "An exit code of 3 was reported while attempting to execute the selected program."},
        {"editor no program",
         [](PickerDrive& d) { write_file(d.home() / "TVFPRO.EXE", "MZ" + std::string(100, 0)); },
         "F2 Enter",
         {},
         2,
         "",
         "was reported while attempting to execute the selected program."},
        {"editor missing",
         [](PickerDrive&) {},
         "F2 Enter",
         {},
         1,
         "",
         "The editor TVFPRO.EXE could not be found"},
    };
    for (const Case& c : cases) {
        PickerDrive d;
        c.setup(d);
        const RunResult r = d.run({}, c.env, c.keys);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << r.errors;
        EXPECT_EQ(r.log, c.log) << c.what;
        if (!c.shown.empty()) {
            EXPECT_TRUE(shows(r, c.shown)) << c.what << r.screen;
        }
    }
    // The editor's start error is a DOS error code, shown as such.
    PickerDrive d;
    write_file(d.home() / "TVFPRO.EXE", "MZ" + std::string(100, 0));
    const RunResult r = d.run({}, {}, "F2 Enter");
    EXPECT_TRUE(shows(r, "An error code of")) << r.screen;
}

TEST(ProgramPicker, RightButtonAndF2MeanNothingInTheBoxesOfTheRunAfterIt) {
    // A right press or F2 in the compression question after a picked run
    // neither answers it Yes (which would pack and delete the tree) nor No.
    ScratchDrive d;
    d.program();
    write_file(d.program_dir() / "SAVE.DAT", std::string(3000, 's'));
    d.information({"CompressionType=INTZIP", "QueryOption=YES"});
    const RunResult r = d.run({}, {}, "Enter RightClick(40,12) F2 Alt+N");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(shows(r, "Do you wish to continue?")) << r.screen;
    EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_EQ(read_file(d.program_dir() / "SAVE.DAT"), std::string(3000, 's'));
}

TEST(ProgramPickerBadInput, HundredsOfFilesUnusableNamesAndDamagedFiles) {
    ScratchDrive d;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.TVD", i);
        write_file(d.home() / name, test_support::garbage_bytes(static_cast<std::uint32_t>(i), 64));
    }
    for (const char* bad : {"my game.tvd", "\xc3\xa9t\xc3\xa9.tvd", "a*b.tvd", "x.y.tvd", ".tvd",
                            "tab\tname.tvd", "a|b.TVD"}) {
        write_file(d.home() / bad, "[TVF]\r\n");
    }
    RunResult r = d.run({}, {}, "Esc");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    const std::vector<std::string> names = buttons_shown(r.screen);
    EXPECT_EQ(names.size(), 54u) << r.screen;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, std::regex("P[0-9]{3}"))) << name;
    }

    // Only unusable names and a damaged file: the damaged one is offered and
    // its choice ends in the reader's message, not a crash.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d.TVD", i);
        if (i != 7) fs::remove(d.home() / name);
    }
    // A name wider than its button is cut on the button only: the whole
    // name is what runs.
    write_file(d.home() / "longer-than-the-button.tvd",
               dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                          "ProgramName=REC.EXE", "Parameters=long", "CompressedFileName=LONG",
                          "CompressionType=NONE"}));
    write_file(d.home() / "R&D.TVD", "[TVF]\r\n");
    r = d.run({}, {}, "Tab Enter Enter");
    EXPECT_EQ(buttons_shown(r.screen), (std::vector<std::string>{"LONGER-THA", "P007", "R&D"}));
    EXPECT_EQ(r.exit_code, 1) << r.errors;
    EXPECT_EQ(r.log, "");
    r = d.run({}, {}, "Enter");
    EXPECT_EQ(r.exit_code, 0) << r.errors << r.screen;
    EXPECT_EQ(log_lines(r.log),
              std::vector<std::string>{"REC " + d.program_dir().string() + " long"});
}

TEST(ProgramPickerTerminal, PickerInATmuxPane) {
    if (!test_support::tmux_available()) {
        GTEST_SKIP() << "tmux is not installed: the picker is not checked in a terminal";
    }
    PickerDrive d;
    const std::string socket = "tuvk-picker-" + std::to_string(getpid());
    const auto tmux = [&](const std::string& args) { return test_support::tmux_on(socket, args); };
    write_file(d.root() / "term.sh",
               "cd '" + d.root().string() + "' || exit 1\n" +
                   "env -u COMSPEC -u TUVK_UI TUVK_FAST=1 'TUVK_DRIVES=C=" + d.c().string() +
                   "' 'TUVKPRO=C:\\TUVKPRO' '" + std::string(TUVK_BINARY_DIR) +
                   "/runtime/TUVKPRO'\necho EXIT=$? > status.txt\necho DONE-MARK\nsleep 60\n");
    tmux("new-session -d -x 80 -y 25 -s t 'sh " + (d.root() / "term.sh").string() + "'");
    const auto pane_shows = [&](const std::string& text) {
        return test_support::wait_until(
            [&] { return tmux("capture-pane -p -t t").find(text) != std::string::npos; });
    };
    EXPECT_TRUE(pane_shows("F2 = New")) << tmux("capture-pane -p -t t");
    const std::string pane = tmux("capture-pane -p -t t");
    EXPECT_NE(pane.find("ALPHA"), std::string::npos) << pane;
    EXPECT_NE(pane.find("ZED"), std::string::npos) << pane;
    tmux("send-keys -t t Tab Enter");
    EXPECT_TRUE(pane_shows("DONE-MARK")) << tmux("capture-pane -p -t t");
    EXPECT_EQ(read_file(d.root() / "status.txt"), "EXIT=0\n");
    EXPECT_EQ(log_lines(read_file(d.log_path())),
              std::vector<std::string>{"PROGRAM " + d.program_dir().string() + " "});
    tmux("kill-server");
}

}  // namespace
}  // namespace launcher_test

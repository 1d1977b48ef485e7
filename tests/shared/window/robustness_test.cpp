// No input crashes a dialog: long scripts of random keys, typing and clicks
// anywhere on the screen, fed to a dialog with every kind of control and to
// the file dialog. Each run goes in a child process; it must end by running
// out of keys (exit code 3), never by a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../../kit/kit_harness.h"
#include "kit/controls.h"
#include "shared/drop_down.h"
#include "shared/file_dialog.h"
#include "shared/message_boxes.h"
#include "shared/window_frames.h"

namespace {

namespace fs = std::filesystem;

// Returns blank-separated words in the form the key scripts use. The seed fixes the generator's
// numbers, so a seed named in a failure message can be run again.
std::string random_script(unsigned seed, int words) {
    // Entries with inner quotes are typed as text. They aim at the fields and the file name line:
    // wildcards, a parent folder, drive names, and a number too large for 32 bits.
    static const char* const kKeys[] = {
        "Enter",       "Esc",       "Tab",      "BTab",    "Up",
        "Down",        "Left",      "Right",    "Home",    "End",
        "PgUp",        "PgDn",      "Ins",      "Del",     "BkSp",
        "Space",       "F1",        "F2",       "Alt+A",   "Alt+D",
        "Alt+F",       "Alt+N",     "Alt+K",    "Ctrl+Y",  "Ctrl+Left",
        "Ctrl+Right",  "Ctrl+Home", "Ctrl+End", "\"*.*\"", "\"..\"",
        "\"\\\\\"",    "\"zz9\"",   "\"-\"",    "\"C:\"",  "\"99999999999999\"",
        "\"A:\\\\X\"",
    };
    std::mt19937 rng(seed);
    std::string script;
    for (int i = 0; i < words; ++i) {
        // Three words in ten are clicks, and a quarter of those use the right button.
        const unsigned pick = rng() % 10;
        if (pick < 3) {
            // Columns and rows count from 1, so the remainders are moved up to 1-80 and 1-25,
            // which covers the full screen and not just the dialog.
            script += (rng() % 4 == 0 ? "RightClick(" : "Click(") + std::to_string(1 + rng() % 80) +
                      "," + std::to_string(1 + rng() % 25) + ") ";
        } else {
            script += kKeys[rng() % (sizeof kKeys / sizeof kKeys[0])];
            script += ' ';
        }
    }
    return script;
}

int run_everything_dialog() {
    // These values live outside the loop, so a round starts from whatever the earlier rounds left
    // in them.
    std::string name = "start", path;
    std::uint8_t b = 3, radio = 1, bits = 0;
    std::uint16_t w = 10;
    std::int32_t l = -5;
    bool flag = false;
    // The script is expected to run out inside this loop. Getting through all the rounds returns
    // 0, which the test counts as a failure.
    for (int round = 0; round < 1000; ++round) {
        shared::DropDownDialog d;
        shared::CreateDialogBox(d, 5, 3, 70, 20, shared::MainColors, " All ", true, 1, true, true);
        // Each control is set up before it is handed over, because the pointer is empty after the
        // move and the dialog owns the control.
        auto f = std::make_unique<kit::StringField>(name, 30, '!');
        f->place(2, 15, 10);
        f->set_prompt("&Name:", 2, 2);
        d.add_control(std::move(f));
        auto p = std::make_unique<kit::StringField>(path, 127, 'X');
        p->place(3, 15, 5);
        p->set_password(true);
        d.add_control(std::move(p));
        d.AddByteField("&Byte:", 4, 2, "999", 4, 15, 3, 5, 1, 9, b);
        d.AddWordField("&Word:", 5, 2, "99999", 5, 15, 5, 0, 0, 0, w);
        d.AddLongIntField("&Long:", 6, 2, "99999999999", 6, 15, 11, 0, -10, 10, l);
        auto r = std::make_unique<kit::RadioCluster>(radio);
        r->place(8, 2, 30, 2);
        r->add_item("&ARJ", 1, 1, 1);
        r->add_item("&LHA", 2, 1, 3);
        r->add_item("&PKZIP", 1, 12, 4);
        d.add_control(std::move(r));
        auto c = std::make_unique<kit::CheckCluster>();
        c->place(11, 2, 30, 2);
        c->add_item("&Flag", 1, 1, flag);
        c->add_item("B&it", 2, 1, bits, 0x10);
        d.add_control(std::move(c));
        d.add_control(std::make_unique<kit::PushButton>("O&k", 15, 2, 8, 3, true));
        d.add_control(std::make_unique<kit::PushButton>("&Cancel", 15, 12, 8, 4, false));
        // The index is kept because protect needs it once the button belongs to the dialog.
        const int prot =
            d.add_control(std::make_unique<kit::PushButton>("&Gone", 15, 22, 8, 9, false));
        d.protect(prot, true);
        d.process();
        // The dialog is taken off the screen before a box is shown; the command that ended it can
        // still be read.
        d.erase();
        if (d.last_command() == 3) shared::ShowMessageBox(" Information ", name + path);
        // The text is random input, so it is shown with cut. Under stop_program, too many lines
        // would end the child with 1 instead of the expected 3.
        if (d.last_command() == 4) {
            shared::ShowTextBox(" T ", name + "\r" + path + "\r\x1A", shared::QuestionColors, 'C',
                                3, false, 0, true, true, shared::TextOverflow::cut);
        }
    }
    return 0;
}

TEST(Robustness, RandomInputNeverCrashesTheDialogs) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::string script = random_script(seed, 600);
        // A crash ends only the child, and the remaining seeds still run.
        const auto run = kit_test::run_child(script, run_everything_dialog);
        // Running out of keys ends the program with 3 (and a line on stderr).
        EXPECT_EQ(run.exit_code, 3) << "seed " << seed << "\n" << run.error;
    }
}

TEST(Robustness, RandomInputNeverCrashesTheFileDialog) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path root =
        fs::path(test_support::temp_dir()) / ("robust_files_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "DATA" / "SUB");
    // Forty files are more than the 25 screen rows can list at once. Each temporary stream creates
    // an empty file and closes it at once.
    for (int i = 0; i < 40; ++i) std::ofstream(root / "DATA" / ("F" + std::to_string(i) + ".TVD"));
    std::ofstream(root / "DATA" / "a name with blanks and a very long tail.tvd");
    // Drive C: stands for the root folder, so C:\DATA in the dialog is the DATA folder made above.
    const std::string drives = "C=" + root.string();
    for (unsigned seed = 11; seed <= 16; ++seed) {
        const std::string script = random_script(seed, 600);
        const auto run = kit_test::run_child(
            script,
            [] {
                for (int i = 0; i < 1000; ++i) {
                    shared::BrowseForFile(" Open ", "C:\\DATA\\*.TVD", shared::QuestionColors, true,
                                          1);
                }
                return 0;
            },
            drives);
        EXPECT_EQ(run.exit_code, 3) << "seed " << seed << "\n" << run.error;
    }
    // The checks in the loop are EXPECT, not ASSERT, so a failing seed does not skip this
    // clean-up.
    fs::remove_all(root);
}

}  // namespace

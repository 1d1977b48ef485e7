// The file dialog on a real directory tree mapped as drive C.
#include "shared/file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../kit/kit_harness.h"
#include "kit/status.h"

namespace {

namespace fs = std::filesystem;
using kit_test::Frame;
using kit_test::Headless;

// Runs the file dialog against a small directory tree that each test builds anew and removes
// afterwards. The tree's root is passed to Headless as drive C, so the DOS paths in the tests
// resolve inside it. browse() replays a key script through BrowseForFile and hands back the chosen
// name, empty when the dialog was cancelled. It can also return the recorded frames, one for each
// input read, taken before that read is answered; the tests count them to learn whether the dialog
// stayed open.
class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time out of each other's trees;
        // remove_all clears what an earlier run with the same id may have left.
        m_root = fs::path(test_support::temp_dir()) /
                 ("file_dialog_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "DATA" / "SUB");
        fs::create_directories(m_root / "OTHER");
        fs::create_directories(m_root / "EMPTY");
        touch("DATA/REPORT.TVD");
        touch("DATA/ALPHA.TVD");
        touch("DATA/OLD.BAK");
        touch("OTHER/X.TVD");
    }
    void TearDown() override { fs::remove_all(m_root); }
    void touch(const std::string& rel) { std::ofstream(m_root / rel) << "x"; }
    std::string drives() const { return "C=" + m_root.string(); }
    std::string browse(const std::string& keys, const std::string& mask,
                       std::vector<Frame>* frames = nullptr) {
        Headless h(keys, drives());
        // Starting from the root means that DATA in a result comes from the mask or the keys, not
        // from the current directory.
        EXPECT_EQ(platform::change_directory("C:\\"), platform::kDosOk);
        const std::string result =
            shared::BrowseForFile(" Open ", mask, shared::QuestionColors, false, 0);
        if (frames != nullptr) *frames = h.frames();
        return result;
    }

    fs::path m_root;
};

TEST_F(FileDialogTest, TypedNameGetsTheMaskExtensionAndMustExist) {
    EXPECT_EQ(browse("Ctrl+Y \"REPORT\" Enter", "C:\\DATA\\*.TVD"), "C:\\DATA\\REPORT.TVD");
    std::vector<Frame> frames;
    // Ctrl+Y, four characters, Enter and Esc make seven reads; had Enter closed the dialog, there
    // would be six.
    EXPECT_EQ(browse("Ctrl+Y \"NOPE\" Enter Esc", "C:\\DATA\\*.TVD", &frames), "");
    // The dialog stayed open after the missing name: the Esc was read too
    // (one read per key, one per typed character).
    EXPECT_EQ(frames.size(), 7u);
    // A name typed in lower case comes back in upper case.
    EXPECT_EQ(browse("Ctrl+Y \"report\" Enter", "C:\\DATA\\*.TVD"), "C:\\DATA\\REPORT.TVD");
}

TEST_F(FileDialogTest, LayoutAndListsAtTheStart) {
    std::vector<Frame> frames;
    browse("Esc", "C:\\DATA\\*.TVD", &frames);
    ASSERT_EQ(frames.size(), 1u);
    const Frame& f = frames[0];
    // Interior (17,6)-(63,20).
    EXPECT_EQ(f.span(18, 7, 10), "File name:");
    EXPECT_EQ(f.span(29, 7, 5), "*.TVD");
    EXPECT_EQ(f.span(18, 9, 10), "Directory:");
    EXPECT_EQ(f.span(29, 9, 8), "C:\\DATA\\");
    EXPECT_EQ(f.span(18, 11, 5), "Files");
    EXPECT_EQ(f.span(36, 11, 11), "Directories");
    // Files sorted, one per row from row 12; the directory list shows ".." , SUB and the drive.
    EXPECT_EQ(f.span(18, 12, 10), " ALPHA.TVD");
    EXPECT_EQ(f.span(18, 13, 11), " REPORT.TVD");
    // OLD.BAK is in the directory but does not match the mask.
    EXPECT_FALSE(f.contains("OLD.BAK"));
    EXPECT_EQ(f.span(36, 12, 4), " ..\\");
    EXPECT_EQ(f.span(36, 13, 5), " SUB\\");
    EXPECT_EQ(f.span(36, 14, 6), " [-C-]");
    // Scroll bars in the widened column: background B0h, slider FEh.
    EXPECT_EQ(f.ch(33, 12), 0xFE);
    EXPECT_EQ(f.ch(33, 15), 0xB0);
    // Buttons at column 38, rows 7 and 10; "Help" hidden in mode 0.
    EXPECT_EQ(f.span(54, 12, 8), "   OK   ");
    EXPECT_EQ(f.span(54, 15, 8), " Cancel ");
    EXPECT_FALSE(f.contains("Help"));
    // Two-tone frame, title, close box.
    EXPECT_EQ(f.ch(16, 5), 0xDA);
    EXPECT_EQ(f.at(64, 5), 0x70);
    EXPECT_EQ(f.at(16, 21), 0x7F);
    EXPECT_EQ(f.span(18, 5, 3), "[\xFE]");
    EXPECT_TRUE(f.row(5).find(" Open ") != std::string::npos);
}

TEST_F(FileDialogTest, MaskInTheNameFieldRereadsTheList) {
    std::vector<Frame> frames;
    EXPECT_EQ(browse("Ctrl+Y \"*.BAK\" Enter Esc", "C:\\DATA\\*.TVD", &frames), "");
    // Ctrl+Y, five characters, Enter and Esc are eight reads, so the last frame is the screen
    // after the new mask took effect.
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames.back().span(18, 12, 8), " OLD.BAK");
    EXPECT_EQ(frames.back().span(29, 7, 6), "*.BAK ");
    EXPECT_FALSE(frames.back().contains("REPORT"));
}

TEST_F(FileDialogTest, DirectoryNamesChangeDirectoryKeepingTheMask) {
    std::vector<Frame> frames;
    // A relative directory, then a rooted name on the current drive.
    EXPECT_EQ(browse("Ctrl+Y \"..\\OTHER\" Enter Ctrl+Y \"X\" Enter", "C:\\DATA\\*.TVD", &frames),
              "C:\\OTHER\\X.TVD");
    // The screen at the read after the first Enter (the eleventh read).
    ASSERT_GE(frames.size(), 11u);
    // Ctrl+Y, the eight characters of ..\OTHER and Enter are the first ten reads, so index 10 is
    // the first screen showing the new directory.
    EXPECT_EQ(frames[10].span(29, 9, 9), "C:\\OTHER\\");
    EXPECT_EQ(frames[10].span(29, 7, 5), "*.TVD");
    // A rooted file name is completed with the drive and accepted in one step.
    EXPECT_EQ(browse("Ctrl+Y \"\\OTHER\\X.TVD\" Enter", "C:\\DATA\\*.TVD"), "C:\\OTHER\\X.TVD");
}

TEST_F(FileDialogTest, ListsWorkWithKeysAndClicks) {
    // Tab to the file list, down to REPORT.TVD, Enter.
    EXPECT_EQ(browse("Tab Down Enter", "C:\\DATA\\*.TVD"), "C:\\DATA\\REPORT.TVD");
    // Moving in the list puts the name in the field; OK takes it.
    EXPECT_EQ(browse("Tab Down Alt+K", "C:\\DATA\\*.TVD"), "C:\\DATA\\REPORT.TVD");
    // A click on a file, then on OK.
    EXPECT_EQ(browse("Click(20,13) Click(57,12)", "C:\\DATA\\*.TVD"), "C:\\DATA\\REPORT.TVD");
    // The directory list: Enter on SUB changes to it (empty), ".." goes back up.
    std::vector<Frame> frames;
    EXPECT_EQ(browse("Alt+D Down Enter Esc", "C:\\DATA\\*.TVD", &frames), "");
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[3].span(29, 9, 12), "C:\\DATA\\SUB\\");
    EXPECT_EQ(frames[3].span(18, 12, 10), "          ");
    // After the change to SUB the focus stays in the directory list, on its first entry "..", so
    // the second Enter leads back to DATA.
    EXPECT_EQ(browse("Alt+D Down Enter Enter Alt+F Down Enter", "C:\\DATA\\*.TVD"),
              "C:\\DATA\\REPORT.TVD");
}

TEST_F(FileDialogTest, EmptyListAndEmptyMask) {
    std::vector<Frame> frames;
    EXPECT_EQ(browse("Tab Enter Esc", "C:\\EMPTY\\*.TVD", &frames), "");
    EXPECT_EQ(frames.size(), 3u);  // Enter on the empty list kept the dialog open
    Headless h("", drives());
    // An empty mask becomes *.* in the current directory, so that has to be DATA before the dialog
    // is created.
    EXPECT_EQ(platform::change_directory("C:\\DATA"), platform::kDosOk);
    auto dialog =
        shared::CreateFileDialog(17, 6, shared::window_color_set(shared::QuestionColors.data()), 11,
                                 shared::dialog_color_set(shared::QuestionColors.data()), 2, "");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FileName, "*.*");
    EXPECT_EQ(dialog->FileList->item_count(), 3);  // every file, OLD.BAK included
    // Mode 2 shows the Help button that mode 0 hides.
    EXPECT_FALSE(dialog->control(shared::FileDialog::kHelpButton)->hidden());
}

TEST_F(FileDialogTest, CancelAndCloseBoxGiveAnEmptyName) {
    // Four Tabs go from the name field past both lists and OK to Cancel.
    EXPECT_EQ(browse("Tab Tab Tab Tab Enter", "C:\\DATA\\*.TVD"), "");
    EXPECT_EQ(browse("Ctrl+Enter", "C:\\DATA\\*.TVD"), "");
    // Column 19 is the middle of the close box at 18 to 20.
    EXPECT_EQ(browse("Click(19,5)", "C:\\DATA\\*.TVD"), "");
}

TEST_F(FileDialogTest, HugeDirectoriesAndOddNamesStayBounded) {
    fs::create_directories(m_root / "BIG");
    // With the two names below this makes 20502 files, more than the list takes, and the 3100
    // directories exceed their limit as well. Counting from 100000 gives the names equal length.
    for (int i = 0; i < 20500; ++i) touch("BIG/F" + std::to_string(100000 + i) + ".TVD");
    touch("BIG/a very long file name that DOS could never hold.tvd");
    touch("BIG/\xC3\xA9t\xC3\xA9 caf\xC3\xA9.TVD");
    for (int i = 0; i < 3100; ++i)
        fs::create_directories(m_root / "BIG" / ("D" + std::to_string(i)));
    Headless h("", drives());
    auto dialog = shared::CreateFileDialog(
        17, 6, shared::window_color_set(shared::QuestionColors.data()), 11,
        shared::dialog_color_set(shared::QuestionColors.data()), 0, "C:\\BIG\\*.TVD");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FileList->item_count(), shared::kMaxFileEntries);
    EXPECT_EQ(dialog->DirectoryList->item_count(), shared::kMaxDirectoryEntries);
    // The long name sorts first and stays whole.
    EXPECT_EQ(dialog->FileList->item(1), "a very long file name that DOS could never hold.tvd");
    // End, then Enter on the list: a whole name, existing, is returned.
    const std::string name = [&] {
        Headless keys("Tab Home Enter", drives());
        return shared::BrowseForFile(" Open ", "C:\\BIG\\*.TVD", shared::QuestionColors, false, 0);
    }();
    EXPECT_EQ(name, "C:\\BIG\\A VERY LONG FILE NAME THAT DOS COULD NEVER HOLD.TVD");
    const std::string moved = [&] {
        // Down and Home move off the first item and back onto it, because moving is what copies a
        // name into the field. OK then has to take the long name from there uncut.
        Headless keys("Tab Down Home Alt+K", drives());
        return shared::BrowseForFile(" Open ", "C:\\BIG\\*.TVD", shared::QuestionColors, false, 0);
    }();
    EXPECT_EQ(moved, "C:\\BIG\\A VERY LONG FILE NAME THAT DOS COULD NEVER HOLD.TVD");
}

TEST_F(FileDialogTest, MissingDirectoryFailsCreationWithItsStatus) {
    Headless h("", drives());
    auto dialog = shared::CreateFileDialog(
        17, 6, shared::window_color_set(shared::QuestionColors.data()), 11,
        shared::dialog_color_set(shared::QuestionColors.data()), 0, "C:\\NOWHERE\\*.TVD");
    EXPECT_EQ(dialog, nullptr);
    EXPECT_NE(kit::init_status(), 0);
    // BrowseForFile ends the process when the dialog cannot be created, so it runs in a child. The
    // Enter answers the message box.
    const auto run = kit_test::run_child(
        "Enter",
        [] {
            return shared::BrowseForFile(" Open ", "C:\\NOWHERE\\*.TVD", shared::QuestionColors,
                                         false, 0)
                .size();
        },
        drives());
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Error initializing dialog box: "));
}

TEST(ShowTextList, ShowsTheFirst1536Characters) {
    {
        Headless h("Esc");
        shared::ShowTextList(" Deleted Files ", {});
        const Frame f = h.frames().at(0);
        EXPECT_EQ(f.span(9, 8, 64), std::string(64, ' '));
        EXPECT_TRUE(f.row(7).find(" Deleted Files ") != std::string::npos);
    }
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        std::string l = std::to_string(1000 + i);
        // Four digits and sixteen letters make 20 characters; the number at the front tells which
        // line a screen row shows.
        l.resize(20, 'a' + i % 26);
        lines.push_back(l);
    }
    Headless h("Ctrl+End Esc");
    shared::ShowTextList(" Deleted Files ", lines);
    const auto frames = h.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].span(9, 8, 20), lines[0]);
    // 1536 = 69 lines of 22 bytes and 18 characters of the 70th.
    EXPECT_EQ(frames[1].span(9, 18, 20), lines[69].substr(0, 18) + "  ");
    EXPECT_EQ(frames[1].span(9, 17, 20), lines[68]);
}

TEST(ShowTextList, CloseBoxEndsAndMemoFailureStops) {
    Headless h("Click(11,7)");
    shared::ShowTextList(" T ", {"one"});
    // A click takes two reads, and the window closes without asking for more.
    EXPECT_EQ(h.frames().size(), 2u);
    const auto run = kit_test::run_child("Enter", [] {
        kit::fail_next_creation(8);
        shared::ShowTextList(" T ", {"one"});
        // The child would end with 0 if ShowTextList returned, so exit code 1 shows that the
        // failure stopped the program inside it.
        return 0;
    });
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_TRUE(run.frames[0].contains("Failed to initialize Memo Window!"));
}

}  // namespace

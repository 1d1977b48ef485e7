// Pick lists and directory lists.
#include "kit/pick_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/commands.h"
#include "kit_harness.h"

namespace {

namespace fs = std::filesystem;
using kit_test::Headless;

// Six names in a window of four rows, 5 to 8, so the list has to scroll. The constructor ignores
// what add_item returns, so a smaller max just leaves out the later names.
struct List {
    kit::PickList list;
    explicit List(int max = 10) {
        EXPECT_TRUE(list.init(10, 5, 25, 8, kit::default_window_colors(),
                              kit::kDefaultWindowOptions | kit::kWinFramed, max));
        for (const char* s : {"Apple", "Banana", "Cherry", "Date", "Elder", "Fig"}) {
            list.add_item(s);
        }
    }
};

TEST(PickList, KeysLettersAndResults) {
    struct Case {
        const char* keys;
        std::uint16_t command;
        int current;
    };
    // Items count from 1 and a page is four rows: PgDn goes from 1 to 5, a second one stops at 6,
    // and PgUp then lands on 2. Up does not wrap at the first item. A letter moves without ending
    // the run, while the click on row 7 accepts the third item at once.
    const Case cases[] = {
        {"Down Down Enter", 3, 3},
        {"End Enter", 3, 6},
        {"End Up Enter", 3, 5},
        {"PgDn Enter", 3, 5},
        {"PgDn PgDn PgUp Enter", 3, 2},
        {"\"e\" Enter", 3, 5},
        {"\"d\" Esc", 4, 4},
        {"Ctrl+Enter", 5, 1},
        {"Up Up Enter", 3, 1},
        {"Click(12,7)", 3, 3},
    };
    for (const Case& c : cases) {
        Headless h(c.keys);
        List l;
        EXPECT_EQ(l.list.run(), c.command) << c.keys;
        EXPECT_EQ(l.list.current(), c.current) << c.keys;
    }
}

TEST(PickList, ScrollsToKeepTheCurrentItemShownAndCallsTheMoveProcedure) {
    Headless h("End Enter");
    List l;
    int moves = 0;
    // End jumps from item 1 to 6 in one move, so one call is expected, not one per item passed.
    l.list.set_move_proc([&](kit::PickList&) { ++moves; });
    l.list.run();
    EXPECT_EQ(moves, 1);
    const auto frames = h.frames();
    // One screen is logged per key wait, so frames[1] shows the effect of End. With item 6 on row
    // 8, row 5 holds item 3.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].span(10, 8, 4), " Fig");  // last row shows the last item
    EXPECT_EQ(frames[1].span(10, 5, 6), " Cherr");
}

TEST(PickList, HoldsNoMoreThanItsMaximum) {
    List l(3);
    EXPECT_EQ(l.list.item_count(), 3);
    EXPECT_FALSE(l.list.add_item("more"));
    // With no items, current is 0, Down is not handled and item(1) gives an empty string.
    kit::PickList empty;
    ASSERT_TRUE(empty.init(10, 5, 25, 8, kit::default_window_colors(), 0, 5));
    EXPECT_EQ(empty.current(), 0);
    EXPECT_FALSE(empty.handle_key(platform::keys::kDown, kit::kCmdDown));
    EXPECT_EQ(empty.item(1), "");
}

// Builds host directories that stand for drives C and D. The process id in the root's name keeps
// parallel runs apart.
class DirectoryListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::path(test_support::temp_dir()) / ("kit_dirlist_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "c" / "Work" / "beta");
        fs::create_directories(m_root / "c" / "Work" / "Alpha");
        fs::create_directories(m_root / "d");
        for (const char* n : {"b.txt", "A.TXT", "c.dat", "noext"}) {
            std::ofstream(m_root / "c" / "Work" / n) << "x";
        }
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string drives() const {
        return "C=" + (m_root / "c").string() + ";D=" + (m_root / "d").string();
    }
    fs::path m_root;
};

TEST_F(DirectoryListTest, FilesByMaskAndDirectoriesWithDrives) {
    Headless h("", drives());
    kit::DirectoryList files, dirs;
    ASSERT_TRUE(files.init(10, 5, 25, 12, kit::default_window_colors(), 0, 100, false, false));
    ASSERT_TRUE(dirs.init(30, 5, 45, 12, kit::default_window_colors(), 0, 100, true, true));
    // WORK finds the host directory "Work" whatever its case, and *.TXT matches both "A.TXT" and
    // "b.txt"; the items keep the case of the host names.
    EXPECT_EQ(files.read("C:\\WORK\\*.TXT", 0x20), 0);
    ASSERT_EQ(files.item_count(), 2);
    EXPECT_EQ(files.item(1), "A.TXT");
    EXPECT_EQ(files.item(2), "b.txt");
    EXPECT_EQ(files.path(), "C:\\WORK\\*.TXT");  // the path as given, made full
    EXPECT_EQ(files.read("C:\\WORK\\*.*", 0x20), 0);
    EXPECT_EQ(files.item_count(), 4);  // a name without a dot too, no directories

    // The mask does not filter directories: "..", two directories and two drives make five
    // entries.
    EXPECT_EQ(dirs.read("C:\\WORK\\*.TXT", 0x10), 0);
    ASSERT_EQ(dirs.item_count(), 5);
    EXPECT_EQ(dirs.item_display(1), "..\\");
    EXPECT_EQ(dirs.item_display(2), "Alpha\\");
    EXPECT_EQ(dirs.item_display(3), "beta\\");
    EXPECT_EQ(dirs.item_display(4), "[-C-]");
    EXPECT_EQ(dirs.entry_name(5), "D");
    EXPECT_TRUE(dirs.is_drive(5));

    // Enter on a directory makes it the list's directory, the mask kept.
    dirs.set_current(3);
    dirs.select();
    EXPECT_EQ(dirs.path(), "C:\\WORK\\beta\\*.TXT");
    dirs.set_current(1);
    dirs.select();
    EXPECT_EQ(dirs.path(), "C:\\WORK\\*.TXT");
    // Position 5 is drive D again because the step through ".." brought back the five entries of
    // WORK.
    dirs.set_current(5);
    dirs.select();
    EXPECT_EQ(dirs.path(), "D:\\*.TXT");
    EXPECT_EQ(dirs.item_display(1), "[-C-]");  // no ".." at a root

    EXPECT_NE(files.read("C:\\MISSING\\*.*", 0x20), 0);
}

}  // namespace

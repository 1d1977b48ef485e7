// Nothing is ever changed through a link that another user puts in place of
// a name between the moment it is looked at and the moment it is acted on.
//
// The race harness: in a folder every user can write, an unprivileged
// process (uid and gid 65534) swaps two names back and forth with
// renameat2(RENAME_EXCHANGE), a plain file and a link to a victim outside
// (or, for the extraction, a folder and a link to a victim folder), for as
// long as root runs the operation under test, a bounded number of rounds.
// The victim's mode, extended attributes and bytes (or the victim folder's
// emptiness) must never change. Run as anybody but root, the swapping user
// could not be made, and these cases are skipped with that reason.
//
// Beside it: a link planted before the operation is refused as it always
// was, and a folder moved away and replaced by a link to its new place is
// never written through, whatever the mapper kept of it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "name_swapper.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/held_files.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 100;
constexpr const char* kAttrKey = "user.dos.attrib";
using test_support::Exchanger;

using Victim = test_support::FileState;

class LinkRaces : public tuvk_test::TempDrives {
  protected:
    void SetUp() override {
        TempDrives::SetUp();
        // The folder that other users may write, and the victim outside it.
        fs::create_directories(host('C', "HOME"));
        fs::create_directories(host('D', "VICTIM/FOLDER"));
        chmod(m_base.c_str(), 0755);
        chmod(host('C').c_str(), 0755);
        chmod(host('C', "HOME").c_str(), 0777);
        m_victim = host('D', "VICTIM/precious");
        write_host(m_victim, "precious bytes");
        const char hidden = platform::kAttrHidden;
        m_has_xattr = setxattr(m_victim.c_str(), kAttrKey, &hidden, 1, 0) == 0;
        chmod(m_victim.c_str(), 0444);
        m_before = victim();
        ASSERT_EQ(platform::change_directory("C:\\HOME"), platform::kDosOk);
    }

    Victim victim() const { return test_support::file_state(m_victim); }
    void expect_victim_unchanged(const std::string& what, int round) const {
        const Victim now = victim();
        EXPECT_EQ(now.mode, m_before.mode) << what << ", round " << round;
        EXPECT_EQ(now.mtime, m_before.mtime) << what << ", round " << round;
        EXPECT_EQ(now.attr, m_before.attr) << what << ", round " << round;
        EXPECT_EQ(now.bytes, m_before.bytes) << what << ", round " << round;
    }
    bool victim_folder_empty() const { return fs::is_empty(host('D', "VICTIM/FOLDER")); }

    // A plain file in HOME of the mode given, with the hidden bit.
    void plain_file(const std::string& name, mode_t mode, const std::string& bytes = "signal") {
        const std::string path = host('C', "HOME/" + name);
        fs::remove(path);
        write_host(path, bytes);
        const char hidden = platform::kAttrHidden;
        setxattr(path.c_str(), kAttrKey, &hidden, 1, 0);
        chmod(path.c_str(), mode);
    }
    void link_to(const std::string& name, const std::string& target) {
        const std::string path = host('C', "HOME/" + name);
        fs::remove(path);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    // Runs each round: makes the names, swaps them in another user's process
    // while act runs, then checks the victim. Skips where no other user can
    // be made.
    template <typename Make, typename Act>
    void race(const std::string& what, const std::string& a, const std::string& b, Make make,
              Act act) {
        if (geteuid() != 0) GTEST_SKIP() << test_support::kNeedsRoot;
        long swaps = 0;
        for (int round = 0; round < kRounds; ++round) {
            make();
            Exchanger exchanger(host('C', "HOME"), a, b);
            if (!exchanger.started()) {
                GTEST_SKIP() << "uid 65534 cannot reach " << host('C', "HOME")
                             << " (a folder above it is closed to other users)";
            }
            act();
            swaps += exchanger.stop();
            expect_victim_unchanged(what, round);
            if (HasFailure()) return;
        }
        EXPECT_GT(swaps, 0) << "the names were never swapped: the race proved nothing";
    }

    std::string m_victim;
    bool m_has_xattr = false;
    Victim m_before;
};

TEST_F(LinkRaces, TheCleanUpNeverChangesTheFileALinkSwappedInLeadsTo) {
    // The clean-up clears each signal file's attributes, then deletes it.
    race(
        "clean-up", "EVIL.U01", "SWAP",
        [&] {
            plain_file("EVIL.U01", 06555);
            link_to("SWAP", m_victim);
        },
        [&] {
            // Each call's answer depends on the race; what counts is that
            // the victim is never changed.
            for (int n = 0; n < 4; ++n) {
                (void)platform::set_attributes("C:\\HOME\\EVIL.U01", 0);
                (void)platform::set_attributes("C:\\HOME\\EVIL.U01",
                                               platform::kAttrReadOnly | platform::kAttrHidden);
            }
            (void)platform::set_attributes("C:\\HOME\\EVIL.U01", 0);
            (void)platform::delete_file("C:\\HOME\\EVIL.U01");
        });
}

// The other calls that change an entry named by a path: each acts on the
// entry it looked at, never on what the name leads to by then.
TEST_F(LinkRaces, NoChangeOfAnEntryReachesTheFileALinkSwappedInLeadsTo) {
    const struct {
        const char* what;
        mode_t mode;
        void (*act)();  // its answer depends on the race: only the victim counts
    } cases[] = {
        {"execute bits copied", 0644,
         [] { (void)platform::copy_execute_bits("C:\\HOME\\PROGRAM", "C:\\HOME\\EVIL.EXE"); }},
        {"execute bits given", 0644,
         [] { (void)platform::give_program_execute_bits("C:\\HOME\\EVIL.EXE"); }},
        {"date set", 0644,
         [] { (void)platform::set_file_date_time("C:\\HOME\\EVIL.EXE", 0x2A21, 0x6000); }},
        {"mode carried over by a replace", 0444,
         [] {
             // The old file's mode goes to the new one before it takes the name.
             (void)platform::replace_file("C:\\HOME\\EVIL.EXE", "C:\\HOME\\PROGRAM");
         }},
    };
    for (const auto& c : cases) {
        race(
            c.what, "EVIL.EXE", "SWAP",
            [&] {
                fs::remove(host('C', "HOME/PROGRAM"));
                write_host(host('C', "HOME/PROGRAM"), "#!/bin/sh\n");
                chmod(host('C', "HOME/PROGRAM").c_str(), 06755);
                plain_file("EVIL.EXE", c.mode, "#!/bin/sh\n");
                link_to("SWAP", m_victim);
            },
            [&] {
                for (int n = 0; n < 4; ++n) c.act();
            });
        if (HasFailure() || IsSkipped()) return;
    }
}

TEST_F(LinkRaces, TheSignalFileSweepNeverChangesTheFileALinkSwappedInLeadsTo) {
    race(
        "signal-file sweep", "GAME.U01", "SWAP",
        [&] {
            plain_file("GAME.U01", 0444);
            link_to("SWAP", m_victim);
        },
        [&] {
            platform::is_abandoned_file("C:\\HOME\\GAME.U01");
            platform::remove_abandoned_file("C:\\HOME\\GAME.U01");
        });
    EXPECT_TRUE(fs::exists(m_victim));
}

TEST_F(LinkRaces, TheWorkFileSweepNeverChangesTheFileALinkSwappedInLeadsTo) {
    race(
        "work-file sweep", "0000ABCD.SWF", "SWAP",
        [&] {
            fs::remove(host('C', "HOME/0000ABCD.SWF"));
            platform::DosFile file;
            // Made and closed: marked as a work file and held by nobody.
            ASSERT_EQ(platform::create_new_file("C:\\HOME\\0000ABCD.SWF", file), 0);
            ASSERT_EQ(file.write("swap", 4), 0);
            ASSERT_EQ(file.close(), 0);
            link_to("SWAP", m_victim);
        },
        [&] {
            platform::remove_abandoned_work_files("C:\\HOME\\", "SWF");
            platform::remove_abandoned_work_files("C:\\HOME", "swf");
        });
    EXPECT_TRUE(fs::exists(m_victim));
}

TEST_F(LinkRaces, AnExtractionNeverWritesThroughAFolderSwappedForALink) {
    // The extraction makes each file with create-new below the current
    // directory; the folder it writes into is swapped with a link that
    // leads to a victim folder outside.
    int made = 0;
    race(
        "extraction", "TREE", "SWAP",
        [&] {
            fs::remove_all(host('C', "HOME/TREE"));
            fs::remove_all(host('C', "HOME/SWAP"));
            fs::create_directories(host('C', "HOME/TREE/SUB"));
            chmod(host('C', "HOME/TREE").c_str(), 0777);
            link_to("SWAP", host('D', "VICTIM/FOLDER"));
        },
        [&] {
            for (int n = 0; n < 40; ++n) {
                for (const char* name : {"TREE\\F", "TREE\\SUB\\F"}) {
                    platform::DosFile file;
                    const std::string path = std::string(name) + std::to_string(n);
                    if (platform::create_new_file_below(path, file) == platform::kDosOk) {
                        (void)file.write("entry", 5);  // where it lands is what counts
                        ++made;
                    }
                }
            }
            EXPECT_TRUE(victim_folder_empty()) << "an entry was written through the link";
        });
    EXPECT_GT(made, 0);
}

// A link planted before the operation is refused, or removed as a name,
// as it always was: what it leads to never changes.
TEST_F(LinkRaces, ALinkPlantedBeforehandIsRefusedAsBefore) {
    link_to("EVIL.U01", m_victim);
    link_to("0000ABCD.SWF", m_victim);
    link_to("TREE", host('D', "VICTIM/FOLDER"));
    const struct {
        const char* what;
        std::int16_t expected;
        std::int16_t (*act)();
    } cases[] = {
        {"attributes cleared on the link itself", platform::kDosOk,
         [] { return platform::set_attributes("C:\\HOME\\EVIL.U01", 0); }},
        {"attributes asked of a link", platform::kDosAccessDenied,
         [] { return platform::set_attributes("C:\\HOME\\EVIL.U01", platform::kAttrReadOnly); }},
        {"a work file's name that is a link", 0,
         [] {
             return static_cast<std::int16_t>(
                 platform::remove_abandoned_work_files("C:\\HOME\\", "SWF"));
         }},
        {"a signal file's name that is a link", 0,
         [] {
             return static_cast<std::int16_t>(
                 platform::remove_abandoned_file("C:\\HOME\\EVIL.U01"));
         }},
        {"an entry below a folder that is a link", platform::kDosAccessDenied,
         [] {
             platform::DosFile file;
             return platform::create_new_file_below("TREE\\F", file);
         }},
        {"the link deleted as a name", platform::kDosOk,
         [] { return platform::delete_file("C:\\HOME\\EVIL.U01"); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.act(), c.expected) << c.what;
        expect_victim_unchanged(c.what, 0);
    }
    EXPECT_FALSE(host_exists(host('C', "HOME/EVIL.U01")));
    EXPECT_TRUE(host_exists(host('C', "HOME/0000ABCD.SWF")));
    EXPECT_TRUE(victim_folder_empty());
}

// The mapper keeps the folders it walked to; a kept folder that was moved
// away and replaced by a link to its new place is still the same folder,
// but reached through a link now: nothing is written there.
TEST_F(LinkRaces, AKeptFolderMovedAwayAndLinkedIsNotWrittenThrough) {
    fs::create_directories(host('C', "HOME/TREE/SUB"));
    platform::DosFile file;
    ASSERT_EQ(platform::create_new_file_below("TREE\\SUB\\FIRST", file), platform::kDosOk);
    ASSERT_EQ(file.close(), platform::kDosOk);
    fs::rename(host('C', "HOME/TREE"), host('D', "VICTIM/FOLDER/MOVED"));
    ASSERT_EQ(symlink(host('D', "VICTIM/FOLDER/MOVED").c_str(), host('C', "HOME/TREE").c_str()), 0);

    EXPECT_EQ(platform::create_new_file_below("TREE\\SUB\\NEXT", file), platform::kDosAccessDenied);
    EXPECT_EQ(file.close(), platform::kDosOk);
    EXPECT_FALSE(host_exists(host('D', "VICTIM/FOLDER/MOVED/SUB/NEXT")));
    EXPECT_TRUE(platform::passes_symbolic_link("TREE\\SUB\\NEXT"));
}

// A change made to the levels of HOME/TREE/SUB between two uses of the
// folder, what making the file NEXT there must give then, and where NEXT
// must be afterwards (below the drive root; none when it is refused).
struct LevelChange {
    const char* what;
    void (*change)(const std::string& home, const std::string& victim);
    std::int16_t expected;
    const char* lands;
};

const LevelChange kLinkedLevel = {
    "a level renamed away and a link to another folder put in its place",
    [](const std::string& h, const std::string& v) {
        fs::rename(h + "/TREE", h + "/OLD");
        fs::create_directory_symlink(v, h + "/TREE");
    },
    platform::kDosAccessDenied, nullptr};
const LevelChange kExchangedWithALink = {
    "the folder itself exchanged with a link",
    [](const std::string& h, const std::string& v) {
        fs::create_directory_symlink(v + "/SUB", h + "/TREE/LINK");
        ASSERT_EQ(renameat2(AT_FDCWD, (h + "/TREE/SUB").c_str(), AT_FDCWD,
                            (h + "/TREE/LINK").c_str(), RENAME_EXCHANGE),
                  0);
    },
    platform::kDosAccessDenied, nullptr};
const LevelChange kPlainFolderInItsPlace = {
    "a level renamed away and a plain folder made in its place",
    [](const std::string& h, const std::string&) {
        fs::rename(h + "/TREE", h + "/OLD");
        fs::create_directories(h + "/TREE/SUB");
    },
    platform::kDosOk, "HOME/TREE/SUB/NEXT"};
const LevelChange kRootMadeAgain = {
    "the drive root renamed away and made again",
    [](const std::string& h, const std::string&) {
        const fs::path root = fs::path(h).parent_path();
        fs::rename(root, root.string() + ".old");
        fs::create_directories(h + "/TREE/SUB");
    },
    platform::kDosOk, "HOME/TREE/SUB/NEXT"};

// A kept folder one of whose levels changed between two uses (the drive
// root's own name included) is walked to afresh: a file made next lands
// where a fresh walk leads, or is refused when that passes a link, and
// never in the folder that was kept.
TEST_F(LinkRaces, AKeptFolderWhoseLevelChangedBetweenTwoUsesIsWalkedAgain) {
    const std::string home = host('C', "HOME");
    const LevelChange cases[] = {kLinkedLevel, kExchangedWithALink, kPlainFolderInItsPlace,
                                 kRootMadeAgain};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(host('C') + ".old");
        fs::create_directories(home);
        fs::remove_all(home + "/TREE");
        fs::remove_all(home + "/OLD");
        fs::remove_all(host('D', "VICTIM/FOLDER"));
        fs::create_directories(home + "/TREE/SUB");
        fs::create_directories(host('D', "VICTIM/FOLDER/SUB"));
        platform::DosFile file;
        // Used twice, so that the folder is kept and then taken from the keeper.
        ASSERT_EQ(platform::create_new_file_below("TREE\\SUB\\FIRST", file), platform::kDosOk);
        ASSERT_EQ(file.close(), platform::kDosOk);
        ASSERT_EQ(platform::create_new_file_below("TREE\\SUB\\SECOND", file), platform::kDosOk);
        ASSERT_EQ(file.close(), platform::kDosOk);
        c.change(home, host('D', "VICTIM/FOLDER"));
        EXPECT_EQ(platform::create_new_file_below("TREE\\SUB\\NEXT", file), c.expected);
        EXPECT_EQ(file.close(), platform::kDosOk);
        for (const char* elsewhere : {"HOME/OLD/SUB/NEXT", "HOME/TREE/LINK/NEXT"}) {
            EXPECT_FALSE(host_exists(host('C', elsewhere))) << elsewhere;
        }
        EXPECT_FALSE(host_exists(host('C') + ".old/HOME/TREE/SUB/NEXT"));
        EXPECT_TRUE(victim_folder_empty() || fs::is_empty(host('D', "VICTIM/FOLDER/SUB")));
        if (c.lands != nullptr) {
            EXPECT_TRUE(host_exists(host('C', c.lands)));
        }
    }
}

// A folder first walked to from a kept folder above it (not from the drive
// root), or walked to that way again after it was let go among more folders
// than are kept, is still seen to change when a level above that kept
// folder changes, or its own level: the file made next is refused where a
// fresh walk passes a link, and never made in the folder that was kept.
TEST_F(LinkRaces, AFolderWalkedToFromAKeptFolderSeesALevelAboveItChange) {
    const std::string home = host('C', "HOME");
    const LevelChange changes[] = {kLinkedLevel, kExchangedWithALink, kRootMadeAgain};
    for (const bool let_go : {false, true}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (let_go ? ", the folder let go" : ""));
            fs::remove_all(host('C') + ".old");
            fs::create_directories(home);
            fs::remove_all(home + "/TREE");
            fs::remove_all(home + "/OLD");
            fs::remove_all(host('D', "VICTIM/FOLDER"));
            fs::create_directories(host('D', "VICTIM/FOLDER/SUB"));
            fs::create_directories(home + "/TREE");
            platform::DosFile file;
            // TREE is kept first; SUB, made afterwards, is walked to from it.
            ASSERT_EQ(platform::create_new_file_below("TREE\\TOP", file), platform::kDosOk);
            ASSERT_EQ(file.close(), platform::kDosOk);
            fs::create_directories(home + "/TREE/SUB");
            ASSERT_EQ(platform::create_new_file_below("TREE\\SUB\\FIRST", file), platform::kDosOk);
            ASSERT_EQ(file.close(), platform::kDosOk);
            if (let_go) {
                // More folders below TREE than are kept (1,024 at most), each
                // used after SUB.
                for (int i = 0; i < 1100; ++i) {
                    const std::string name = "F" + std::to_string(i);
                    fs::create_directories(home + "/TREE/" + name);
                    ASSERT_EQ(platform::create_new_file_below("TREE\\" + name + "\\X", file),
                              platform::kDosOk);
                    ASSERT_EQ(file.close(), platform::kDosOk);
                }
            }
            ASSERT_EQ(platform::create_new_file_below("TREE\\SUB\\SECOND", file), platform::kDosOk);
            ASSERT_EQ(file.close(), platform::kDosOk);
            c.change(home, host('D', "VICTIM/FOLDER"));
            EXPECT_EQ(platform::create_new_file_below("TREE\\SUB\\NEXT", file), c.expected);
            EXPECT_EQ(file.close(), platform::kDosOk);
            for (const char* elsewhere : {"HOME/OLD/SUB/NEXT", "HOME/TREE/LINK/NEXT"}) {
                EXPECT_FALSE(host_exists(host('C', elsewhere))) << elsewhere;
            }
            EXPECT_FALSE(host_exists(host('C') + ".old/HOME/TREE/SUB/NEXT"));
            EXPECT_TRUE(fs::is_empty(host('D', "VICTIM/FOLDER/SUB")));
            if (c.lands != nullptr) {
                EXPECT_TRUE(host_exists(host('C', c.lands)));
            }
        }
    }
}

}  // namespace

// The swapping exec with the simulated memory drivers and a real temporary
// drive: where the image goes, what the child sees, how every failure ends,
// and that no swap file outlives its child.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_exec.h"
#include "memory_services.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/lifetime.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "swap_state.h"
#include "swapping_exec.h"
#include "test_helpers.h"
#include "waiting.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// The drive map turns this into c/TUVKPRO/0BADF00D.SWF below the test's root, the host path that
// swap_file_left() looks at. The two must change together.
const std::string kSwapName = "C:\\TUVKPRO\\0BADF00D.SWF";

// Gives each test its own root directory with a hard drive C: and a floppy drive A:, and steers
// the simulated machine through environment variables. A test picks its medium with memory() and
// the settings numbers, then either claims space directly with PrepareSwapSpace() and
// ReleaseSwapSpace(), or lets RunSwappedChild() go through the whole cycle. The settings, the swap
// state and the drivers are shared by the process, so SetUp and TearDown both put them back.
class SwappingExec : public ::testing::Test {
  protected:
    // The variables are set first and the reload and reset calls follow, so that the platform
    // picks up this test's values and not those of the test before.
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk-swap-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "c" / "TUVKPRO");
        fs::create_directories(m_root / "a");
        setenv(
            "TUVK_DRIVES",
            ("C=" + (m_root / "c").string() + ";A=" + (m_root / "a").string() + ",floppy").c_str(),
            1);
        setenv("TUVK_UI", "headless", 1);
        setenv("TUVK_LAUNCHER_MEMORY", "40000", 1);
        unsetenv("TUVK_PROBES");
        platform::reload_probes();
        platform::reload_screen_settings();
        platform::reset_drive_map();
        memory(nullptr, nullptr, nullptr);
        run_state().settings_numbers = SettingsNumbers{};
        // A swap to EMS or XMS turns the notices off for good, so without this a test's output
        // would depend on which tests ran earlier.
        SetSwapMessages(true);
    }
    // The order matters: the claim is released while the state still records it, the state is
    // cleared next, and only then are the drivers and their injected faults removed.
    void TearDown() override {
        // What a test left claimed (an XMS block the driver would not take
        // back, a swap file) is not handed on to the next test.
        ReleaseSwapSpace();
        SwapState& s = swap_state();
        (void)s.file.close();  // a test's swap file, dropped with the state
        s = SwapState{};
        memory(nullptr, nullptr, nullptr);
        unsetenv("TUVK_LAUNCHER_MEMORY");
        fs::remove_all(m_root);
    }
    // Sizes of the EMS and XMS drivers in KB (nullptr: absent) and the
    // injected failures; the XMS driver is looked up again as at start-up.
    static void memory(const char* ems_kb, const char* xms_kb, const char* faults) {
        // A null value removes the variable instead of leaving the last one, so each call
        // describes the whole memory setup and no fault is carried over from an earlier case.
        for (auto [name, value] : {std::pair{"TUVK_EMS", ems_kb}, std::pair{"TUVK_XMS", xms_kb},
                                   std::pair{"TUVK_FAULTS", faults}}) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        // The drivers are reset after the variables change, and the XMS lookup comes last so that
        // it meets the new driver.
        platform::reset_memory_drivers();
        InitXmsDriver();
    }
    void script(const std::string& name, const std::string& body) {
        // The text goes out through a plain stream with no execute permission set, and the tests
        // still expect the launcher to start it.
        std::ofstream(m_root / "c" / name) << "#!/bin/sh\n" << body;
    }
    bool swap_file_left() const { return fs::exists(m_root / "c" / "TUVKPRO" / "0BADF00D.SWF"); }
    std::string read(const std::string& name) const {
        return test_support::read_file(m_root / "c" / name);
    }
    // Counts pages of 16 KB, so a 1024 KB driver has 64. Both figures start at 0, which is what a
    // test reads when there is no EMS to fill them in.
    static std::uint16_t ems_free_pages() {
        std::uint16_t free = 0, total = 0;
        platform::ems::unallocated_pages(free, total);
        return free;
    }
    fs::path m_root;
};

// Walks through the choice of medium: the preferred kind of memory if it is allowed and large
// enough, then what the rules leave, and the disk at the end. No child runs here; only the claim
// is tested.
TEST_F(SwappingExec, MediumFollowsTheSettingsAndWhatExists) {
    struct Case {
        const char *ems, *xms;
        std::uint8_t use_ems, use_xms, priority_ems;
        SwapMedium medium;
    } cases[] = {
        {nullptr, nullptr, 1, 1, 1, SwapMedium::disk},
        {"1024", nullptr, 1, 0, 1, SwapMedium::ems},
        {"1024", "1024", 1, 1, 1, SwapMedium::ems},
        {"1024", "1024", 1, 1, 0, SwapMedium::xms},
        // XMS preferred but not allowed: EMS is passed over all the same.
        {"1024", "1024", 1, 0, 0, SwapMedium::disk},
        {"1024", "16", 1, 1, 0, SwapMedium::ems},  // XMS too small to be preferred
        {"16", "1024", 1, 1, 1, SwapMedium::xms},  // EMS too small: XMS takes it
        {"1024", nullptr, 0, 1, 1, SwapMedium::disk},
        {nullptr, "1024", 1, 0, 1, SwapMedium::disk},
    };
    for (const Case& c : cases) {
        memory(c.ems, c.xms, nullptr);
        SettingsNumbers& n = run_state().settings_numbers;
        n.UseEMSForExecSwap = c.use_ems;
        n.UseXMSForExecSwap = c.use_xms;
        n.SwappingPriorityEMS = c.priority_ems;
        // 100000 bytes need 7 EMS pages (6 pages hold 98304) or 98 KB of XMS. A driver of 1024 KB
        // has room for that and one of 16 KB has not, which is what the two "too small" cases rest
        // on.
        ASSERT_TRUE(PrepareSwapSpace(kSwapName, 100000))
            << (c.ems ? c.ems : "-") << " " << (c.xms ? c.xms : "-");
        EXPECT_EQ(swap_medium(), c.medium) << (c.ems ? c.ems : "-") << " " << (c.xms ? c.xms : "-");
        EXPECT_FALSE(PrepareSwapSpace(kSwapName, 100000));  // one claim at a time
        // Without the release the next case would be refused, as the second claim just was.
        ReleaseSwapSpace();
        EXPECT_EQ(swap_medium(), SwapMedium::none);
        EXPECT_FALSE(swap_file_left());
    }
}

TEST_F(SwappingExec, SizesRoundUpToWholePagesAndKilobytes) {
    memory("1024", "1024", nullptr);
    // One byte more than a page: 16385 bytes take 2 pages of 16384, which leaves 62 of the 64.
    ASSERT_TRUE(PrepareSwapSpace(kSwapName, 16385));
    EXPECT_EQ(ems_free_pages(), 64 - 2);
    ReleaseSwapSpace();
    // Both drivers are still there, so lowering the EMS priority and allowing XMS is enough to
    // move the next claim to XMS.
    run_state().settings_numbers.SwappingPriorityEMS = 0;
    run_state().settings_numbers.UseXMSForExecSwap = 1;
    ASSERT_TRUE(PrepareSwapSpace(kSwapName, 16385));
    std::uint16_t total = 0, largest = 0;
    QueryXmsFree(total, largest);
    // In XMS the same 16385 bytes round up to 17 KB, since 16 KB hold only 16384. The free space
    // is still one piece, so its largest block is 1007 KB.
    EXPECT_EQ(largest, 1024 - 17);
    ReleaseSwapSpace();
}

TEST_F(SwappingExec, DiskSwapFileIsHiddenSystemAndNeverTakesAnExistingFile) {
    ASSERT_TRUE(PrepareSwapSpace(kSwapName, 5000));
    std::uint8_t attr = 0;
    // The attributes are asked for while the claim is held, because the release deletes the file.
    // The mask lets other attribute bits be set without failing the test.
    ASSERT_EQ(platform::get_attributes(kSwapName, attr), platform::kDosOk);
    EXPECT_EQ(attr & (platform::kAttrHidden | platform::kAttrSystem),
              platform::kAttrHidden | platform::kAttrSystem);
    ReleaseSwapSpace();
    EXPECT_FALSE(swap_file_left());

    std::ofstream(m_root / "c" / "TUVKPRO" / "0BADF00D.SWF") << "someone's data";
    // With neither EMS nor XMS present the disk is the only medium, so a name already in use makes
    // the claim fail. The file's contents must come through untouched.
    EXPECT_FALSE(PrepareSwapSpace(kSwapName, 5000));
    EXPECT_EQ(read("TUVKPRO/0BADF00D.SWF"), "someone's data");
}

TEST_F(SwappingExec, NoSwapSpaceGivesMinusFiveAndStartsNothing) {
    script("MARK.COM", "echo ran > MARK.TXT\n");
    // Each name rules out the disk in a different way, and SetUp left no memory driver to use
    // instead.
    struct Case {
        const char* what;
        std::string swap_name;
    } cases[] = {
        {"no name", ""},
        {"floppy drive", "A:\\0BADF00D.SWF"},
        {"missing directory", "C:\\NOWHERE\\0BADF00D.SWF"},
        {"unmapped drive", "Q:\\0BADF00D.SWF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSwappedChild("C:\\MARK.COM", false, nullptr, c.swap_name), kNoSwapSpace)
            << c.what;
    }
    EXPECT_FALSE(fs::exists(m_root / "c" / "MARK.TXT"));
    // The floppy drive is turned down before anything is created on it, so not even a short-lived
    // file may remain there.
    EXPECT_TRUE(fs::is_empty(m_root / "a"));
}

TEST_F(SwappingExec, ChildRunsWhileTheImageIsOutOnEachMedium) {
    // The child reports the swap file's size while it runs.
    script("CHILD.COM",
           "if [ -f TUVKPRO/0BADF00D.SWF ]; then wc -c < TUVKPRO/0BADF00D.SWF > SEEN.TXT;"
           " else echo none > SEEN.TXT; fi\nexit 5\n");
    // The size is taken before the runs, because the disk case expects the file to be exactly as
    // long as the image, with nothing added to it.
    const std::uint32_t image = GetLauncherMemorySize();
    struct Case {
        const char *ems, *xms;
        std::uint8_t use_xms;
        std::string seen;
    } cases[] = {
        {nullptr, nullptr, 0, std::to_string(image) + "\n"},
        {"2048", nullptr, 0, "none\n"},
        {nullptr, "2048", 1, "none\n"},
    };
    for (const Case& c : cases) {
        memory(c.ems, c.xms, nullptr);
        run_state().settings_numbers.UseXMSForExecSwap = c.use_xms;
        // The 0 says only that the child was started and the image came back. The child's own exit
        // code, 5, is kept apart and read through last_child_return_code().
        ASSERT_EQ(RunSwappedChild("C:\\CHILD.COM", false, nullptr, kSwapName), 0);
        EXPECT_EQ(last_child_return_code(), 5);
        EXPECT_EQ(read("SEEN.TXT"), c.seen);
        EXPECT_FALSE(swap_file_left());
        EXPECT_EQ(swap_medium(), SwapMedium::none);
    }
    EXPECT_EQ(ems_free_pages(), 0);  // no EMS in the last case; the EMS case gave its pages back
}

TEST_F(SwappingExec, MessagesStopForGoodAfterAnEmsOrXmsSwap) {
    script("QUIET.COM", "exit 0\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunSwappedChild("C:\\QUIET.COM", false, nullptr, kSwapName), 0);
    // Standard error is no terminal here: each notice is a whole line, as a
    // log needs it (the terminal's written-and-erased form is checked in a
    // real terminal by the swapped-run test).
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Swapping out...\nSwapping in...\n");
    // The second run swaps to EMS and the third to disk again. The third is the real check:
    // changing the drivers does not bring the notices back, so both runs must print nothing.
    memory("2048", nullptr, nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunSwappedChild("C:\\QUIET.COM", false, nullptr, kSwapName), 0);
    memory(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunSwappedChild("C:\\QUIET.COM", false, nullptr, kSwapName), 0);  // disk again
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SwappingExec, CommandsAndStatusStages) {
    // The command processor stand-in records its arguments.
    script("SHELL.COM", "echo \"$#:$*\" > ARGS.TXT\nexit 3\n");
    setenv("COMSPEC", (m_root / "c" / "SHELL.COM").c_str(), 1);
    std::vector<int> stages;
    std::uint16_t kb = 0;
    // Records the order of the stages and keeps the value that comes with stage 1, the stage seen
    // only for the interactive processor. A command or a program reports stage 2 in its place.
    const shared::ExecStatusProc status = [&](std::uint8_t stage, std::uint16_t value) {
        stages.push_back(stage);
        if (stage == 1) kb = value;
    };
    ASSERT_EQ(RunSwappedChild("", false, status, kSwapName), 0);  // interactive processor
    // The script prints the argument count before the colon, so "0:" means that the processor was
    // started with no arguments at all.
    EXPECT_EQ(read("ARGS.TXT"), "0:\n");
    EXPECT_EQ(stages, (std::vector<int>{0, 1, 3}));
    // The image size is turned into paragraphs of 16 bytes, 241 are taken off, and 64 paragraphs
    // make a kilobyte. With 40000 bytes of launcher memory and, say, an environment block of 16
    // paragraphs, that is (2517 - 241) / 64 = 35 KB, rounded down.
    EXPECT_EQ(kb, static_cast<std::uint16_t>((GetLauncherMemorySize() / 16 - 1 - 240) / 64));

    stages.clear();
    ASSERT_EQ(RunSwappedChild("ECHO hi", true, status, kSwapName), 0);
    // The count of 2 shows that the command stays whole: "/C" is one argument and "ECHO hi" the
    // other. A program's tail is split instead, so "-d X.ZIP" below also counts as 2.
    EXPECT_EQ(read("ARGS.TXT"), "2:/C ECHO hi\n");
    EXPECT_EQ(last_child_return_code(), 3);
    EXPECT_EQ(stages, (std::vector<int>{0, 2, 3}));

    // Program and arguments split at the first blank.
    script("ARGS.COM", "echo \"$#:$*\" > ARGS.TXT\n");
    ASSERT_EQ(RunSwappedChild("C:\\ARGS.COM -d X.ZIP", false, nullptr, kSwapName), 0);
    EXPECT_EQ(read("ARGS.TXT"), "2:-d X.ZIP\n");

    // TearDown does not clear this variable, so the test removes it before the script it names is
    // gone.
    unsetenv("COMSPEC");
    stages.clear();
    EXPECT_EQ(RunSwappedChild("C:\\MISSING.EXE", false, status, kSwapName), 2);
    // Stage 3 is reported even though the program could not be started, so a status procedure can
    // count on the closing call here too.
    EXPECT_EQ(stages, (std::vector<int>{0, 2, 3}));
    EXPECT_FALSE(swap_file_left());
}

TEST_F(SwappingExec, CommandLineLongerThanATailIsRefusedNotCut) {
    script("ARGS.COM", "echo \"$*\" > ARGS.TXT\n");
    const std::string fits = "C:\\ARGS.COM " + std::string(125, 'x');  // 126 with the blank
    ASSERT_EQ(RunSwappedChild(fits, false, nullptr, kSwapName), 0);
    EXPECT_EQ(read("ARGS.TXT"), std::string(125, 'x') + "\n");
    // Clears the trace of the accepted run, so that the later check for ARGS.TXT can only be about
    // the refused ones.
    fs::remove(m_root / "c" / "ARGS.TXT");

    // The refused length is kept for the caller's message.
    EXPECT_EQ(RunSwappedChild(fits + "y", false, nullptr, kSwapName), kCommandTooLong);
    EXPECT_EQ(run_state().RefusedTailLength, 127);
    EXPECT_EQ(RunSwappedChild(std::string(130, 'z'), true, nullptr, kSwapName), kCommandTooLong);
    EXPECT_EQ(run_state().RefusedTailLength, 133);  // "/C " and the command
    EXPECT_FALSE(fs::exists(m_root / "c" / "ARGS.TXT"));
    EXPECT_FALSE(swap_file_left());
}

TEST_F(SwappingExec, KilledChildLeavesNoSwapFile) {
    script("DIE.COM", "kill -9 $$\n");
    ASSERT_EQ(RunSwappedChild("C:\\DIE.COM", false, nullptr, kSwapName), 0);
    // The high byte tells how the child ended, and 2 is expected after a kill. The call itself
    // still returned 0, because the child had started.
    EXPECT_EQ(last_child_return_code() >> 8, 2);
    EXPECT_FALSE(swap_file_left());
}

TEST_F(SwappingExec, FailedSwapOutIsAFailedStart) {
    script("MARK.COM", "echo ran > MARK.TXT\n");
    // The number after a fault's name tells which call fails, counted from 1. The image takes at
    // least three EMS pages, so "ems_map:2" fails when one page has already been stored, while
    // "xms_move:1" fails the first move.
    struct Case {
        const char *ems, *xms, *faults;
    } cases[] = {
        {"2048", nullptr, "ems_map:2"},
        {"2048", nullptr, "ems_save"},
        {nullptr, "2048", "xms_move:1"},
    };
    for (const Case& c : cases) {
        memory(c.ems, c.xms, c.faults);
        run_state().settings_numbers.UseXMSForExecSwap = 1;
        EXPECT_EQ(RunSwappedChild("C:\\MARK.COM", false, nullptr, kSwapName), 1) << c.faults;
        EXPECT_FALSE(fs::exists(m_root / "c" / "MARK.TXT")) << c.faults;
        EXPECT_EQ(swap_medium(), SwapMedium::none) << c.faults;
        // Everything claimed was given back.
        std::uint16_t total = 0, largest = 0;
        if (c.ems) {
            // 2048 KB make 128 pages of 16 KB, so all of them are free again. The XMS branch
            // likewise wants the whole 2048 KB in one block.
            EXPECT_EQ(ems_free_pages(), 128) << c.faults;
        } else {
            EXPECT_EQ(QueryXmsFree(total, largest), 0);
            EXPECT_EQ(largest, 2048);
        }
    }
}

TEST_F(SwappingExec, FailedAllocationFallsThroughToTheNextMedium) {
    // A claim that fails at the driver moves on to the next medium, unlike a failure while the
    // image is being copied, which ends the start. "ems_frame" shows that EMS without its page
    // frame is passed over as well.
    struct Case {
        const char* faults;
        SwapMedium medium;
    } cases[] = {
        {"ems_alloc", SwapMedium::xms},
        {"ems_frame", SwapMedium::xms},
        {"ems_alloc,xms_alloc", SwapMedium::disk},
    };
    for (const Case& c : cases) {
        memory("2048", "2048", c.faults);
        run_state().settings_numbers.UseXMSForExecSwap = 1;
        ASSERT_TRUE(PrepareSwapSpace(kSwapName, 100000)) << c.faults;
        EXPECT_EQ(swap_medium(), c.medium) << c.faults;
        ReleaseSwapSpace();
    }
}

TEST_F(SwappingExec, XmsBlockThatCannotBeFreedBlocksLaterSwaps) {
    memory(nullptr, "2048", "xms_free");
    run_state().settings_numbers.UseXMSForExecSwap = 1;
    script("QUIET.COM", "exit 0\n");
    ASSERT_EQ(RunSwappedChild("C:\\QUIET.COM", false, nullptr, kSwapName), 0);
    // The first run succeeds because the free fails only after the child has ended. The claim
    // stays on record as XMS, so the next run is refused with no swap space and does not turn to
    // the disk.
    EXPECT_EQ(swap_medium(), SwapMedium::xms);
    EXPECT_EQ(RunSwappedChild("C:\\QUIET.COM", false, nullptr, kSwapName), kNoSwapSpace);
    EXPECT_FALSE(swap_file_left());
}

TEST_F(SwappingExec, FailedDiskWriteIsAFailedStartAndRemovesTheFile) {
    script("MARK.COM", "echo ran > MARK.TXT\n");
    // The block runs in a process of its own, so the file size limit and the ignored signal do not
    // reach the other tests. Ignoring SIGXFSZ turns the limit into a failed write; by default the
    // signal would kill the process. The image is over 40000 bytes, so 4096 cuts the write off
    // partway.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::int16_t result = RunSwappedChild("C:\\MARK.COM", false, nullptr, kSwapName);
            std::_Exit(result == 1 && !swap_file_left() ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
    // The separate process worked on the same directory, so a mark left by a child would be seen
    // from here.
    EXPECT_FALSE(fs::exists(m_root / "c" / "MARK.TXT"));
}

TEST_F(SwappingExec, ImageThatCannotBeReadBackEndsTheLauncherAtOnce) {
    // The EMS page count of the image: the first map after them is the read-back.
    const std::uint32_t pages = (GetLauncherMemorySize() + 16383) / 16384;
    // The page count is rounded up: an image of 40400 bytes takes 3 pages, so maps 1 to 3 store it
    // and map 4 is the first of the read-back. It is worked out here because the image size
    // follows the size of the environment.
    const std::string ems_fault = "ems_map:" + std::to_string(pages + 1);
    // The disk cases damage the file in different ways. The first leaves it empty. The two with
    // conv=notrunc keep its length, so a check of the length alone would miss them; the last
    // copies bytes 8 to 15 over bytes 0 to 7. For XMS the whole image goes out in move 1, so move
    // 2 is the read-back.
    struct Case {
        const char *ems, *xms, *faults, *child;
    } cases[] = {
        {"2048", nullptr, ems_fault.c_str(), "exit 0\n"},
        {nullptr, "2048", "xms_move:2", "exit 0\n"},
        // The swap file cut short, or overwritten, while the child runs.
        {nullptr, nullptr, nullptr, ": > TUVKPRO/0BADF00D.SWF\n"},
        {nullptr, nullptr, nullptr,
         "head -c 999 /dev/zero | dd of=TUVKPRO/0BADF00D.SWF conv=notrunc 2>/dev/null\n"},
        // A part of the image moved to another place of it (its second
        // word copied over its first).
        {nullptr, nullptr, nullptr,
         "dd if=TUVKPRO/0BADF00D.SWF of=TUVKPRO/0BADF00D.SWF bs=8 skip=1 count=1 conv=notrunc "
         "2>/dev/null\n"},
    };
    for (const Case& c : cases) {
        memory(c.ems, c.xms, c.faults);
        run_state().settings_numbers.UseXMSForExecSwap = 1;
        script("CHILD.COM", c.child);
        // The launcher has to end inside the call, with code 1 and the message on standard error.
        // Each case gets its own process, so the loop goes on after it.
        EXPECT_EXIT((void)RunSwappedChild("C:\\CHILD.COM", false, nullptr, kSwapName),
                    testing::ExitedWithCode(1), "could not be read back")
            << c.child;
        EXPECT_FALSE(swap_file_left()) << c.child;
    }
}

TEST_F(SwappingExec, ExitChainGivesTheSwapSpaceBack) {
    // A launcher told to stop while its child runs still removes the swap file.
    // (The test waits out the child, which holds the death test's pipe.)
    // The stop comes once the child is known to run, however slow the swap.
    const fs::path started = m_root / "c" / "STARTED";
    // The marker is written by its host path. The sleep keeps the child running long enough for
    // the signal to arrive during the run.
    script("SLOW.COM", "touch '" + started.string() + "'\nsleep 1\n");
    EXPECT_EXIT(
        {
            InitSwapUnit();
            platform::add_exit_procedure([] {});
            std::thread([started] {
                // The main thread is held in the swapped run, so a second thread watches for the
                // marker and then signals its own process.
                test_support::wait_until([&] { return fs::exists(started); });
                kill(getpid(), SIGTERM);
            }).detach();
            // Never returns: the launcher is killed during the run.
            (void)RunSwappedChild("C:\\SLOW.COM", false, nullptr, kSwapName);
            std::_Exit(1);
        },
        testing::KilledBySignal(SIGTERM), "");
    // The process must have died of SIGTERM itself, not by an ordinary exit, and the swap file
    // must be gone all the same: the cleaning up happens between the two.
    EXPECT_FALSE(swap_file_left());
}

TEST_F(SwappingExec, DriveClasses) {
    const std::string tmp = test_support::temp_dir();
    setenv("TUVK_DRIVES",
           ("C=" + (m_root / "c").string() + ";A=" + (m_root / "a").string() +
            ",floppy;B=" + (m_root / "a").string() + ",floppy;R=" + tmp + ",ram;N=" + tmp +
            ",network;E=" + tmp + ",cdrom")
               .c_str(),
           1);
    // The map was already built in SetUp, so the new drive list counts only after this reset.
    platform::reset_drive_map();
    // A network or CD-ROM drive gets its own class, 11 or 12, only when the matching probe is
    // switched on; otherwise it falls into 10, together with unmapped letters and characters that
    // are no letters. SetUp clears the probes again for the next test.
    struct Case {
        const char* probes;
        char letter;
        std::uint8_t cls;
        bool floppy;
    } cases[] = {
        {"", 'C', 6, false},         {"", 'R', 7, false},
        {"", 'A', 3, true},          {"", 'Q', 10, false},
        {"", '3', 10, false},        {"", 'N', 10, false},
        {"netware", 'N', 11, false}, {"cdrom", 'E', 12, false},
        {"", 'E', 10, false},        {"cdrom,netware", 'N', 11, false},
    };
    for (const Case& c : cases) {
        setenv("TUVK_PROBES", c.probes, 1);
        platform::reload_probes();
        char answered = 0;
        EXPECT_EQ(ClassifyDrive(c.letter, answered), c.cls) << c.letter << " " << c.probes;
        EXPECT_EQ(IsFloppyDrive(c.letter), c.floppy) << c.letter << " " << c.probes;
    }
}

TEST_F(SwappingExec, MemoryFigures) {
    setenv("TUVK_LAUNCHER_MEMORY", "100000", 1);
    // 100000 bytes are 6250 paragraphs, to which the environment block and one more are added.
    // With an environment block of 20 paragraphs the size would be 6271 * 16 = 100336.
    EXPECT_EQ(GetLauncherMemorySize(), (6250u + platform::environment_block_paragraphs() + 1) * 16);
    EXPECT_EQ(GetEmsFreeBytes(), 0u);
    memory("1024", nullptr, nullptr);
    EXPECT_EQ(GetEmsFreeBytes(), 1024u * 1024);
    // The driver still has its 1024 KB, but a failing status call must read as no free memory.
    memory("1024", nullptr, "ems_status");
    EXPECT_EQ(GetEmsFreeBytes(), 0u);
    // No XMS on DOS 2, whatever is installed.
    setenv("TUVK_PROBES", "dos=2.11", 1);
    // The probes are reloaded before memory(), because the XMS lookup happens in there and has to
    // see the DOS version already changed.
    platform::reload_probes();
    memory(nullptr, "1024", nullptr);
    EXPECT_FALSE(IsXmsDriverPresent());
}

}  // namespace
}  // namespace runtime

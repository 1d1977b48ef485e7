// The questions before packing: the compression query and the diskette
// prompts, read off the headless screen.
#include "phase_questions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "headless_screen.h"
#include "runtime_records.h"
#include "test_helpers.h"

namespace {

using kit_test::run_child;

// The questions run in a child: any answer but Yes ends the process through
// the launcher's exit path.
class Questions : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk-status-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "PROG");
        m_drives = "C=" + m_root.string();
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Sets the program up and runs the question; the exit code is 7 when the
    // question returned (Yes).
    kit_test::ChildRun ask(const std::string& keys, std::uint8_t type, bool update,
                           void (*question)(), bool selective = false) {
        return run_child(
            keys,
            [&] {
                // The records are initialized before the fields are filled in, and inside the
                // child's function, so each ask sets its own values and no case depends on what an
                // earlier one left.
                runtime::InitializeRuntimeRecords();
                runtime::RunState& s = runtime::run_state();
                s.info.ProgramDrive = "C:";
                s.info.ProgramDirectory = "\\PROG";
                s.info.ProgramName = "GAME.EXE";
                s.info.CompressedFileDrive = "C:";
                s.info.CompressionType = type;
                s.info.UpdateOption = update ? 1 : 0;
                s.info.SelectiveExclusion = selective ? 1 : 0;
                // The path carries no extension; the question adds the one of the type, so C:\GAME
                // with kTypeArj is shown as C:\GAME.ARJ.
                s.paths.ArchivePath = "C:\\GAME";
                s.paths.CurrentDriveLetter = "C";
                s.paths.Banner = "Tuvik";
                question();
                // Reached only when the question returns. The value differs from the 0 that a No
                // answer exits with, so the exit code alone tells the two apart.
                return 7;
            },
            m_drives);
    }
    // Both archives are made whatever type is asked about, so a removal of the wrong one shows
    // too. Calling it again puts back a file that has gone.
    void put_archives() {
        for (const char* ext : {".ZIP", ".ARJ"}) {
            std::ofstream(m_root / (std::string("GAME") + ext)) << "x";
        }
    }
    bool exists(const char* name) const { return std::filesystem::exists(m_root / name); }

    std::filesystem::path m_root;
    std::string m_drives;
};

TEST_F(Questions, CompressionQueryTextNamesTheArchiveOfTheType) {
    struct Case {
        std::uint8_t type;
        const char* names;
    };
    // With kTypeNone no extension is added and nothing separates the path from the next word,
    // hence the expected "C:\GAMEif".
    const Case cases[] = {
        {runtime::kTypeArj, "C:\\GAME.ARJ if you answer"},
        {runtime::kTypeLha, "C:\\GAME.LZH if you answer"},
        {runtime::kTypeIntZip, "C:\\GAME.ZIP if you answer"},
        {runtime::kTypeNone, "C:\\GAMEif you answer"},
    };
    for (const Case& c : cases) {
        const kit_test::ChildRun run = ask("Enter", c.type, false, runtime::QueryForCompression);
        EXPECT_EQ(run.exit_code, 7);
        // front() on an empty vector is undefined, so the test stops here when the child drew
        // nothing.
        ASSERT_FALSE(run.frames.empty());
        const Frame& f = run.frames.front();
        EXPECT_TRUE(f.contains(" Query For Compression "));
        EXPECT_TRUE(f.contains("All files for the program C:\\PROG\\GAME.EXE will be"));
        EXPECT_NE(box_text(f).find(c.names), std::string::npos) << c.names;
        EXPECT_TRUE(f.contains("Do you wish to continue?"));
    }
}

// Without an unpack in this run nothing is removed, whatever the settings;
// the removal of the archive an unpack kept is checked end to end, through
// the launcher's own unpack.
TEST_F(Questions, CompressionQueryNoEndsTheRunAndKeepsArchivesNotUnpackedHere) {
    struct Case {
        std::uint8_t type;
        bool update;
        bool selective;
    };
    using namespace runtime;
    // Each of these settings must leave both files alone. For kTypeLha no .LZH exists, so that
    // case checks only that archives of other types stay.
    const Case cases[] = {
        {kTypeZip, true, false}, {kTypeIntZip, true, false}, {kTypeZip, false, false},
        {kTypeArj, true, false}, {kTypeLha, true, false},    {kTypeZip, true, true},
    };
    for (const Case& c : cases) {
        // Fresh files for each case keep a removal in one from failing the next; the two key
        // sequences within a case share them.
        put_archives();
        // Tab moves to "&No"; Esc answers No too.
        for (const char* keys : {"Tab Enter", "Esc"}) {
            const kit_test::ChildRun run =
                ask(keys, c.type, c.update, runtime::QueryForCompression, c.selective);
            EXPECT_EQ(run.exit_code, 0) << int(c.type) << keys;
            EXPECT_TRUE(exists("GAME.ZIP")) << int(c.type) << c.update << c.selective;
            EXPECT_TRUE(exists("GAME.ARJ"));
        }
    }
    // Yes in update mode returns to the caller and also keeps the archive, here the one left from
    // the last case.
    EXPECT_EQ(ask("Enter", runtime::kTypeZip, true, runtime::QueryForCompression).exit_code, 7);
    EXPECT_TRUE(exists("GAME.ZIP"));
}

TEST_F(Questions, DiskettePromptsReturnOnlyOnYes) {
    struct Case {
        void (*question)();
        const char* text;
    };
    const Case cases[] = {
        {runtime::PromptFirstDiskette, "Insert the first diskette in the archive set"},
        {runtime::PromptLastDiskette, "Insert the last diskette in the archive set"},
    };
    for (const Case& c : cases) {
        const kit_test::ChildRun yes = ask("Enter", runtime::kTypeZip, false, c.question);
        EXPECT_EQ(yes.exit_code, 7);
        ASSERT_FALSE(yes.frames.empty());
        EXPECT_TRUE(yes.frames.front().contains(" Insert Floppy Diskette "));
        EXPECT_TRUE(yes.frames.front().contains(c.text));
        // Both ways of saying No must end the process with 0; a prompt that returned would give 7.
        for (const char* keys : {"Tab Enter", "Esc"}) {
            EXPECT_EQ(ask(keys, runtime::kTypeZip, false, c.question).exit_code, 0) << keys;
        }
    }
}

}  // namespace

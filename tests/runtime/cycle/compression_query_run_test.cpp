// The compression query through the real TUVKPRO in update mode: No ends the
// run without packing and removes the archive the unpack kept, but only when
// this run unpacked it whole; after an unpack warning the user let go on, the
// archive may hold files the tree lacks, and it stays.

#include "launcher_harness.h"

namespace launcher_test {
namespace {

// A ZIP program in update mode with the query; PKUNZIP's stand-in answers
// its listings with 0 and its unpack ("-d") with `unpack_code`, recording
// each run.
void zip_program(ScratchDrive& d, int unpack_code) {
    d.program();
    write_file(d.program_dir() / "DEMO.ZIP", "an archive the stand-in never reads");
    d.script(d.home() / "PKUNZIP.EXE", "echo \"PKUNZIP $1\" >> " + d.log_path().string() +
                                           "\ncase \"$1\" in -d) exit " +
                                           std::to_string(unpack_code) + ";; esac\nexit 0");
    d.information({"CompressionType=ZIP", "UpdateOption=YES", "QueryOption=YES"});
}

TEST(CompressionQuery, NoRemovesTheKeptArchiveOnlyAfterAWholeUnpack) {
    {
        ScratchDrive d;
        zip_program(d, 0);
        const RunResult r = d.run({"demo"}, {}, "Tab Enter");
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_TRUE(shows(r, "will be compressed to the file")) << screen_words(r.screen);
        EXPECT_NE(r.log.find("PKUNZIP -d"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("PROGRAM "), std::string::npos) << r.log;
        EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.ZIP"));
        EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE"));
    }
    {
        // PKUNZIP's code 11, accepted: the program runs, the archive stays.
        ScratchDrive d;
        zip_program(d, 11);
        const RunResult r = d.run({"demo"}, {}, "Enter Tab Enter");
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_TRUE(shows(r, "PKUNZIP.EXE has reported an error #1 or an error #11."))
            << screen_words(r.screen);
        EXPECT_TRUE(shows(r, "will be compressed to the file"));
        EXPECT_NE(r.log.find("PROGRAM "), std::string::npos) << r.log;
        EXPECT_EQ(read_file(d.program_dir() / "DEMO.ZIP"), "an archive the stand-in never reads");
    }
}

TEST(CompressionQuery, InternalZipYesPacksAndNoAfterTheUnpackRemovesTheKeptArchive) {
    ScratchDrive d;
    d.program();
    write_file(d.program_dir() / "SAVE.DAT", std::string(5000, 's'));
    d.information({"CompressionType=INTZIP", "UpdateOption=YES", "QueryOption=YES"});
    // No archive yet: the program runs from its tree, Yes packs it.
    RunResult r = d.run({"demo"}, {}, "Enter");
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    ASSERT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_FALSE(fs::exists(d.program_dir() / "SAVE.DAT"));
    // Unpacked (update mode keeps the archive), run, then No: the tree stays
    // whole and unpacked, and the stale archive goes.
    r = d.run({"demo"}, {}, "Tab Enter");
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_NE(r.log.find("PROGRAM "), std::string::npos);
    EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_EQ(read_file(d.program_dir() / "SAVE.DAT"), std::string(5000, 's'));
}

}  // namespace
}  // namespace launcher_test

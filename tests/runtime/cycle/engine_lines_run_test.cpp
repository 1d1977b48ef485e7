// What a headless internal-ZIP cycle writes, as a script or a log sees it:
// the program's standard output holds only what the program wrote; the
// engine's lines are on standard error, each whole (no backspace or carriage
// return), naming the archive by its own name (never the temporary one it is
// built under) and entries by their whole name with "/"; a question no key
// script answered is logged with the answer taken.

#include "launcher_harness.h"

namespace launcher_test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(EngineLines, WholeLinesOnStandardErrorAndTheArchivesOwnName) {
    ScratchDrive d;
    d.information({"CompressionType=INTZIP"});
    d.script(d.program_dir() / "DEMO.EXE", "echo program output");
    write_file(d.program_dir() / "data" / "x.txt", "x\n");

    // The first run packs the tree it found: the archive is new.
    RunResult r = d.run({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.output, "program output\n");
    EXPECT_EQ(count_of(r.errors, "Updating C:\\GAMES\\DEMO\\DEMO.ZIP\n"), 1u) << r.errors;
    EXPECT_EQ(r.errors.find(".!!!"), std::string::npos) << r.errors;
    bool added = false;  // the line as it finally stands, with its result
    for (const std::string& line : lines_of(r.errors)) {
        EXPECT_EQ(line.find_first_of("\b\r"), std::string::npos) << line;
        added = added || (line.rfind("  Adding: x.txt  ", 0) == 0 && line.size() > 7 &&
                          line.compare(line.size() - 7, 7, "), done") == 0);
    }
    EXPECT_TRUE(added) << r.errors;

    // The second unpacks it (every entry by its whole name) and packs again.
    r = d.run({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.output, "program output\n");
    EXPECT_NE(r.errors.find("Searching C:\\GAMES\\DEMO\\DEMO.ZIP\n"), std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find(" Extracting: data/x.txt\n"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("data\\x.txt"), std::string::npos) << r.errors;
    EXPECT_EQ(count_of(r.errors, "Updating C:\\GAMES\\DEMO\\DEMO.ZIP\n"), 1u) << r.errors;
    for (const std::string& line : lines_of(r.errors)) {
        EXPECT_EQ(line.find_first_of("\b\r"), std::string::npos) << line;
    }
}

// Update mode: a file the program changed but left with its entry's time
// and size is found changed by its CRC-32 and freshened, and its line names
// it as the engine's own freshen lines do.
TEST(EngineLines, AFileFreshenedOnItsContentsKeepsItsName) {
    ScratchDrive d;
    d.information({"CompressionType=INTZIP", "UpdateOption=YES"});
    d.script(d.program_dir() / "DEMO.EXE",
             "if [ -e data/x.txt ]; then n=twice; else n=first; fi\n"
             "printf 'run %s\\n' $n > data/x.txt\ntouch -d '2001-01-01 12:00:00' data/x.txt");
    write_file(d.program_dir() / "data" / "keep.txt", "keep\n");
    ASSERT_EQ(d.run({"demo"}).exit_code, 0);  // packs a new archive
    const RunResult r = d.run({"demo"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    bool named = false;
    for (const std::string& line : lines_of(r.errors)) {
        // No line that lost its start: the method word or the result alone.
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        for (const char* bare : {"storing", "deflating", "("}) {
            EXPECT_NE(line.compare(start, std::string(bare).size(), bare), 0) << line;
        }
        named = named || (line.rfind("Updating: x.txt         ", 0) == 0 &&
                          line.compare(line.size() - 7, 7, "), done") == 0);
    }
    EXPECT_TRUE(named) << r.errors;
    const std::string archive = (d.program_dir() / "DEMO.ZIP").string();
    EXPECT_EQ(test_support::shell_exit_code("unzip -p '" + archive +
                                            "' data/x.txt | grep -qx 'run twice'"),
              0);
}

// Without a key script the compression query takes Esc, which packs
// nothing: the log says so, after the question itself.
TEST(EngineLines, AQuestionNoScriptAnsweredIsLoggedWithTheAnswer) {
    ScratchDrive d;
    d.information({"CompressionType=INTZIP", "QueryOption=YES"});
    d.program();
    const RunResult r = d.run({"demo"}, {{"TUVK_KEYS", ""}});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    const std::size_t question = r.errors.find("Query For Compression: All files for the program");
    const std::size_t answer = r.errors.find(
        "Query For Compression: answered Esc (no key script: TUVK_KEYS is not set)\n");
    EXPECT_NE(question, std::string::npos) << r.errors;
    EXPECT_NE(answer, std::string::npos) << r.errors;
    EXPECT_LT(question, answer);
    EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.ZIP"));
    EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.EXE"));
}

}  // namespace
}  // namespace launcher_test

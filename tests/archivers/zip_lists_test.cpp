// PKZIP's and PKUNZIP's list files and selective runs: the old list (the
// archive's entries) and the new list (what packing would store) agree on an
// unchanged tree; the deleted entries leave the archive by their exact names;
// an update adds new and changed files; "@" and "-x@" lists choose what is
// unpacked, listed and named.

#include <sstream>

#include "adapter_harness.h"
#include "listing_estimate.h"

namespace adapter_test {
namespace {

// The archive as DOS spells it, for the adapter's command lines. The host's tools reach the same
// file as program_dir() / "DEMO.ZIP".
const std::string kZip = "C:\\GAMES\\DEMO\\DEMO.ZIP";

// Splits at LF, which leaves the CR at the end of each line; it is checked there and then taken
// off, so callers compare bare names. A line without CR fails the test but is kept, so the
// comparison that follows still shows its text. An empty file gives an empty vector.
std::vector<std::string> dos_lines(const fs::path& path) {
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "not a CR LF line: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Asks the host's unzip for the bare entry names, one to a line, so the adapter's work is judged
// by another program. Directory entries end in "/" there.
std::string entries_of(const fs::path& archive) {
    return run_in(archive.parent_path(), {"unzip", "-Z1", archive.string()}).out;
}

class ZipLists : public AdapterDrive {
  protected:
    void SetUp() override {
        AdapterDrive::SetUp();
        // GTEST_SKIP returns from SetUp at once: without the host's tools the directory below is
        // not made and no test body runs.
        if (!have("zip") || !have("unzip"))
            GTEST_SKIP() << "Info-ZIP zip and unzip are not installed";
        fs::create_directories(c() / "TUVKPRO");
    }
    fs::path home() const { return c() / "TUVKPRO"; }
    // Ends each line in CR LF, the form dos_lines demands of the lists the adapter writes.
    void write_list(const char* name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        write_file(home() / name, text);
    }
};

TEST_F(ZipLists, UpdateListsAgreeAndDeletedEntriesLeaveByTheirExactNames) {
    make_tree();
    // Read as a pattern, [1] is a set holding only "1", so ODD[1].TXT would match ODD1.TXT and not
    // itself. The pair shows whether a deletion takes names literally.
    write_file(program_dir() / "ODD[1].TXT", "bracketed");
    write_file(program_dir() / "ODD1.TXT", "a pattern would take me");
    ASSERT_EQ(adapter("PKZIP.EXE", {"-rp", kZip, "*.*"}).code, 0);  // packed, nothing moved

    ASSERT_EQ(adapter("PKUNZIP.EXE", {kZip, "-@C:\\TUVKPRO\\DEMO.OFL"}).code, 0);
    ASSERT_EQ(adapter("PKZIP.EXE", {kZip, "-@C:\\TUVKPRO\\DEMO.NFL", "-rp", "*.*"}).code, 0);
    const auto old_list = dos_lines(home() / "DEMO.OFL");
    EXPECT_EQ(old_list, dos_lines(home() / "DEMO.NFL"));
    EXPECT_NE(std::find(old_list.begin(), old_list.end(), "DATA/SAVE/"), old_list.end());
    EXPECT_NE(std::find(old_list.begin(), old_list.end(), "DATA/SAVE/SLOT1.SAV"), old_list.end());

    // The program deletes two files, changes one and adds one.
    fs::remove(program_dir() / "ODD[1].TXT");
    fs::remove(program_dir() / "DATA" / "SAVE" / "SLOT1.SAV");
    write_file(program_dir() / "README.TXT", "rewritten by the program");
    // Later than the packing by more than the two seconds a ZIP date tells apart.
    fs::last_write_time(
        program_dir() / "README.TXT",
        fs::last_write_time(program_dir() / "README.TXT") + std::chrono::minutes(1));
    write_file(program_dir() / "NEW.TXT", "new");
    ASSERT_EQ(adapter("PKZIP.EXE", {kZip, "-@C:\\TUVKPRO\\DEMO.NFL", "-rp", "*.*"}).code, 0);
    const auto new_list = dos_lines(home() / "DEMO.NFL");
    std::vector<std::string> deleted;
    // Old list minus new list, in the old list's order. README.TXT was only rewritten and stands
    // in both, and NEW.TXT is only in the new one, so neither counts as deleted.
    for (const std::string& l : old_list) {
        if (std::find(new_list.begin(), new_list.end(), l) == new_list.end()) deleted.push_back(l);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"DATA/SAVE/SLOT1.SAV", "ODD[1].TXT"}));
    write_list("DEMO.DFL", deleted);
    ASSERT_EQ(adapter("PKZIP.EXE", {kZip, "-d", "@C:\\TUVKPRO\\DEMO.DFL"}).code, 0);
    std::string entries = entries_of(program_dir() / "DEMO.ZIP");
    EXPECT_EQ(entries.find("ODD[1].TXT"), std::string::npos);
    EXPECT_EQ(entries.find("SLOT1.SAV"), std::string::npos);
    EXPECT_NE(entries.find("ODD1.TXT"), std::string::npos);
    // The line end right after the slash matches the directory's own entry, not a file below it:
    // the directory stays in the archive although its last file has left.
    EXPECT_NE(entries.find("DATA/SAVE/\n"), std::string::npos);

    // The update packs the new and the changed file and moves the tree.
    ASSERT_EQ(adapter("PKZIP.EXE", {"-m", "-rp", "-u", kZip, "*.*"}).code, 0);
    // After the move the archive itself is the one thing left in the program directory.
    EXPECT_EQ(tree_of(program_dir()).size(), 1u);
    entries = entries_of(program_dir() / "DEMO.ZIP");
    EXPECT_NE(entries.find("NEW.TXT"), std::string::npos);
    // The name alone would not tell the old README.TXT from the new one, so its contents are read
    // back.
    EXPECT_EQ(run_in(program_dir(), {"unzip", "-p", "DEMO.ZIP", "README.TXT"}).out,
              "rewritten by the program");
    EXPECT_EQ(run_in(program_dir(), {"unzip", "-tqq", "DEMO.ZIP"}).code, 0);
}

TEST_F(ZipLists, SelectiveListsChooseWhatIsUnpackedListedAndNamed) {
    make_tree();
    ASSERT_EQ(adapter("PKZIP.EXE", {"-m", "-rp", kZip, "*.*"}).code, 0);
    write_list("SEL.SXF", {"DATA\\SAVE\\*.*", "README.TXT", "*.EXE"});
    // Takes back what "*.EXE" in SEL.SXF chose, so both lists together leave SLOT1.SAV and
    // README.TXT.
    write_list("SEL.SCF", {"GAME.EXE"});
    write_list("NONE.SXF", {"NOTHING.*"});
    const std::string take = "@C:\\TUVKPRO\\SEL.SXF", leave = "-x@C:\\TUVKPRO\\SEL.SCF";

    ASSERT_EQ(adapter("PKUNZIP.EXE", {kZip, "-@C:\\TUVKPRO\\SEL.DIR", take, leave}).code, 0);
    EXPECT_EQ(dos_lines(home() / "SEL.DIR"),
              (std::vector<std::string>{"DATA/SAVE/SLOT1.SAV", "README.TXT"}));

    const Outcome listing = adapter("PKUNZIP.EXE", {"-vb", kZip, take, leave});
    ASSERT_EQ(listing.code, 0);
    std::vector<std::string> lines;
    std::istringstream in(listing.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::int32_t total = 0;
    // The listing has to be readable by the program's own estimate too: it finds the total size in
    // these lines, 8 + 12290 = 12298 bytes.
    ASSERT_TRUE(runtime::estimate_from_totals(lines, 0, total));
    EXPECT_EQ(total, 8 + 12290);  // SLOT1.SAV and README.TXT

    // The tree was moved into the archive above, so once DEMO.ZIP is set aside, whatever tree_of
    // finds was unpacked by this run.
    ASSERT_EQ(adapter("PKUNZIP.EXE", {"-d", "-en", kZip, take, leave}).code, 0);
    auto unpacked = tree_of(program_dir());
    unpacked.erase("DEMO.ZIP");
    std::vector<std::string> names;
    for (const auto& [name, sized] : unpacked) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"DATA/SAVE/SLOT1.SAV", "README.TXT"}));

    // A list that matches no entry is an error, with the exit code unzip gives when no file
    // matched.
    EXPECT_EQ(adapter("PKUNZIP.EXE", {"-d", kZip, "@C:\\TUVKPRO\\NONE.SXF"}).code, 11);
}

}  // namespace
}  // namespace adapter_test

// The archiver adapters against the real tools: each format packs the sample
// tree with a move (every file goes, hidden and system ones too), the archive
// passes the format's own testers, the listing reads back through the
// launcher's listing reader, and the unpack gives the same tree; then their
// exit codes, files in the way, and archives whose names climb out.

#include <zlib.h>

#include <sstream>

#include "adapter_harness.h"
#include "listing_estimate.h"

namespace adapter_test {
namespace {

// One archiver with the words for each job. The unpack program also does the listing and the test,
// so list and test are run with program_unpack. The words are passed as separate arguments without
// a shell, so a pattern such as *.* reaches the adapter unexpanded.
struct Format {
    const char* program_pack;
    std::vector<std::string> pack;
    const char* program_unpack;
    std::vector<std::string> unpack, list, test;
    const char* archive;               // in the program directory
    std::vector<std::string> outside;  // testers: the tool, then its words before the archive
    const char* tool;                  // needed to run at all
};

// Full DOS paths, found through the C: mapping that the fixture puts in TUVK_DRIVES and the
// adapters inherit.
const std::string kZip = "C:\\GAMES\\DEMO\\DEMO.ZIP";
const std::string kArj = "C:\\GAMES\\DEMO\\DEMO.ARJ";
const std::string kLha = "C:\\GAMES\\DEMO\\DEMO.LZH";

// The order is part of the contract: tests below pick all[0], all[1] and all[2] as ZIP, ARJ and
// LZH to pair them with their exit codes. Add a new format at the end.
std::vector<Format> formats() {
    return {
        {"PKZIP.EXE",
         {"-m", "-rp", "-ex", kZip, "*.*"},
         "PKUNZIP.EXE",
         {"-d", "-en", kZip},
         {"-vb", kZip},
         {"-t", kZip},
         "DEMO.ZIP",
         {"unzip -tqq", "7zz t"},
         "zip"},
        {"ARJ.EXE",
         {"m", "-r", "-jf", "-js", "-jt", kArj, "*.*"},
         "ARJ.EXE",
         {"x", "-r", "-jf", "-jyC", kArj},
         {"l", kArj},
         {"t", kArj},
         "DEMO.ARJ",
         {"arj t"},
         "arj"},
        {"LHA.EXE",
         {"m", "/r2x1z2", kLha, "*.*"},
         "LHA.EXE",
         {"x", kLha},
         {"l", kLha},
         {"t", kLha},
         "DEMO.LZH",
         {"lhasa t"},
         "jlha"},
    };
}

// Splits at line feeds only, so a carriage return would stay at the end of its line. A last line
// without a line feed still counts, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

class Adapters : public AdapterDrive {};

TEST_F(Adapters, EachFormatMovesTheTreeIntoATestedArchiveAndBack) {
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.archive);
        if (!have(f.tool)) {
            GTEST_SKIP() << f.tool << " is not installed";
        }
        // Clears away the archive of the format before, which would otherwise be packed along with
        // the tree and upset the counts.
        fs::remove_all(program_dir());
        make_tree();
        const auto original = tree_of(program_dir());
        std::int64_t total = 0;
        // The values of tree_of read "size:hash", and stoll stops at the colon, so "50000:123"
        // adds 50000.
        for (const auto& [name, sized] : original) total += std::stoll(sized);

        ASSERT_EQ(adapter(f.program_pack, f.pack).code, 0);
        // Every packed file is gone, the hidden and system one included; only the archive stays.
        EXPECT_EQ(tree_of(program_dir()).size(), 1u);
        ASSERT_TRUE(fs::exists(program_dir() / f.archive));
        const std::string archive = (program_dir() / f.archive).string();
        for (const std::string& tester : f.outside) {
            // Only the word before the first blank is the program to look for: "unzip -tqq" asks
            // for unzip. A tester that is not installed is passed over without failing the test.
            if (!have(tester.substr(0, tester.find(' ')))) continue;
            EXPECT_EQ(std::system((tester + " '" + archive + "' >/dev/null 2>&1").c_str()), 0)
                << tester;
        }

        // The listing as the launcher reads it: totals give the bytes, and
        // with clusters of 10 bytes 7 more per file; file lines give the
        // same bytes one by one.
        const Outcome listing = adapter(f.program_unpack, f.list);
        ASSERT_EQ(listing.code, 0);
        const auto lines = lines_of(listing.out);
        // The estimates start at -1, which no real total can be, so a reader that reports success
        // without setting a value is caught.
        std::int32_t estimate = -1;
        ASSERT_TRUE(runtime::estimate_from_totals(lines, 0, estimate)) << listing.out;
        EXPECT_EQ(estimate, total) << listing.out;
        std::int32_t with_slack = -1;
        ASSERT_TRUE(runtime::estimate_from_totals(lines, 10, with_slack));
        // The sample tree has seven files, so a listing of just those gives a slack of 49 and 49 /
        // 7 = 7. The check below asks for at least that many, so a listing that also counts
        // directories passes.
        const std::int32_t files = (with_slack - total) / 7;
        EXPECT_GE(files, static_cast<std::int32_t>(original.size())) << listing.out;
        std::int32_t by_lines = -1;
        ASSERT_TRUE(runtime::estimate_from_file_lines(lines, 1, by_lines, {}));
        EXPECT_EQ(by_lines, total) << listing.out;

        EXPECT_EQ(adapter(f.program_unpack, f.test).code, 0);
        ASSERT_EQ(adapter(f.program_unpack, f.unpack).code, 0);
        auto unpacked = tree_of(program_dir());
        // The unpack leaves the archive in place, so it is taken out before the trees are
        // compared. The comparison covers relative names, sizes and content hashes, but not
        // attributes or empty directories.
        unpacked.erase(f.archive);
        EXPECT_EQ(unpacked, original);
    }
}

// A level-0 LHA archive with one stored entry of any name.
std::string lha_with_entry(const std::string& name, const std::string& data) {
    // Keeps two bytes for the header size and checksum, which can be filled in only when the rest
    // of the header is complete.
    std::string h(2, '\0');
    h += "-lh0-";
    auto le = [](std::string& s, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    };
    // Packed and original size are equal because the entry is stored; the time stamp is left at
    // zero.
    le(h, data.size(), 4), le(h, data.size(), 4), le(h, 0, 4);
    h += '\x20';
    // Added as a character, since an empty C string would append nothing and shift the fields
    // after it.
    h += '\0';
    h += static_cast<char>(name.size());
    h += name;
    le(h, 0, 2);  // CRC-16, not needed to refuse the name
    // The size leaves out the first two bytes: 22 fixed bytes plus the name, so the 9 characters
    // of ..\UP.TXT give 31. It must fit in one byte, which limits a name to 233 characters.
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
    // The checksum is the low byte of the sum of the bytes after the first two.
    h[1] = static_cast<char>(sum);
    // A zero where the next header's size would stand ends the archive.
    return h + data + std::string(1, '\0');
}

// Each case puts one crafted archive in the program directory and expects the adapter's refusal
// code, the archive still there and no new file. The names climb with "..", start at the host's
// root or carry a drive letter.
TEST_F(Adapters, NamesClimbingOutAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* archive;
        std::string bytes;
        const char* program;
        std::vector<std::string> words;
        int code;
    };
    // An absolute host path, yet inside the test's temporary root, so that even an entry wrongly
    // unpacked there goes away in TearDown.
    const std::string absolute = (m_root / "ABS.TXT").string();
    std::vector<Case> cases = {
        {"UP.ZIP", zip_with_entry("../UP.TXT", "x"), "PKUNZIP.EXE", {"-d", "UP.ZIP"}, 3},
        {"ABS.ZIP", zip_with_entry(absolute, "x"), "PKUNZIP.EXE", {"-d", "ABS.ZIP"}, 3},
        {"DRV.ZIP", zip_with_entry("C:\\UP.TXT", "x"), "PKUNZIP.EXE", {"-d", "DRV.ZIP"}, 3},
        {"UP.LZH", lha_with_entry("..\\UP.TXT", "x"), "LHA.EXE", {"x", "UP.LZH"}, 2},
        {"ABS.LZH", lha_with_entry(absolute, "x"), "LHA.EXE", {"x", "ABS.LZH"}, 2},
    };
    if (have("arj")) {
        // arj stores a name with ".." as it was given.
        const fs::path scratch = m_root / "x" / "y";
        // The directory z must exist for z/../../UP.TXT to resolve; from x/y the path leads to
        // x/UP.TXT.
        fs::create_directories(scratch / "z");
        write_file(m_root / "x" / "UP.TXT", "x");
        run_in(scratch, {"arj", "a", "UP.ARJ", "-y", "z/../../UP.TXT"});
        cases.push_back({"UP.ARJ", read_file(scratch / "UP.ARJ"), "ARJ.EXE", {"x", "UP.ARJ"}, 3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        write_file(program_dir() / c.archive, c.bytes);
        EXPECT_EQ(adapter(c.program, c.words).code, c.code);
        EXPECT_TRUE(fs::exists(program_dir() / c.archive));
        // The place where a name with one ".." would land, directly above the program directory.
        EXPECT_FALSE(fs::exists(program_dir().parent_path() / "UP.TXT"));
        EXPECT_FALSE(fs::exists(absolute));
        // Only the archive may be there, so unpacking the entry under a shortened or cleaned name
        // fails as well.
        EXPECT_EQ(tree_of(program_dir()).size(), 1u);
        // The next case again expects to find exactly one file.
        fs::remove(program_dir() / c.archive);
    }
}

TEST_F(Adapters, ExitCodesSayWhatHappened) {
    make_tree();
    write_file(program_dir() / "TEXT.ZIP", "not an archive at all, just some text");
    write_file(program_dir() / "TEXT.ARJ", "not an archive at all, just some text");
    write_file(program_dir() / "TEXT.LZH", "not an archive at all, just some text");
    // Taken after the text files are written, as they must survive every case too.
    const auto original = tree_of(program_dir());
    struct Case {
        const char* program;
        std::vector<std::string> words;
        int code;
    };
    // Codes belong to each program: a missing archive is 9 from PKUNZIP, 6 from ARJ and 2 from
    // LHA. Each row needs at least two words, because the trace below prints words[0] and
    // words[1].
    const std::vector<Case> cases = {
        {"PKUNZIP.EXE", {"-d", "C:\\GAMES\\DEMO\\NONE.ZIP"}, 9},
        {"PKUNZIP.EXE", {"-t", "TEXT.ZIP"}, 3},
        {"PKUNZIP.EXE", {"-q", "TEXT.ZIP"}, 10},
        {"PKZIP.EXE", {"-m", "-rp", "-zz", "NEW.ZIP", "*.*"}, 16},
        {"PKZIP.EXE", {"-m", "-rp", "NEW.ZIP", "NOTHING.*"}, 12},
        {"PKZIP.EXE", {"NONE.ZIP", "-d", "@C:\\GAMES\\DEMO\\README.TXT"}, 13},
        {"ARJ.EXE", {"x", "NONE.ARJ"}, 6},
        {"ARJ.EXE", {"t", "TEXT.ARJ"}, 9},
        {"ARJ.EXE", {"m", "-r", "-q", "NEW.ARJ", "*.*"}, 7},
        {"ARJ.EXE", {"q", "NEW.ARJ"}, 7},
        {"LHA.EXE", {"x", "NONE.LZH"}, 2},
        {"LHA.EXE", {"t", "TEXT.LZH"}, 2},
        {"LHA.EXE", {"m", "/r2q", "NEW.LZH", "*.*"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.words[0] + " " + c.words[1]);
        EXPECT_EQ(adapter(c.program, c.words).code, c.code);
        // Several cases ask for a move, so this shows that a failed one deletes no source file and
        // leaves no new archive behind.
        EXPECT_EQ(tree_of(program_dir()), original);
    }
}

TEST_F(Adapters, DamagedArchivesGiveTheirCrcErrorAndStayPut) {
    struct Case {
        Format format;
        int test_code;
        int unpack_code;
    };
    const std::vector<Format> all = formats();
    // LHA's unpack gives 2 for a damaged archive: its 1 says only that a
    // file was in the way.
    const std::vector<Case> cases = {{all[0], 2, 2}, {all[1], 3, 3}, {all[2], 1, 2}};
    for (const Case& c : cases) {
        const Format& f = c.format;
        SCOPED_TRACE(f.archive);
        if (!have(f.tool)) continue;
        fs::remove_all(program_dir());
        fs::create_directories(program_dir());
        // The run of one letter packs to very little and the random half hardly at all, so the
        // middle of the archive falls in packed data and not in a header.
        write_file(program_dir() / "BIG.TXT",
                   std::string(40000, 'a') + test_support::garbage_bytes(9, 40000));
        std::vector<std::string> pack = f.pack;
        ASSERT_EQ(adapter(f.program_pack, pack).code, 0);
        // Damage a byte in the middle of the packed data.
        const fs::path archive = program_dir() / f.archive;
        std::string bytes = read_file(archive);
        // XOR with a value other than zero is sure to change the byte.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        write_file(archive, bytes);
        EXPECT_EQ(adapter(f.program_unpack, f.test).code, c.test_code);
        EXPECT_EQ(adapter(f.program_unpack, f.unpack).code, c.unpack_code);
        // Neither the test nor the failed unpack may alter or delete the damaged archive.
        EXPECT_EQ(read_file(archive), bytes);
    }
}

TEST_F(Adapters, AnUnpackCutShortLeavesOnlyWholeFilesInTheTree) {
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.archive);
        if (!have(f.tool)) continue;
        fs::remove_all(program_dir());
        // Random bytes pack to about their own size.
        write_file(program_dir() / "A.BIN", test_support::garbage_bytes(3, 100000));
        // A.BIN fits under the file-size limit set below and B.BIN does not, so the unpack can
        // finish one file and must fail in the other.
        write_file(program_dir() / "B.BIN", test_support::garbage_bytes(4, 400000));
        const auto original = tree_of(program_dir());
        ASSERT_EQ(adapter(f.program_pack, f.pack).code, 0);
        const std::string archive = read_file(program_dir() / f.archive);
        // A file-size limit of 250 KiB stands in for a disk that fills up:
        // the archiver is stopped by its signal in the middle of B.BIN.
        std::vector<std::string> argv{"sh", "-c", "ulimit -c 0; ulimit -f 250; exec \"$0\" \"$@\"",
                                      (kPrograms / f.program_unpack).string()};
        // sh takes the word after its script as $0, here the unpacker, and these words become
        // "$@". The exec replaces the shell, so the exit status seen is the unpacker's own.
        argv.insert(argv.end(), f.unpack.begin(), f.unpack.end());
        // run_in gives -1 for a program ended by a signal, so both that and an ordinary error code
        // pass.
        EXPECT_NE(run_in(program_dir(), argv).code, 0);
        EXPECT_EQ(read_file(program_dir() / f.archive), archive);
        for (const auto& [name, sized] : tree_of(program_dir())) {
            if (name == f.archive) continue;
            const auto was = original.find(name);
            // A file may be absent, but one that is present must have its original name, size and
            // hash; a partial or temporary file left in the tree fails here.
            EXPECT_TRUE(was != original.end() && was->second == sized)
                << name << " is in the tree but not as it was packed";
        }
    }
}

// A file with the same name but other content stands in the way of one entry. The unpack must keep
// it, report it by the format's own code, and still unpack the others.
TEST_F(Adapters, FilesInTheWayAreNeverOverwritten) {
    struct Case {
        Format format;
        int code;
        bool others_unpacked;
    };
    const std::vector<Format> all = formats();
    for (const Case& c :
         std::vector<Case>{{all[0], 1, true}, {all[1], 2, true}, {all[2], 1, true}}) {
        const Format& f = c.format;
        SCOPED_TRACE(f.archive);
        if (!have(f.tool)) continue;
        fs::remove_all(program_dir());
        make_tree();
        ASSERT_EQ(adapter(f.program_pack, f.pack).code, 0);
        // The move took README.TXT away, so this is a new file whose text differs from the packed
        // one.
        write_file(program_dir() / "README.TXT", "mine");
        EXPECT_EQ(adapter(f.program_unpack, f.unpack).code, c.code);
        EXPECT_EQ(read_file(program_dir() / "README.TXT"), "mine");
        EXPECT_EQ(fs::exists(program_dir() / "GAME.EXE"), c.others_unpacked);
    }
}

// What an unpack killed half-way leaves: some files in place, each whole
// and as the archive holds it. The next unpack takes them as unpacked,
// without a word, and puts the rest in place.
TEST_F(Adapters, FilesAlreadyInPlaceCountAsUnpacked) {
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.archive);
        if (!have(f.tool)) continue;
        fs::remove_all(program_dir());
        make_tree();
        // Kept beside the C: drive, outside the program directory, so the move neither packs nor
        // deletes it.
        const fs::path copy = m_root / "copy";
        fs::remove_all(copy);
        fs::copy(program_dir(), copy, fs::copy_options::recursive);
        const auto original = tree_of(program_dir());
        ASSERT_EQ(adapter(f.program_pack, f.pack).code, 0);
        // The move may have taken the emptied directory away, and copy_file does not create
        // directories.
        fs::create_directories(program_dir() / "DATA");
        fs::copy_file(copy / "README.TXT", program_dir() / "README.TXT");
        // One file at the top and one in a subdirectory, so both kinds of path are matched with
        // what is already in place.
        fs::copy_file(copy / "DATA" / "LEVEL1.DAT", program_dir() / "DATA" / "LEVEL1.DAT");
        const Outcome r = adapter(f.program_unpack, f.unpack);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        auto unpacked = tree_of(program_dir());
        unpacked.erase(f.archive);
        EXPECT_EQ(unpacked, original);
    }
}

TEST_F(Adapters, ArjRefusesATopLevelDotNameItCannotPack) {
    if (!have("arj")) GTEST_SKIP() << "arj is not installed";
    make_tree();
    write_file(program_dir() / ".profile", "dot");
    const auto original = tree_of(program_dir());
    EXPECT_EQ(adapter("ARJ.EXE", {"m", "-r", kArj, "*.*"}).code, 6);
    // The command is a move, so an unchanged tree means that nothing was deleted and no archive
    // was left.
    EXPECT_EQ(tree_of(program_dir()), original);
}

// The type switch picks the format when packing, with ZIP when there is none. UNCRUSH.EXE gets
// only the archive's name and has to find the format without a switch.
TEST_F(Adapters, CrushStandInPacksAndUnpacksThroughTheAdapters) {
    struct Case {
        const char* type_switch;
        const char* archive;
        const char* tool;
    };
    for (const Case& c : std::vector<Case>{
             {"", "DEMO.ZIP", "zip"}, {"-j", "DEMO.ARJ", "arj"}, {"-l", "DEMO.LZH", "jlha"}}) {
        SCOPED_TRACE(c.archive);
        if (!have(c.tool)) continue;
        fs::remove_all(program_dir());
        make_tree();
        const auto original = tree_of(program_dir());
        const std::string archive = "C:\\GAMES\\DEMO\\" + std::string(c.archive);
        std::vector<std::string> words{"-m", "-r"};
        // An empty switch is left out, as it would otherwise reach the program as an empty
        // argument.
        if (*c.type_switch) words.push_back(c.type_switch);
        words.insert(words.end(), {archive, "*.*"});
        ASSERT_EQ(adapter("CRUSH.EXE", words).code, 0);
        EXPECT_EQ(tree_of(program_dir()).size(), 1u);
        ASSERT_EQ(adapter("UNCRUSH.EXE", {archive}).code, 0);
        auto unpacked = tree_of(program_dir());
        unpacked.erase(c.archive);
        EXPECT_EQ(unpacked, original);
    }
}

}  // namespace
}  // namespace adapter_test

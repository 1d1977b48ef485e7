// The engine frame: options, settings, file spec matching, percentages,
// CRC-32 and target paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine_state.h"
#include "extract.h"
#include "zip/crc32.h"
#include "zip/zip.h"
#include "zip_test_support.h"

namespace {

using zip_test::crc_of;

using zip::detail::ZipEngineState;

// Two states are in play: the engine's shared one, reached through the functions that take no
// state, and a local one handed to the detail functions. Work on one is not meant to show in the
// other, so the option checks further down can switch between them freely.
TEST(ZipFrame, StartStateAndOptionWord) {
    zip::InitZipEngine();
    EXPECT_TRUE(zip::IsZipOptionSet(zip::kZipStripParent));
    EXPECT_EQ(zip::GetZipError(), 0);
    // A state of the test's own, every hook set and an error left: the start
    // state has none of them.
    ZipEngineState state;
    state.SelectEntryHook = [](const zip::ZipCentralRecord&, std::string_view) { return true; };
    state.ArchiveCommentHook = [](std::string_view, const std::uint8_t*, std::uint16_t) {};
    state.ZipActionHook = [](std::uint8_t, std::string_view) {};
    state.AfterExtractHook = [](const zip::ZipCentralRecord&, std::string_view, std::uint16_t) {
        return true;
    };
    state.ZipProgressHook = [](std::int32_t, std::int32_t) { return true; };
    state.ShouldUpdateHook = [](std::string_view, std::string_view, const zip::ZipCentralRecord&) {
        return true;
    };
    state.AfterAddHook = [](const zip::ZipCentralRecord&, std::string_view, std::uint16_t) {
        return true;
    };
    state.EntryCommentHook = [](const zip::ZipCentralRecord&, std::string_view,
                                std::vector<std::uint8_t>&) { return true; };
    state.ZipError = zip::kZipWriteError;
    // With the word at 0, the strip-parent bit found after init_engine can only have been put
    // there by that call.
    state.ZipOptions = 0;
    zip::detail::init_engine(state);
    EXPECT_EQ(state.ZipError, 0);
    EXPECT_TRUE(zip::detail::option_set(state, zip::kZipStripParent));
    EXPECT_EQ(state.SelectEntryHook, nullptr);
    EXPECT_EQ(state.ArchiveCommentHook, nullptr);
    EXPECT_EQ(state.ZipActionHook, nullptr);
    EXPECT_EQ(state.AfterExtractHook, nullptr);
    EXPECT_EQ(state.ZipProgressHook, nullptr);
    EXPECT_EQ(state.ShouldUpdateHook, nullptr);
    EXPECT_EQ(state.AfterAddHook, nullptr);
    EXPECT_EQ(state.EntryCommentHook, nullptr);

    // Bits 1 and 2 go into the shared word in turn. After the first call the word holds 1 but not
    // 2, so asking for 3 (1 | 2) must fail; after the second call it must succeed.
    zip::SetZipOption(1);
    EXPECT_TRUE(zip::IsZipOptionSet(1));
    EXPECT_FALSE(zip::IsZipOptionSet(3));  // every bit must be set
    zip::SetZipOption(2);
    EXPECT_TRUE(zip::IsZipOptionSet(3));
    // One call drops both bits and must leave the rest of the word alone, which the strip-parent
    // check shows.
    zip::ClearZipOption(3);
    EXPECT_FALSE(zip::IsZipOptionSet(1));
    EXPECT_TRUE(zip::IsZipOptionSet(zip::kZipStripParent));

    // Locked bits change neither way.
    state.OptionLockMask = 4;
    // The request is 12 and the lock mask is 4, so just bit 8 may get through: the locked part is
    // dropped and the rest of the call still takes effect.
    zip::detail::set_option(state, 4 | 8);
    EXPECT_FALSE(zip::detail::option_set(state, 4));
    EXPECT_TRUE(zip::detail::option_set(state, 8));
    // Written straight into the field, because set_option would not set a locked bit. The clear
    // that follows again asks for 12 and may remove just the 8.
    state.ZipOptions |= 4;
    zip::detail::clear_option(state, 4 | 8);
    EXPECT_TRUE(zip::detail::option_set(state, 4));
    EXPECT_FALSE(zip::detail::option_set(state, 8));
    // Initialising also lifts the lock, so a state used again starts with all its option bits
    // changeable.
    zip::detail::init_engine(state);
    EXPECT_EQ(state.OptionLockMask, 0);
}

TEST(ZipFrame, CompressionSettingsAreLimitedAndResetByOpenAndCreate) {
    ZipEngineState state;
    zip::detail::init_engine(state);
    // Values out of range are replaced, not refused: 288 and 1000 end as 28 and 960, while 0 and
    // -5 both end as 4. A caller gets no error, so it must read the fields to learn what is in
    // force.
    zip::detail::set_implode_parameters(state, 288, 1000);
    EXPECT_EQ(state.ImplodeMatchLength, 28);
    EXPECT_EQ(state.ImplodeRepetitions, 960);
    zip::detail::set_implode_parameters(state, 0, -5);
    EXPECT_EQ(state.ImplodeMatchLength, 4);
    EXPECT_EQ(state.ImplodeRepetitions, 4);
    zip::detail::set_deflate_level(state, 9);
    // Unlike the implode parameters, a bad level is ignored and the earlier one stays. Setting 9
    // first makes that visible: 0 neither replaces it nor brings back the starting level.
    zip::detail::set_deflate_level(state, 0);
    EXPECT_EQ(state.DeflateLevel, 9);
    zip::detail::set_deflate_level(state, 10);
    EXPECT_EQ(state.DeflateLevel, 9);
    zip::detail::set_compression_mode(state, 7);
    EXPECT_EQ(state.CompressionMode, 7);
}

// GoogleTest wants all tests of one suite to share a fixture class, so the tests that need the
// scratch drive get a suite of their own next to the plain ZipFrame tests.
class ZipFrameDrive : public zip_test::ZipDriveTest {};

// Opening or creating an archive puts the compression settings back to their starting values, so
// callers must choose them after that call and not before it.
TEST_F(ZipFrameDrive, SettingsMadeBeforeOpeningAreLost) {
    zip_test::write_host(host("TEST.ZIP"),
                         zip_test::build_archive({zip_test::hand_entry("A.TXT", "a")}));
    ZipEngineState state;
    zip::detail::init_engine(state);
    // The first pass opens the existing archive and the second creates a new one. Both begin by
    // setting values that differ from the expected ones, so a reset that did not happen would
    // show.
    for (int create = 0; create < 2; ++create) {
        zip::detail::set_compression_mode(state, 3);
        zip::detail::set_implode_parameters(state, 20, 100);
        zip::detail::set_deflate_level(state, 9);
        if (create) {
            zip::detail::create_archive(state, "T:\\NEW");
        } else {
            zip::detail::open_archive(state, "T:\\TEST.ZIP");
        }
        ASSERT_EQ(state.ZipError, 0);
        // The starting values are mode 0, both implode parameters at 4 and deflate level 5.
        EXPECT_EQ(state.CompressionMode, 0);
        EXPECT_EQ(state.ImplodeMatchLength, 4);
        EXPECT_EQ(state.ImplodeRepetitions, 4);
        EXPECT_EQ(state.DeflateLevel, 5);
        // The same state serves both passes, so the archive is closed before the next one is
        // created.
        zip::detail::close_archive(state);
    }
}

TEST(ZipFileSpecs, PatternsMatchAsDosDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A pattern without a dot takes any extension ("FOO" finds foo.json), while a final dot asks
    // for none ("FOO." refuses FOO.TXT). Whatever follows a star within the name or the extension
    // is disregarded, so "A*Z.C" takes A.C, but the extension C still refuses CC. Case and the
    // kind of slash do not count. A pattern with a directory needs exactly that directory, so
    // "SUB\*.*" refuses both A.TXT and X\SUB\A.TXT.
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*.*", "config.json", true},  // long names are ordinary names
        {"*.*", "a-very-long-file-name.markdown", true},
        {"*.*", "SUB/A.TXT", true},  // no directory in the pattern: any
        {"FOO", "foo.txt", true},
        {"FOO", "FOO", true},
        {"FOO", "foo.json", true},
        {"FOO.", "FOO", true},
        {"FOO.", "FOO.TXT", false},
        {"A*Z.C", "ABC.C", true},
        {"A*Z.C", "A.C", true},
        {"A*Z.C", "A.CC", false},
        {"FOO", "FOOBAR", false},
        {"FOO*", "FOO", true},
        {"FOO*", "FOOD.C", true},
        {"FOO*", "FOOBAR.TXT", true},
        {"FOO.TXT", "FOO.TXT", true},
        {"FOO.TXT", "FOO.TX", false},
        {"FOO.TXT", "FO.TXT", false},
        {"F?O.TXT", "fxo.txt", true},
        {"FO??.TXT", "FO.TXT", true},  // "?" also stands for nothing at the end
        {"SUB\\*.*", "SUB\\A.TXT", true},
        {"SUB\\*.*", "sub/a.txt", true},
        {"SUB\\*.*", "X\\SUB\\A.TXT", false},
        {"SUB\\*.*", "A.TXT", false},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "notes.text", false},
        {"*.T*", "notes.text", true},
    };
    for (const Case& c : cases) {
        // A list matches when one of its specs does, so each case needs a fresh one; otherwise the
        // "*.*" of the first rows would make the later refusals fail.
        zip::FileSpecList list;
        ASSERT_TRUE(zip::AddFileSpec(c.pattern, list));
        EXPECT_EQ(zip::MatchFileSpecs(c.name, list), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(ZipFileSpecs, ListsMatchAnyAndEmptyMatchesAll) {
    zip::FileSpecList list;
    // With no specs in the list there is no restriction, and even a name inside directories
    // matches.
    EXPECT_TRUE(zip::MatchFileSpecs("DIR/SUB/ANY.THING", list));
    ASSERT_TRUE(zip::AddFileSpec("*.EXE", list));
    ASSERT_TRUE(zip::AddFileSpec("README", list));
    // One matching spec is enough: game.exe comes in through "*.EXE", readme.md through "README",
    // which leaves the extension open. game.com fits neither.
    EXPECT_TRUE(zip::MatchFileSpecs("game.exe", list));
    EXPECT_TRUE(zip::MatchFileSpecs("readme.md", list));
    EXPECT_FALSE(zip::MatchFileSpecs("game.com", list));
    // Plain file specs name one file exactly, without wildcards.
    zip::FileSpecList plain;
    // Case and slashes are still treated as equal here, but the open extension is gone:
    // sub/readme.txt is refused, though the pattern README would take it. The text is stored as it
    // was given.
    ASSERT_TRUE(zip::AddPlainFileSpec("SUB\\README", plain));
    EXPECT_TRUE(zip::MatchFileSpecs("sub/readme", plain));
    EXPECT_FALSE(zip::MatchFileSpecs("sub/readme.txt", plain));
    EXPECT_EQ(plain.specs[0].text, "SUB\\README");
    zip::FreeFileSpecList(list);
    EXPECT_TRUE(list.specs.empty());
}

TEST_F(ZipFrameDrive, ExpandFindsFilesInTheirCaseAndStopsOnNoMatch) {
    zip_test::write_host(host("Dir/Config.json"), "x");
    zip_test::write_host(host("Dir/readme"), "y");
    zip_test::write_host(host("Dir/other.txt"), "z");
    std::filesystem::create_directory(host("Dir/Inner"));
    zip::FileSpecList source;
    zip::FileSpecList target;
    // The folder in a result is spelled as in the spec and the file name as on the disk, so
    // "DIR\*.JSON" gives DIR\Config.json although the folder was made as Dir.
    ASSERT_TRUE(zip::AddFileSpec("DIR\\*.JSON", source));
    ASSERT_TRUE(zip::AddFileSpec("DIR\\README", source));
    zip::ExpandFileSpecs(source, target);
    ASSERT_EQ(zip::GetZipError(), 0);
    ASSERT_EQ(target.specs.size(), 2u);
    EXPECT_EQ(target.specs[0].text, "DIR\\Config.json");
    EXPECT_EQ(target.specs[1].text, "DIR\\readme");

    zip::FileSpecList missing;
    // Nothing ends in .EXE, so expansion stops at the first spec. The second would have found
    // other.txt, and an empty target proves it was not reached.
    ASSERT_TRUE(zip::AddFileSpec("DIR\\*.EXE", missing));
    ASSERT_TRUE(zip::AddFileSpec("DIR\\*.TXT", missing));
    zip::FileSpecList none;
    zip::ExpandFileSpecs(missing, none);
    EXPECT_EQ(zip::GetZipError(), zip::kZipNoMatch);
    EXPECT_TRUE(none.specs.empty());  // the later pattern is not expanded

    zip::FileSpecList dirs;
    ASSERT_TRUE(zip::AddFileSpec("DIR\\INNER", dirs));  // a directory is not a file
    zip::ExpandFileSpecs(dirs, none);
    EXPECT_EQ(zip::GetZipError(), zip::kZipNoMatch);
}

// Each folder is read once however many specs name it; the expansion
// still follows the specs' order, each folder's names in byte order, and a
// spec whose folder is missing stops it with path not found.
TEST_F(ZipFrameDrive, ExpandKeepsTheSpecsOrderWhenAFolderIsNamedAgain) {
    // b.txt is written before a.txt, so a result in order of creation would differ from one in
    // byte order.
    zip_test::write_host(host("A/b.txt"), "1");
    zip_test::write_host(host("A/a.txt"), "2");
    zip_test::write_host(host("A/c.dat"), "3");
    zip_test::write_host(host("B/z.txt"), "4");
    zip::FileSpecList source;
    // Folder A is named four times, with B in between. Repeats are kept: b.txt comes once from its
    // own spec and again from "A\*.TXT", after a.txt. c.dat also comes twice, the second time as
    // a\c.dat because the folder keeps the spelling of its spec.
    for (const char* spec : {"A\\*.DAT", "B\\*.*", "A\\B.TXT", "A\\*.TXT", "a\\C.DAT"}) {
        ASSERT_TRUE(zip::AddFileSpec(spec, source));
    }
    zip::FileSpecList target;
    zip::ExpandFileSpecs(source, target);
    ASSERT_EQ(zip::GetZipError(), 0);
    std::vector<std::string> found;
    for (const auto& spec : target.specs) found.push_back(spec.text);
    EXPECT_EQ(found, (std::vector<std::string>{"A\\c.dat", "B\\z.txt", "A\\b.txt", "A\\a.txt",
                                               "A\\b.txt", "a\\c.dat"}));

    zip::FileSpecList missing;
    // The first spec finds files, so the error must come from the second. A missing folder is
    // reported with the platform's DOS code, not with kZipNoMatch, which stands for a folder that
    // holds no fitting file.
    ASSERT_TRUE(zip::AddFileSpec("A\\*.*", missing));
    ASSERT_TRUE(zip::AddFileSpec("NOPE\\*.*", missing));
    zip::FileSpecList none;
    zip::ExpandFileSpecs(missing, none);
    EXPECT_EQ(zip::GetZipError(), platform::kDosPathNotFound);
}

// Hidden and system files are found too: a tree packed and then removed
// must not lose the files a plain search would pass over.
TEST_F(ZipFrameDrive, ExpandFindsHiddenAndSystemFiles) {
    zip_test::write_host(host("H/hidden.dat"), "h");
    zip_test::write_host(host("H/system.dat"), "s");
    zip_test::write_host(host("H/plain.dat"), "p");
    ASSERT_EQ(platform::set_attributes("T:\\H\\hidden.dat", platform::kAttrHidden), 0);
    ASSERT_EQ(platform::set_attributes("T:\\H\\system.dat", platform::kAttrSystem), 0);
    std::uint8_t attr = 0;
    // Setting an attribute can succeed without it being kept, so it is read back; without this the
    // test would pass on plain files and prove nothing.
    ASSERT_EQ(platform::get_attributes("T:\\H\\hidden.dat", attr), 0);
    if (!(attr & platform::kAttrHidden)) {
        GTEST_SKIP() << "this file system keeps no DOS attributes";
    }
    zip::FileSpecList source;
    zip::FileSpecList target;
    ASSERT_TRUE(zip::AddFileSpec("H\\*.*", source));
    zip::ExpandFileSpecs(source, target);
    ASSERT_EQ(zip::GetZipError(), 0);
    std::vector<std::string> found;
    for (const auto& spec : target.specs) found.push_back(spec.text);
    // Only the set of names matters here, so the order is taken out of the comparison.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"H\\hidden.dat", "H\\plain.dat", "H\\system.dat"}));
}

TEST(ZipPercent, PercentOf) {
    // A total of zero or below gives 0 instead of a division by zero or a negative result, and a
    // part larger than the total is held at 100.
    EXPECT_EQ(zip::PercentOf(0, 0), 0);
    EXPECT_EQ(zip::PercentOf(50, 200), 25);
    EXPECT_EQ(zip::PercentOf(300, 200), 100);
    EXPECT_EQ(zip::PercentOf(20000000, 40000000), 50);
    EXPECT_EQ(zip::PercentOf(5, -1), 0);
    // The largest 32-bit value times 100 does not fit in 32 bits, so a plain 32-bit product would
    // give a wrong percentage here.
    EXPECT_EQ(zip::PercentOf(0x7FFFFFFF, 0x7FFFFFFF), 100);
}

TEST(ZipCrc, AgreesWithZlibOnEveryLengthAndAlignment) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string data(5000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    EXPECT_EQ(zip::detail::crc32_of(bytes, 0), 0u);
    // The starts shift the data against word boundaries, and lengths 7, 8 and 9 lie on either side
    // of a whole eight-byte step. The furthest read ends at 7 + 4096 = 4103, inside the 5000
    // bytes.
    for (std::size_t start : {0u, 1u, 3u, 7u}) {
        for (std::size_t len : {1u, 7u, 8u, 9u, 63u, 4096u}) {
            EXPECT_EQ(zip::detail::crc32_of(bytes + start, len), crc_of(data.substr(start, len)));
        }
    }
    // Fed in pieces, the register gives the same value as in one go.
    std::uint32_t crc = 0xFFFFFFFF;
    // UpdateCrc32 works on the raw register: the caller starts it with all bits set and inverts it
    // at the end. A piece of length 0 must leave it unchanged.
    zip::detail::UpdateCrc32(crc, bytes, 13);
    zip::detail::UpdateCrc32(crc, bytes + 13, 0);
    zip::detail::UpdateCrc32(crc, bytes + 13, data.size() - 13);
    EXPECT_EQ(~crc, crc_of(data));
}

TEST(ZipTargetPath, StripsDrivesRootsAndDotParts) {
    struct Case {
        bool keep_directories;
        const char* stored;
        const char* target;
    };
    // Without kept directories just the last part counts, and if that is a dot part nothing is
    // left. With them, dot parts are dropped and not resolved: "a/../../b/./c.txt" keeps its a and
    // becomes a\b\c.txt. A drive is removed even behind a root, as in "\C:\..\y". A final slash
    // stays, now as a backslash.
    const Case cases[] = {
        {false, "SUB/DIR/FILE.TXT", "FILE.TXT"},
        {false, "C:FILE.TXT", "FILE.TXT"},
        {false, "SUB/..", ""},
        {true, "SUB/DIR/FILE.TXT", "SUB\\DIR\\FILE.TXT"},
        {true, "/ROOT.TXT", "ROOT.TXT"},
        {true, "C:/X.TXT", "X.TXT"},
        {true, "../UP.TXT", "UP.TXT"},
        {true, "a/../../b/./c.txt", "a\\b\\c.txt"},
        {true, "//server/share/x", "server\\share\\x"},
        {true, "\\C:\\..\\y", "y"},
        {true, "Sub/Dir/", "Sub\\Dir\\"},
        {true, "..", ""},
        {true, "long-name-with-Case.Json", "long-name-with-Case.Json"},
    };
    for (const Case& c : cases) {
        // MakeTargetPath takes no state and reads the shared options, so each case starts them
        // anew and the directory option comes from the case alone.
        zip::InitZipEngine();
        if (c.keep_directories) zip::SetZipOption(zip::kZipKeepDirectories);
        EXPECT_EQ(zip::detail::MakeTargetPath(c.stored), c.target) << c.stored;
    }
    // A name of 255 bytes is kept whole.
    zip::InitZipEngine();
    const std::string long_name(255, 'n');
    EXPECT_EQ(zip::detail::MakeTargetPath(long_name), long_name);
}

}  // namespace

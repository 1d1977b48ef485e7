// The help file: the generator's source rules, its packing, and the kit's
// reader on files built here, whole and damaged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/editor.h"
#include "help_file/help_writer.h"
#include "kit/help.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory, mapped as drive C:, so the DOS path returned by put
// leads to a file under m_root. Tests that only pack or parse text touch no drive and use plain
// TEST instead.
class HelpFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = test_support::temp_dir() + "/tuvk_help_XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer and
        // not a literal.
        m_root = mkdtemp(pattern.data());
        ::setenv("TUVK_DRIVES", ("C=" + m_root.string()).c_str(), 1);
        // The variable has to be set before the reset; otherwise a map built in between could
        // still lead to the directory of an earlier test.
        platform::reset_drive_map();
    }
    void TearDown() override { fs::remove_all(m_root); }
    // Writes bytes as C:\T.HLP and returns its DOS path.
    std::string put(const std::string& bytes) {
        // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before a caller opens the path. A second put in the same test
        // replaces the first file.
        std::ofstream(m_root / "T.HLP", std::ios::binary | std::ios::trunc) << bytes;
        return "C:\\T.HLP";
    }
    // Runs source text through the parser and the packer. A function that returns a value cannot
    // use ASSERT, so after a failure the test goes on with whatever bytes holds.
    std::string build(const std::string& source) {
        help_file::HelpSource parsed;
        std::string error, bytes;
        EXPECT_TRUE(help_file::ParseHelpSource(source, parsed, error)) << error;
        EXPECT_TRUE(help_file::BuildHelpFile(parsed, bytes, error)) << error;
        return bytes;
    }
    fs::path m_root;
};

// Topic 4 is left out to make a gap, topic 3 refers forward to topic 5, and the index lists 5
// before 3 so that a reader which sorted it would be noticed.
const char* kSource =
    "# comment\n"
    ".topic 3 Third\n"
    "See {5|the fifth} and *this*.\n"
    "Second line \\* star\n"
    "\n"
    ".topic 5 Fifth\n"
    "Back to {3|three}.\n"
    ".index 5 3\n";

TEST_F(HelpFileTest, BuiltFileReadsBackWithNamesIndexAndReferences) {
    kit::HelpFile file;
    ASSERT_EQ(file.open(put(build(kSource))), 0);
    // The count reaches up to the highest number, not the two topics defined: 4 is a gap inside it
    // and 6 lies past it.
    EXPECT_EQ(file.header().topics, 5);
    EXPECT_EQ(file.topic_name(3), "Third");
    EXPECT_EQ(file.topic_name(5), "Fifth");
    EXPECT_EQ(file.topic_name(4), "");  // a number no topic uses
    EXPECT_EQ(file.index(), (std::vector<std::uint16_t>{5, 3}));
    std::string text;
    ASSERT_EQ(file.read_topic(3, text), 0);
    // The reference {5|the fifth} comes back as \x04, the number as the bytes 05 00, then its
    // words between two \x05. Emphasis is enclosed in \x01, lines end in \r, and the blank line
    // before the next topic is gone.
    const char expected[] =
        "See \x04\x05\x00\x05the fifth\x05 and \x01this\x01.\rSecond line * star\r";
    // The length is given because the text holds a zero byte; built from the pointer alone, the
    // string would stop after two characters.
    EXPECT_EQ(text, std::string(expected, sizeof expected - 1));
    // Numbers without a topic, and past the last one, are the kit's 18221.
    EXPECT_EQ(file.read_topic(4, text), kit::kStatusBadTopic);
    EXPECT_EQ(file.read_topic(6, text), kit::kStatusBadTopic);
    EXPECT_EQ(file.read_topic(0, text), kit::kStatusBadTopic);
}

TEST(HelpPacking, CodesBelowFifteenGiveTwoCharactersPerByteAndLiteralsRoundTrip) {
    // The codes 0 to 14 stand for the letters a to o, so all of "abcdefgh" is in the table and its
    // 8 characters pack into 4 bytes.
    std::array<std::uint8_t, 15> table{};
    for (int i = 0; i < 15; ++i) table[i] = static_cast<std::uint8_t>('a' + i);
    const std::string packed = help_file::PackHelpText("abcdefgh", table);
    EXPECT_EQ(packed.size(), 4u);
    std::string out;
    ASSERT_TRUE(kit::UnpackHelpText(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                    packed.size(), table, 100, out));
    EXPECT_EQ(out, "abcdefgh");
    // Only the a is in the table; the other four characters must survive as literals.
    const std::string mixed("a\xFFz\x01 ", 5);
    const std::string p2 = help_file::PackHelpText(mixed + '\0' + "after the end", table);
    ASSERT_TRUE(kit::UnpackHelpText(reinterpret_cast<const std::uint8_t*>(p2.data()), p2.size(),
                                    table, 100, out));
    // The match holds only if topic_length gives 5, the place of the zero added before "after the
    // end".
    EXPECT_EQ(out.substr(0, kit::topic_length(out)), mixed);
    // A limit smaller than the text is refused, not overrun.
    EXPECT_FALSE(kit::UnpackHelpText(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                     packed.size(), table, 3, out));
}

TEST(HelpSource, BadSourcesAreRefusedWithTheLine) {
    // Each message is a fragment looked for in the error, and two of them also pin the line
    // number. A reference to a later topic is legal, as in kSource, so a missing target can be
    // told only once the topics are known.
    const struct {
        std::string source;
        const char* message;
    } cases[] = {
        {".topic 1 A\nsee {2|missing}\n", "topic 2 does not exist"},
        {".topic 1 A\n.topic 1 B\n", "line 2: bad or repeated topic number"},
        {".topic 0 A\n", "bad or repeated"},
        {".topic 1 A\nan *open emphasis\n", "emphasis not closed"},
        {".topic 1 A\n{1 no bar}\n", "bad cross-reference"},
        {"text first\n", "text before the first topic"},
        {".topic 1 A\n.unknown\n", "unknown directive"},
        {".topic 1 A\n.index 1 9\n", "topic 9 does not exist"},
        {".topic 1 A\n" + std::string(61, 'x') + "\n", "line 2: wider than"},
    };
    for (const auto& c : cases) {
        // A fresh result for each case keeps topic 1 of one source from counting as a repeat in
        // the next.
        help_file::HelpSource parsed;
        std::string error;
        EXPECT_FALSE(help_file::ParseHelpSource(c.source, parsed, error)) << c.source;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.source << " gave " << error;
    }
}

TEST_F(HelpFileTest, DamagedFilesGiveAStatusNeverACrash) {
    const std::string good = build(kSource);
    kit::HelpFile file;
    std::string wrong = good;
    wrong[0] = 'X';
    EXPECT_EQ(file.open(put(wrong)), kit::kStatusNotHelpFile);
    EXPECT_NE(kit::HelpFile().open(put(good.substr(0, 20))), 0);  // header cut short
    EXPECT_NE(kit::HelpFile().open(put(good.substr(0, 40))), 0);  // tables cut short
    EXPECT_EQ(kit::HelpFile().open("C:\\NONE.HLP"), platform::kDosFileNotFound);
    // A directory entry pointing past the end, or a length past the buffer.
    for (std::size_t cut : {good.size() - 1, good.size() - 5}) {
        // With 1 or 5 bytes lost at the end the header and tables are still whole, so open
        // succeeds and the damage shows only when topic 5 is read.
        kit::HelpFile f;
        ASSERT_EQ(f.open(put(good.substr(0, cut))), 0);
        std::string text;
        EXPECT_NE(f.read_topic(5, text), 0);
    }
    // Random bytes after a valid magic, many times over.
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        kit::HelpFile f;
        // A refusal is a good result here; files that do open go on to the reads below. The sizes
        // run from 61 to 260 bytes after the magic.
        if (f.open(put("OPH1" + test_support::garbage_bytes(seed, 60 + seed % 300))) != 0) continue;
        std::string text;
        // The statuses are ignored, since any answer will do as long as the call returns. The
        // numbers include 0, which is never a topic.
        for (std::uint16_t t = 0; t < 8; ++t) f.read_topic(t, text);
        f.topic_name(1);
    }
}

TEST(HelpSource, TheShippedHelpHasATopicForEveryIndexTheEditorUses) {
    const std::string source =
        test_support::read_file(fs::path(TUVK_SOURCE_DIR) / "editor" / "help" / "tvfpro_help.txt");
    help_file::HelpSource parsed;
    std::string error;
    ASSERT_TRUE(help_file::ParseHelpSource(source, parsed, error)) << error;
    // EXPECT inside the loop lets one run name every missing topic, not just the first.
    for (std::uint16_t topic : editor::UsedHelpTopics()) {
        const bool found =
            std::any_of(parsed.topics.begin(), parsed.topics.end(),
                        [&](const help_file::Topic& t) { return t.number == topic; });
        EXPECT_TRUE(found) << "no help topic " << topic;
    }
}

}  // namespace

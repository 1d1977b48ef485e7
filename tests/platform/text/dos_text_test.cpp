// DOS text: the CP437 glyphs and their conversions, DOS wildcard matching,
// and whether a relative path climbs out of its folder.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace {

using namespace platform;

// Tests three pieces of DOS text handling that share no state: wildcard matching, the check for
// paths that leave their folder, and the CP437 conversions. The first two run tables whose rows
// pair an input with the expected answer, so a new rule is covered by adding a row. The
// conversions are compared with the C library's iconv where it knows CP437, and with fixed strings
// otherwise.
struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(Wildcards, Table) {
    const MatchCase cases[] = {
        {"*.*", "README", true},
        {"*.*", "game.exe", true},
        {"*.*", ".profile", true},
        {"*", "a.b.c", true},
        {"*.EXE", "game.exe", true},
        {"*.EXE", "GAME.EXE", true},
        {"*.EXE", "game.exe.bak", false},
        {"*.EXE", "archive.tar.exe", true},
        {"*.TXT", "README", false},
        {"README.*", "README", true},
        {"README.*", "readme.txt", true},
        {"README.*", "readme.tar.gz", true},
        {"*.", "README", true},
        {"*.", "a.txt", false},
        {"NAME.???", "NAME", true},
        {"NAME.???", "name.ab", true},
        {"NAME.???", "name.abcd", false},
        {"FILE????.TXT", "FILE.TXT", true},
        {"FILE????.TXT", "FILE1234.TXT", true},
        {"FILE????.TXT", "FILE12345.TXT", false},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"A?C", "A.C", false},
        {"DOOM.EXE", "doom.exe", true},
        {"DOOM.EXE", "doom.exe2", false},
        {"DOOM", "doom.exe", false},
        {"D*M.EXE", "doom.exe", true},
        {"CONFIG.JSON", "config.json", true},
        {"*.JSON", "config.json", true},
        {"*.JSO", "config.json", false},
        {"?", "a", true},
        {"?", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match)
            << c.pattern << " against " << c.name;
    }
}

struct ClimbCase {
    const char* path;
    bool climbs;
};

// What the unpack's refusal of stored names and the path mapper's check of
// paths below the current directory rely on, with either separator.
TEST(ClimbsOut, Table) {
    // A ".." counts only as a whole component, so "..a" and "..." stay inside. It counts even
    // where the path would end up inside again, as in "a/../b". A leading separator or drive
    // prefix is enough on its own.
    const ClimbCase cases[] = {
        {"", false},         {"a", false},      {"a\\b", false},    {"a/b/c.txt", false},
        {".", false},        {"./a", false},    {"...", false},     {"..a", false},
        {"a..", false},      {"a..\\b", false}, {"a//b", false},    {"x/y:z", false},
        {"..", true},        {"../a", true},    {"..\\a", true},    {"a/..", true},
        {"a\\..", true},     {"a/../..", true}, {"a\\..\\b", true}, {"a/../b", true},
        {"a/b\\../c", true}, {"\\", true},      {"\\x", true},      {"/", true},
        {"/x", true},        {"C:x", true},     {"c:", true},       {"C:\\x", true},
    };
    for (const ClimbCase& c : cases) {
        EXPECT_EQ(path_climbs_out(c.path), c.climbs) << c.path;
    }
}

TEST(Cp437, UpperHalfMatchesTheSystemConverterAndRoundTrips) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no CP437 converter";
    for (int ch = 0x80; ch <= 0xFF; ++ch) {
        char in = static_cast<char>(ch);
        char out[4] = {};
        char* inp = &in;
        char* outp = out;
        // iconv moves the pointers and lowers both counts as it converts, so they are set up anew
        // for each character.
        std::size_t inleft = 1, outleft = 4;
        ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<std::size_t>(-1));
        // The bytes are joined lowest first, through unsigned char so that values from 0x80 up are
        // not sign-extended.
        const char32_t expected = static_cast<unsigned char>(out[0]) |
                                  static_cast<unsigned char>(out[1]) << 8 |
                                  static_cast<unsigned char>(out[2]) << 16;
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(ch)), expected) << ch;
    }
    iconv_close(cd);
    for (int ch = 1; ch <= 0xFF; ++ch) {
        std::uint8_t back = 0;
        ASSERT_TRUE(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(ch)), back)) << ch;
        EXPECT_EQ(back, ch);
    }
}

TEST(Cp437, LowGlyphsAndTextConversion) {
    EXPECT_EQ(cp437_to_unicode(0x00), U' ');
    EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(0x10), U'\u25BA');
    EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
    std::uint8_t ch = 0;
    EXPECT_TRUE(unicode_to_cp437(U' ', ch));
    EXPECT_EQ(ch, 0x20);
    EXPECT_TRUE(unicode_to_cp437(U'\n', ch));
    EXPECT_EQ(ch, '\n');
    EXPECT_FALSE(unicode_to_cp437(U'\u20AC', ch));
    EXPECT_EQ(cp437_to_utf8("\xc9\xcd\xbb"), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");
    // The three bytes of the euro sign give one question mark, as does the stray 0xFF.
    EXPECT_EQ(utf8_to_cp437("K\xc3\xa4se \xe2\x82\xac \xff!"), "K\x84se ? ?!");
    // An unfinished sequence gives one question mark per byte, here two.
    EXPECT_EQ(utf8_to_cp437("\xe2\x94"), "??");  // cut short
}

}  // namespace

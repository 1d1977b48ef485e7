// String routines and the text scrambler.

#include "shared/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace shared;

// Checks the path and text helpers, then the scrambler, which XORs text with a repeating key and
// can write the result as hex digits. Results are held to 255 characters, so several cases sit at
// or beyond that length. The scrambler tests pass their key in, except the first, which goes
// through the environment variable and clears it again at the end.
TEST(Strings, Backslashes) {
    EXPECT_EQ(AddBackslash("C:\\DIR\\"), "C:\\DIR\\");
    EXPECT_EQ(AddBackslash("C:\\DIR"), "C:\\DIR\\");
    EXPECT_EQ(AddBackslash(""), "\\");
    // With 255 characters there is no room left for the backslash, so the length stays the same.
    EXPECT_EQ(AddBackslash(std::string(255, 'x')).size(), 255u);
    // One backslash is taken off per call, not the whole run.
    EXPECT_EQ(StripTrailingBackslash("C:\\DIR\\\\"), "C:\\DIR\\");
    EXPECT_EQ(StripTrailingBackslash("C:\\"), "C:");
    EXPECT_EQ(StripTrailingBackslash("\\"), "");
    EXPECT_EQ(StripTrailingBackslash("C:\\DIR"), "C:\\DIR");
}

TEST(Strings, KeepLeftRightRemoveTrim) {
    EXPECT_EQ(KeepLeft("ABC", 2), "AB");
    EXPECT_EQ(KeepLeft("ABC", 5), "ABC");
    EXPECT_EQ(KeepLeft("ABC", 0), "");
    EXPECT_EQ(KeepRight("ABC", 2), "BC");
    EXPECT_EQ(KeepRight("ABC", 5), "ABC");
    EXPECT_EQ(KeepRight("ABC", 0), "");
    EXPECT_EQ(RemoveSubstring("ProgramName=GAME.EXE", "ProgramName="), "GAME.EXE");
    EXPECT_EQ(RemoveSubstring("Other=1", "ProgramName="), "Other=1");
    // The first match alone is removed; the second "-" stays.
    EXPECT_EQ(RemoveSubstring("a-b-c", "-"), "ab-c");
    // Control characters such as 01h count as blanks here, along with space and tab.
    EXPECT_EQ(TrimBlanks(" \t \x01 "), "");
    EXPECT_EQ(TrimBlanks("\t key = value \r"), "key = value");
    EXPECT_EQ(TrimBlanks(std::string(300, 'z')).size(), 255u);
}

TEST(Strings, FormatHexWord) {
    EXPECT_EQ(FormatHexWord(10), "000A");
    EXPECT_EQ(FormatHexWord(65535), "FFFF");
    EXPECT_EQ(FormatHexWord(0x1234), "1234");
    EXPECT_EQ(FormatHexWord(0), "0000");
}

TEST(Scrambler, BuiltInKeyHasTheFixedForm) {
    const std::string key = kBuiltInScrambleKey;
    ASSERT_EQ(key.size(), 12u);
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i == 4) {
            EXPECT_EQ(key[i], '-');
        } else {
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(key[i]))) << i;
        }
    }
    // A value inherited from the caller's environment would hide the built-in key, so it is
    // cleared first.
    unsetenv("TUVKPRO_SCRAMBLE_KEY");
    EXPECT_EQ(DefaultScrambleKey(), key);
    setenv("TUVKPRO_SCRAMBLE_KEY", "SITE-SPECIFIC", 1);
    EXPECT_EQ(DefaultScrambleKey(), "SITE-SPECIFIC");
    // A variable that is set but empty counts as not set: the built-in key is used.
    setenv("TUVKPRO_SCRAMBLE_KEY", "", 1);
    EXPECT_EQ(DefaultScrambleKey(), key);
    unsetenv("TUVKPRO_SCRAMBLE_KEY");
}

TEST(Scrambler, StoredFormOfTheDefaultKeyStaysReadable) {
    // A password stored by an earlier version with the built-in key: each
    // character is the text XOR the key, written as two hex digits.
    const std::string text = "secret";
    std::string stored;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X",
                      static_cast<unsigned char>(text[i] ^ kBuiltInScrambleKey[i % 12]));
        stored += buf;
    }
    EXPECT_EQ(ScrambleToHex(text, kBuiltInScrambleKey), stored);
    EXPECT_EQ(UnscrambleFromHex(stored, kBuiltInScrambleKey), text);
}

TEST(Scrambler, RoundTrips) {
    const std::string_view key = "ABCD-EFGHIJK";
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // 11, 12 and 13 lie around the key's length of 12, where the key starts over; 127 is the
    // longest text whose digits (254) fit into 255.
    for (std::size_t len : {0u, 1u, 11u, 12u, 13u, 80u, 127u}) {
        std::string text = all.substr(100, len);
        std::string stored = ScrambleToHex(text, key);
        EXPECT_EQ(stored.size(), 2 * len);
        EXPECT_EQ(UnscrambleFromHex(stored, key), text) << len;
        // XOR with the same key twice gives the text back, so one routine serves both directions.
        EXPECT_EQ(ScrambleText(ScrambleText(text, key), key), text);
        std::string lower = stored;
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(UnscrambleFromHex(lower, key), text);
    }
    // 127 characters survive whole.
    EXPECT_EQ(ScrambleToHex(std::string(200, 'q'), key).size(), 255u);
    EXPECT_EQ(UnscrambleFromHex("", key), "");
}

TEST(Scrambler, BadDigitsGiveCodeZero) {
    const std::string_view key = "ABCD-EFGHIJK";
    std::string raw = UnscrambleFromHex("ZZ41", key);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0], static_cast<char>(0 ^ 'A'));  // 00 scrambled back with key 'A'
    EXPECT_EQ(raw[1], static_cast<char>(0x41 ^ 'B'));
    EXPECT_EQ(UnscrambleFromHex("4", key).size(), 1u);  // an odd last digit stands alone
    EXPECT_EQ(UnscrambleFromHex("4", key)[0], static_cast<char>(4 ^ 'A'));
}

TEST(Scrambler, KeyIsCutTo80) {
    const std::string key = std::string(80, 'a') + "b";
    // Zero bytes XOR the key give the key itself, so the output shows which key character was used
    // at each position.
    std::string text(81, '\0');
    std::string s = ScrambleText(text, key);
    EXPECT_EQ(s[80], 'a');  // position 81 uses the key's first character again
}

}  // namespace

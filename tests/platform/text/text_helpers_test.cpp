// The DOS text helpers: ASCII-only upper case, hexadecimal digits and the
// launcher's text-to-number; and DOS names upper-cased under a Turkish
// locale exactly as under "C".

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "turkish_locale.h"

namespace {

using namespace platform;

struct CaseCase {
    const char* text;
    const char* upper;
};

// Letters a to z change and nothing else does: the neighbours of the ASCII
// letters, digits, separators, and bytes from 0x80 up (code page 437 letters
// such as 0x81, and the bytes of a UTF-8 dotted or dotless i) stay.
const CaseCase kCaseCases[] = {
    {"", ""},
    {"file.txt", "FILE.TXT"},
    {"i", "I"},
    {"win.ini", "WIN.INI"},
    {"Readme.1st", "README.1ST"},
    {"c:\\tuvk\\bin", "C:\\TUVK\\BIN"},
    {"@az[`{", "@AZ[`{"},
    {"ALREADY", "ALREADY"},
    {"\x81"
     "ber.txt",
     "\x81"
     "BER.TXT"},
    {"\xC4\xB0\xC4\xB1", "\xC4\xB0\xC4\xB1"},
    {"\xE0\xFF\x80", "\xE0\xFF\x80"},
};

TEST(AsciiCase, Table) {
    for (const auto& c : kCaseCases) {
        EXPECT_EQ(ascii_upper(std::string_view(c.text)), c.upper) << c.text;
        std::string in_place = c.text;
        ascii_upper_in_place(in_place);
        EXPECT_EQ(in_place, c.upper) << c.text;
    }
}

TEST(AsciiCase, EveryByteAndTheLetterTest) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool lower = b >= 'a' && b <= 'z';
        const bool upper = b >= 'A' && b <= 'Z';
        EXPECT_EQ(ascii_upper(c), lower ? static_cast<char>(b - 32) : c) << b;
        EXPECT_EQ(is_ascii_letter(c), lower || upper) << b;
    }
}

TEST(HexDigits, FormatAndParse) {
    const std::string digits = "0123456789ABCDEF";
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(hex_digit(v), digits[v]);
        EXPECT_EQ(hex_digit(v + 0x30), digits[v]) << "only the low four bits count";
        EXPECT_EQ(hex_digit_value(digits[v]), static_cast<int>(v));
        EXPECT_EQ(hex_digit_value(static_cast<char>(std::tolower(digits[v]))), static_cast<int>(v));
    }
    for (const char c : {'/', ':', '@', 'G', '`', 'g', ' ', 'x', 'H', '\0', '\xB0'}) {
        EXPECT_EQ(hex_digit_value(c), -1) << static_cast<int>(c);
    }

    struct Case {
        std::uint32_t value;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {0, 2, "00"},
        {255, 2, "FF"},
        {0x1FF, 2, "FF"},
        {0x1234, 4, "1234"},
        {0xABC, 4, "0ABC"},
        {0xDEADBEEF, 8, "DEADBEEF"},
        {0x0000F00D, 8, "0000F00D"},
        {7, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_digits(c.value, c.digits), c.text) << c.value;
}

TEST(LauncherTextToNumber, Table) {
    constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* text;
        std::int64_t min, max;
        bool ok;
        std::int64_t value;  // the number, or the position of the fault
    };
    const Case cases[] = {
        {"123", kMin32, kMax32, true, 123},
        {"  42  ", kMin32, kMax32, true, 42},
        {"-5", -10, 10, true, -5},
        {"+7", kMin32, kMax32, true, 7},
        {"007", kMin32, kMax32, true, 7},
        {"1AH", kMin32, kMax32, true, 26},
        {"1ah", kMin32, kMax32, true, 26},
        {"0x1F", kMin32, kMax32, true, 31},
        {"0X1f", kMin32, kMax32, true, 31},
        {"7FFFFFFFH", kMin32, kMax32, true, kMax32},
        {"-2147483648", kMin32, kMax32, true, kMin32},
        // Faults: the position (from 1) of the character that could not be taken.
        {"", kMin32, kMax32, false, 1},
        {"   ", kMin32, kMax32, false, 1},
        {"  -  ", kMin32, kMax32, false, 4},  // no digit: just after the last non-blank
        {"H", kMin32, kMax32, false, 1},      // one character is decimal
        {"0x", kMin32, kMax32, false, 2},     // two characters are decimal
        {"-1AH", kMin32, kMax32, false, 1},   // hexadecimal takes no sign
        {"0x-1", kMin32, kMax32, false, 3},
        {"12a", kMin32, kMax32, false, 3},
        {" 12 3", kMin32, kMax32, false, 4},
        {"1G H", kMin32, kMax32, false, 2},
        {"2147483648", kMin32, kMax32, false, 10},
        {"-2147483649", kMin32, kMax32, false, 11},
        {"300", 0, 255, false, 3},
        {"-1", 0, 255, false, 2},
        {"100H", 0, 255, false, 3},
    };
    for (const auto& c : cases) {
        std::int64_t value = -99;
        EXPECT_EQ(launcher_text_to_number(c.text, c.min, c.max, value), c.ok)
            << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

// The programs run with the terminal's LC_CTYPE. Under a Turkish one the C
// library leaves 'i' as it is (or makes it the dotted capital), so a DOS name
// upper-cased through it would not name the file DOS names.
TEST(AsciiCase, DosNamesUpperCaseUnderATurkishLocaleAsUnderC) {
    std::array<char, 256> under_c{};
    for (int b = 0; b < 256; ++b) under_c[b] = ascii_upper(static_cast<char>(b));

    test_support::TurkishCtype turkish;
    if (!turkish.active()) GTEST_SKIP() << test_support::kNoTurkishLocale;
    // The locale is in force: the C library's own upper case of 'i' is not 'I'.
    ASSERT_NE(std::toupper('i'), 'I') << turkish.name();

    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(ascii_upper(static_cast<char>(b)), under_c[b]) << turkish.name() << " byte " << b;
    }
    for (const auto& c : kCaseCases) {
        EXPECT_EQ(ascii_upper(std::string_view(c.text)), c.upper)
            << turkish.name() << ' ' << c.text;
    }
    EXPECT_TRUE(dos_wildcard_match("*.INI", "win.ini"));
    EXPECT_TRUE(dos_wildcard_match("fi?e.txt", "FILE.TXT"));
    EXPECT_TRUE(is_dos_device_name("clock$"));
}

}  // namespace

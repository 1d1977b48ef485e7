// Key codes and the key-script language: pure decoding, checked with tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace {

using namespace platform;
using Kind = InputEvent::Kind;

// Key codes are checked along the ways they come about: from a key's name, from a typed character,
// and from a whole script that mixes both with mouse actions. A code holds the scan code in its
// high byte and the character in its low byte, which is 0 for keys without a character. The script
// parser turns text into a list of input events, and the small builders below make the lists it is
// compared with. On refusal the name decoder leaves its output alone, while the parser gives no
// events and a message.
TEST(KeyNames, DecodeToBiosWords) {
    // clang-format off
    struct Case {
        // Names match in either case, and shift+tab is another way to write BTab. With Ctrl the
        // low byte is the letter's place in the alphabet, so Ctrl+Z ends in 26, or 0x1A; with Alt
        // it is 0.
        const char* name;
        std::uint16_t code;
    } cases[] = {
        {"Enter", 0x1C0D}, {"Esc", 0x011B},   {"Tab", 0x0F09},    {"BTab", 0x0F00},
        {"Up", 0x4800},    {"Down", 0x5000},  {"Left", 0x4B00},   {"Right", 0x4D00},
        {"Home", 0x4700},  {"End", 0x4F00},   {"PgUp", 0x4900},   {"PgDn", 0x5100},
        {"Ins", 0x5200},   {"Del", 0x5300},   {"BkSp", 0x0E08},   {"Space", 0x3920},
        {"F1", 0x3B00},    {"F10", 0x4400},   {"F11", 0x8500},    {"F12", 0x8600},
        {"Shift+F1", 0x5400}, {"Shift+F10", 0x5D00}, {"Ctrl+F1", 0x5E00}, {"Ctrl+F10", 0x6700},
        {"Alt+F1", 0x6800},   {"Alt+F10", 0x7100},   {"Alt+F12", 0x8C00},
        {"Alt+X", 0x2D00}, {"Alt+x", 0x2D00}, {"Alt+Q", 0x1000}, {"Alt+M", 0x3200},
        {"Alt+1", 0x7800}, {"Alt+0", 0x8100}, {"Alt+-", 0x8200}, {"Alt+=", 0x8300},
        {"Ctrl+A", 0x1E01}, {"Ctrl+c", 0x2E03}, {"Ctrl+Z", 0x2C1A}, {"Ctrl+Y", 0x1519},
        {"Ctrl+Left", 0x7300}, {"Ctrl+Right", 0x7400}, {"Ctrl+PgUp", 0x8400},
        {"Ctrl+PgDn", 0x7600}, {"Ctrl+Home", 0x7700}, {"Ctrl+End", 0x7500},
        {"enter", 0x1C0D}, {"ESC", 0x011B}, {"shift+tab", 0x0F00},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::uint16_t code = 0;
        EXPECT_TRUE(key_code_from_name(c.name, code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(KeyNames, UnknownNamesAreRefused) {
    // The number of a function key takes no leading zero. Clicks and quoted texts belong to the
    // script language and are no key names, and a modifier is refused where the table has no such
    // combination.
    for (const char* name : {"", "Foo", "F0", "F13", "F01", "Alt+", "Alt+XY", "Alt+!", "Ctrl+1",
                             "Ctrl+", "Enter2", "Click(1,1)", "\"a\"", "Shift+X", "Alt+Enter"}) {
        // A marker value: a refused name must not leave half a code behind.
        std::uint16_t code = 0x1234;
        EXPECT_FALSE(key_code_from_name(name, code)) << name;
        EXPECT_EQ(code, 0x1234) << name;
    }
}

TEST(KeyCodes, TypedCharactersCarryTheUsKeyboardsScanCodes) {
    struct Case {
        // Shift changes only the low byte: a and A share scan code 0x1E. The control characters
        // 13, 9, 8 and 27 give the codes of Enter, Tab, BkSp and Esc, and 3 gives that of Ctrl+C.
        std::uint8_t ch;
        std::uint16_t code;
    } cases[] =
        {
            {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A},  {'1', 0x0231}, {'!', 0x0221},
            {'0', 0x0B30}, {' ', 0x3920}, {'\\', 0x2B5C}, {'|', 0x2B7C}, {'`', 0x2960},
            {'~', 0x297E}, {'"', 0x2822}, {'/', 0x352F},  {'?', 0x353F}, {'=', 0x0D3D},
            {'[', 0x1A5B}, {'}', 0x1B7D}, {13, 0x1C0D},   {9, 0x0F09},   {8, 0x0E08},
            {27, 0x011B},  {3, 0x2E03},   {0x81, 0x0081},  // a character no key gives: scan code 0,
                                                           // as from Alt and the keypad
        };
    for (const Case& c : cases) EXPECT_EQ(key_code_for_char(c.ch), c.code) << int(c.ch);
    // Here 0 is the answer for a character that has no code with this modifier.
    EXPECT_EQ(alt_key_code('!'), 0);
    EXPECT_EQ(ctrl_key_code('5'), 0);
}

// Sets the code alone; the other fields keep their InputEvent defaults, which matters because
// whole events are compared.
InputEvent key(std::uint16_t code) {
    InputEvent e;
    e.key = code;
    return e;
}

// Positions count from 0 here but from 1 in scripts. Button 1 is the left one and 2 the right one.
InputEvent mouse(Kind kind, int col0, int row0, std::uint8_t buttons) {
    InputEvent e;
    e.kind = kind;
    e.col0 = col0;
    e.row0 = row0;
    e.buttons = buttons;
    return e;
}

TEST(KeyScript, WordsTextsAndClicks) {
    // Words may be parted by blanks, tabs or line ends. A comment runs to the end of its line, so
    // the quotes and unknown words in it do no harm.
    const std::string script =
        "Enter Esc\n"
        "  \"Ab 1\"\tAlt+X   # a comment with \"quotes\" and Unknown words\n"
        "\"\xc3\xbc\"\n"  // u with diaeresis, typed as CP437 0x81
        "Click(1,1) RightClick( 80 , 25 )\n"
        "\"\"\n";
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(parse_key_script(script, events, error)) << error;
    // A quoted text gives one key for each character, not for each byte: the two UTF-8 bytes of
    // the third line become the single code 0x0081. The empty text at the end adds nothing, and a
    // click becomes a press and a release at the same cell.
    const std::vector<InputEvent> expected = {
        key(0x1C0D),
        key(0x011B),
        key(0x1E41),
        key(0x3062),
        key(0x3920),
        key(0x0231),
        key(0x2D00),
        key(0x0081),
        mouse(Kind::mouse_down, 0, 0, 1),
        mouse(Kind::mouse_up, 0, 0, 1),
        mouse(Kind::mouse_down, 79, 24, 2),
        mouse(Kind::mouse_up, 79, 24, 2),
    };
    EXPECT_EQ(events, expected);
}

TEST(KeyScript, DragIsAPressAMoveAndARelease) {
    std::vector<InputEvent> events;
    std::string error;
    // The press is at the first point, 30,4 or 29,3 from 0, and both the move and the release are
    // at the second. The button stays set throughout.
    ASSERT_TRUE(parse_key_script("drag( 30,4 , 80,25 ) Enter", events, error)) << error;
    const std::vector<InputEvent> expected = {
        mouse(Kind::mouse_down, 29, 3, 1),
        mouse(Kind::mouse_move, 79, 24, 1),
        mouse(Kind::mouse_up, 79, 24, 1),
        key(0x1C0D),
    };
    EXPECT_EQ(events, expected);
}

TEST(KeyScript, BadScriptsNameTheWordAndLine) {
    struct Case {
        // The cases cover a line number counted from 1, positions just off the 80 by 25 screen,
        // too few or too many numbers, and a text reported on the line where it opens.
        const char* script;
        const char* message_part;
    } cases[] = {
        {"Enter\nEntr", "line 2: unknown key name \"Entr\""},
        {"Click(0,1)", "bad click"},
        {"Click(81,1)", "bad click"},
        {"Click(1,26)", "bad click"},
        {"Click(1)", "bad click"},
        {"Click(a,b)", "bad click"},
        {"\"abc\nEnter", "line 1: text without its closing double quote"},
        {"\"\xe2\x82\xac\"", "character the PC cannot type"},  // the euro sign
        {"Alt+Enter", "unknown key name"},
        {"Drag(1,1,81,1)", "bad drag"},
        {"Drag(1,1,2)", "bad drag"},
        {"Drag(1,1,2,2,3)", "bad drag"},
        {"Drag(1,0,2,2)", "bad drag"},
    };
    for (const Case& c : cases) {
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_FALSE(parse_key_script(c.script, events, error)) << c.script;
        // Only a part of the message is compared, so its wording around that part may change.
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.script << " -> " << error;
        // In the first case a valid Enter comes before the bad word, so this shows that keys
        // parsed before an error are not handed out.
        EXPECT_TRUE(events.empty());
    }
}

}  // namespace

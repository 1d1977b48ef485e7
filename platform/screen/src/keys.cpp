/*
 * Turns key names, characters and whole scripts into BIOS key words and input events. A key word
 * holds the scan code in its high byte and the character code, or 0, in its low byte.
 * parse_key_script walks the script once: quoted text goes character by character through
 * key_code_for_char, click and drag words go through parse_positions, and other words go through
 * key_code_from_name. These converters meet in scan_of, whose table is built on first use and is
 * the only state kept between calls. Failures come back as false or 0, and the script parser adds
 * a message with the line number.
 */
#include "platform/screen.h"

// DOS key codes and the key-script language of the headless back end. All of
// it is pure: the BIOS words come from the US keyboard's scan codes, which are
// built below from the rows of the keyboard, not typed in one by one.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/cp437.h"
#include "platform/dos_text.h"

namespace platform {
namespace {

struct ScanTables {
    std::array<std::uint8_t, 128> scan{};  // scan code of each ASCII character, 0 for none
};

// The US keyboard: each row is the run of keys with consecutive scan codes,
// unshifted and shifted. A character's scan code is that of its key.
ScanTables build_scan_tables() {
    // The two strings of a row must have equal length, because the loop below looks for the end of
    // the plain one only. Position gives the code: in the row that starts at 0x1E, "s" is at index
    // 1 and gets 0x1F, and so does "S".
    struct Row {
        std::uint8_t first_scan;
        const char* plain;
        const char* shifted;
    };
    static constexpr Row kRows[] = {
        {0x02, "1234567890-=", "!@#$%^&*()_+"},
        {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
        {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
        {0x39, " ", " "},
    };
    ScanTables t;
    for (const Row& row : kRows) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            t.scan[static_cast<unsigned char>(row.plain[i])] =
                static_cast<std::uint8_t>(row.first_scan + i);
            t.scan[static_cast<unsigned char>(row.shifted[i])] =
                static_cast<std::uint8_t>(row.first_scan + i);
        }
    }
    return t;
}

std::uint8_t scan_of(char ch) {
    static const ScanTables tables = build_scan_tables();
    // A plain char may be signed, so the cast keeps characters from 128 up from becoming negative
    // indexes; they have no scan code here and give 0.
    const auto u = static_cast<unsigned char>(ch);
    return u < 128 ? tables.scan[u] : 0;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "F1".."F12" (already lower case): the number, or 0.
int function_number(std::string_view s) {
    // With at most two digits after the "f", the number cannot pass 99; the caller narrows it to
    // 1..12.
    if (s.size() < 2 || s.size() > 3 || s[0] != 'f') return 0;
    int n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
        n = n * 10 + (s[i] - '0');
    }
    // A leading zero is refused, so "f01" is not another spelling of "f1".
    return s[1] == '0' ? 0 : n;
}

struct NamedKey {
    // The lookup compares these with a lowered name, so an entry with a capital letter would never
    // match.
    const char* name;  // lower case
    std::uint16_t code;
};

// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {"enter", keys::kEnter},     {"esc", keys::kEsc},        {"tab", keys::kTab},
    {"btab", keys::kShiftTab},   {"shift+tab", keys::kShiftTab}, {"up", keys::kUp},
    {"down", keys::kDown},       {"left", keys::kLeft},      {"right", keys::kRight},
    {"home", keys::kHome},       {"end", keys::kEnd},        {"pgup", keys::kPgUp},
    {"pgdn", keys::kPgDn},       {"ins", keys::kIns},        {"del", keys::kDel},
    {"bksp", keys::kBackspace},  {"space", keys::kSpace},    {"ctrl+left", keys::kCtrlLeft},
    {"ctrl+right", keys::kCtrlRight}, {"ctrl+home", keys::kCtrlHome},
    {"ctrl+end", keys::kCtrlEnd}, {"ctrl+pgup", keys::kCtrlPgUp}, {"ctrl+pgdn", keys::kCtrlPgDn},
    {"ctrl+enter", keys::kCtrlEnter}, {"ctrl+bksp", keys::kCtrlBackspace},
};
// clang-format on

bool starts_with(std::string_view s, std::string_view prefix) {
    // substr shortens itself when s is the shorter one, so no length check is needed; an empty
    // prefix matches any text.
    return s.substr(0, prefix.size()) == prefix;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// "(col,row)" with optional blanks: 1-based cell, checked against the screen.
// "(n,n,...)" with exactly count numbers of one to three digits, blanks
// ignored, each pair a screen cell (col 1..80, row 1..25).
bool parse_positions(std::string_view s, int* out, int count) {
    // The blank-free copy has to live as long as the loop, because inner and d are views into it.
    std::string t;
    for (char c : s)
        if (!is_blank(c)) t += c;
    if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
    const std::string_view inner = std::string_view(t).substr(1, t.size() - 2);
    std::size_t start = 0;
    for (int n = 0; n < count; ++n) {
        const std::size_t comma = inner.find(',', start);
        // A comma must follow each number but the last. With count 2, "(5,7)" passes; "(5)" fails
        // at n = 0 for want of a comma, and "(5,7,9)" fails at n = 1 because one is still there.
        if ((comma == std::string_view::npos) != (n == count - 1)) return false;
        const std::string_view d = inner.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Three digits at most keep the sum below from overflowing, whatever the script holds.
        if (d.empty() || d.size() > 3) return false;
        out[n] = 0;
        for (char c : d) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            out[n] = out[n] * 10 + (c - '0');
        }
        // Even indexes are columns and odd ones rows. On failure, out may already hold some of the
        // numbers.
        const int limit = n % 2 == 0 ? kScreenCols : kScreenRows;
        if (out[n] < 1 || out[n] > limit) return false;
        start = comma + 1;
    }
    return true;
}

bool parse_position(std::string_view s, int& col, int& row) {
    // Parsing into a local array leaves the caller's col and row untouched when the text is bad.
    int p[2] = {0, 0};
    if (!parse_positions(s, p, 2)) return false;
    col = p[0];
    row = p[1];
    return true;
}

InputEvent key_event(std::uint16_t code) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = code;
    return e;
}

// Takes the 1-based cell of the script and stores it 0-based, so cell (1,1) becomes col0 0, row0
// 0.
InputEvent mouse_event(InputEvent::Kind kind, int col, int row, std::uint8_t button) {
    InputEvent e;
    e.kind = kind;
    e.col0 = col - 1;
    e.row0 = row - 1;
    e.buttons = button;
    return e;
}

}  // namespace

// The low byte is 0, as an Alt key yields no character: "q" gives 0x1000. Digits do not use their
// own scan codes but a run from 0x78, so "1" gives 0x7800 and "9" gives 0x8000. Characters without
// an Alt code return 0.
std::uint16_t alt_key_code(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    if (std::isalpha(u)) return static_cast<std::uint16_t>(scan_of(ch) << 8);
    if (ch >= '1' && ch <= '9') return static_cast<std::uint16_t>((0x78 + ch - '1') << 8);
    if (ch == '0') return 0x8100;
    if (ch == '-') return 0x8200;
    if (ch == '=') return 0x8300;
    return 0;
}

// Letters only, in either case; the low byte is the letter's place in the alphabet. For "c", scan
// code 0x2E and place 3 make 0x2E03.
std::uint16_t ctrl_key_code(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    if (!std::isalpha(u)) return 0;
    return static_cast<std::uint16_t>(scan_of(ch) << 8 | (ascii_upper(ch) - 'A' + 1));
}

std::uint16_t key_code_for_char(std::uint8_t ch) {
    switch (ch) {
        case 8:
            return keys::kBackspace;
        case 9:
            return keys::kTab;
        case 13:
            return keys::kEnter;
        case 27:
            return keys::kEsc;
        default:
            break;
    }
    if (ch >= 1 && ch <= 26) return ctrl_key_code(static_cast<char>('A' + ch - 1));
    // "A" becomes 0x1E41. A character with no key on the US keyboard, such as one from 128 up,
    // keeps a zero high byte and is carried by its code alone.
    return static_cast<std::uint16_t>(scan_of(static_cast<char>(ch)) << 8 | ch);
}

// Tries the fixed names, then function keys, then Alt and Ctrl with a single character. A bare
// letter such as "a" is not a key name; scripts type it as quoted text. On failure code is left as
// it was.
bool key_code_from_name(std::string_view name, std::uint16_t& code) {
    const std::string n = lower(name);
    for (const NamedKey& k : kNamedKeys) {
        if (n == k.name) {
            code = k.code;
            return true;
        }
    }
    struct Modifier {
        const char* prefix;
        std::uint16_t (*function)(int);
    };
    static constexpr Modifier kModifiers[] = {
        {"", keys::function_key},
        {"shift+", keys::shift_function_key},
        {"ctrl+", keys::ctrl_function_key},
        {"alt+", keys::alt_function_key},
    };
    // The empty prefix matches any name, so "shift+f3" is first tried whole; function_number
    // rejects it for its length and the loop goes on to the "shift+" entry.
    for (const Modifier& m : kModifiers) {
        if (!starts_with(n, m.prefix)) continue;
        const int f =
            function_number(std::string_view(n).substr(std::string_view(m.prefix).size()));
        if (f >= 1 && f <= 12) {
            code = m.function(f);
            return true;
        }
    }
    // Five characters mean exactly one after the prefix, which makes n[4] valid.
    if (n.size() == 5 && starts_with(n, "alt+")) {
        const std::uint16_t c = alt_key_code(n[4]);
        if (c != 0) {
            code = c;
            return true;
        }
    }
    if (n.size() == 6 && starts_with(n, "ctrl+")) {
        const std::uint16_t c = ctrl_key_code(n[5]);
        if (c != 0) {
            code = c;
            return true;
        }
    }
    return false;
}

// The result is all or nothing: a bad item empties events, even of what was parsed before it. A
// script of blanks and comments succeeds with no events.
bool parse_key_script(std::string_view script, std::vector<InputEvent>& events,
                      std::string& error) {
    events.clear();
    int line = 1;
    std::size_t i = 0;
    // Reads line at the moment of the call and returns false, so that an error path can end with
    // "return fail(...)".
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        events.clear();
        return false;
    };
    while (i < script.size()) {
        const char c = script[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < script.size() && script[i] != '\n') ++i;
            // The newline is left in place for the top of the loop, which counts it.
            continue;
        }
        if (c == '"') {
            // Stopping at a newline as well keeps a forgotten quote from swallowing the following
            // lines. There is no escape, so the text cannot contain a double quote.
            const std::size_t close = script.find_first_of("\"\n", i + 1);
            if (close == std::string_view::npos || script[close] != '"')
                return fail("text without its closing double quote");
            const std::string_view utf8 = script.substr(i + 1, close - i - 1);
            // Each character in turn; one that the PC character set lacks is an error
            // rather than a silent "?".
            std::size_t k = 0;
            while (k < utf8.size()) {
                // The lead byte tells how many bytes the character takes; if the text ends too
                // early, substr returns what is left.
                std::size_t len = 1;
                const auto lead = static_cast<unsigned char>(utf8[k]);
                if (lead >= 0xF0)
                    len = 4;
                else if (lead >= 0xE0)
                    len = 3;
                else if (lead >= 0xC0)
                    len = 2;
                const std::string_view one = utf8.substr(k, len);
                const std::string cp = utf8_to_cp437(one);
                // A "?" in the result counts as a failed conversion unless the script itself has
                // "?" there.
                if (cp.size() != 1 || (cp[0] == '?' && one != "?"))
                    return fail("text \"" + std::string(utf8) +
                                "\" holds a character the PC cannot type");
                events.push_back(key_event(key_code_for_char(static_cast<std::uint8_t>(cp[0]))));
                k += len;
            }
            i = close + 1;
            continue;
        }
        // A word runs to the next blank; a parenthesis keeps blanks inside it.
        std::size_t end = i;
        bool in_parens = false;
        while (end < script.size() && (in_parens || !is_blank(script[end]))) {
            // A newline ends the word even inside an open parenthesis, so the line count stays
            // right and the unclosed position is reported on its own line.
            if (script[end] == '\n') break;
            if (script[end] == '(') in_parens = true;
            if (script[end] == ')') in_parens = false;
            ++end;
        }
        const std::string_view word = script.substr(i, end - i);
        // Matching uses the lowered copy; the messages quote word as the script spells it.
        const std::string w = lower(word);
        i = end;
        const bool right = starts_with(w, "rightclick(");
        if (right || starts_with(w, "click(")) {
            int col = 0, row = 0;
            // The offsets 10 and 5 are the lengths of "rightclick" and "click", so the opening
            // parenthesis stays in the text, as parse_positions requires.
            if (!parse_position(std::string_view(w).substr(right ? 10 : 5), col, row))
                return fail("bad click \"" + std::string(word) +
                            "\" (col 1..80, row 1..25, as Click(col,row))");
            const std::uint8_t button = right ? 2 : 1;
            events.push_back(mouse_event(InputEvent::Kind::mouse_down, col, row, button));
            events.push_back(mouse_event(InputEvent::Kind::mouse_up, col, row, button));
            continue;
        }
        if (starts_with(w, "drag(")) {
            // Press at the first cell, move to the second, release there.
            int p[4] = {0, 0, 0, 0};
            if (!parse_positions(std::string_view(w).substr(4), p, 4))
                return fail("bad drag \"" + std::string(word) +
                            "\" (as Drag(col,row,col,row), col 1..80, row 1..25)");
            events.push_back(mouse_event(InputEvent::Kind::mouse_down, p[0], p[1], 1));
            events.push_back(mouse_event(InputEvent::Kind::mouse_move, p[2], p[3], 1));
            events.push_back(mouse_event(InputEvent::Kind::mouse_up, p[2], p[3], 1));
            continue;
        }
        std::uint16_t code = 0;
        if (!key_code_from_name(word, code))
            return fail("unknown key name \"" + std::string(word) + "\"");
        events.push_back(key_event(code));
    }
    error.clear();
    return true;
}

}  // namespace platform

// The terminal back end, through ncursesw. It shows the cells (CP437 glyphs as
// Unicode, DOS attributes as curses colours), turns keys and mouse reports into
// DOS key codes and mouse events, redraws after a resize, hands the terminal
// to children in its normal mode, and puts the terminal back on every way out:
// shutdown at the orderly end, and a signal-safe reset after a crash.
//
// Colours: DOS numbers colours blue-green-red from bit 0, curses red-green-blue;
// the map below swaps them. A terminal with 16 colours and 129 colour pairs gets
// one pair per foreground (16) and background (8); a terminal with 8 colours
// and 64 pairs (xterm, screen, linux, rxvt) one pair per foreground (8) and
// background (8), grey on black taking pair 0, and shows the bright
// foregrounds in bold. The blink bit is not shown.
//
// A terminal that cannot place the cursor (TERM=dumb) is not taken: the
// program then runs headless. A terminal smaller than 80x25 shows a notice
// that asks for 80x25 instead of a cut screen, and keys typed meanwhile are
// dropped (they would answer a box nobody sees); the screen comes back when
// the terminal has grown.
//
// A child may leave colours set or the cursor hidden: after every child and
// at the end the terminal's attributes, colours and cursor are reset.
//
// Waiting for a key polls the terminal and looks at pending stop requests in
// between, so a SIGTERM while the program waits ends it in good order.
//
// Keys: the terminal runs raw, so Ctrl+C, Ctrl+S and the like arrive as keys,
// as they do from the PC's BIOS. Alt+key arrives as Esc followed by the key
// within the escape delay.

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

// The curses headers come last and without their function-like macros
// (erase(), clear() ...), which would clash with the standard library.
#define NCURSES_NOMACROS 1
#include <curses.h>

#include "platform/cp437.h"
#include "platform/lifetime.h"
#include "platform/lifetime_seams.h"
#include "screen_state.h"

namespace platform::detail {
namespace {

// ---- What the crash handler needs, kept in plain static storage ----------------

struct TerminalRestore {
    char reset_sequence[512]{};
    std::size_t reset_length = 0;
    // Attributes, colours and cursor back to normal: written after a child and
    // after the terminal is given back.
    std::string modes_sequence;
    termios saved_termios{};
    int tty_fd = -1;
    volatile std::sig_atomic_t terminal_held = 0;
};
TerminalRestore g_restore;

// Appends a terminfo string without its "$<n>" padding marks.
void add_reset_string(const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    for (std::size_t i = 0; s[i] != 0; ++i) {
        if (s[i] == '$' && s[i + 1] == '<') {
            const char* close = std::strchr(s + i, '>');
            if (close != nullptr) {
                i = static_cast<std::size_t>(close - s);
                continue;
            }
        }
        if (g_restore.reset_length + 1 < sizeof g_restore.reset_sequence) {
            g_restore.reset_sequence[g_restore.reset_length++] = s[i];
        }
    }
}

const char* capability(const char* name) {
    return tigetstr(name);
}

// ---- Locale: the glyphs need a UTF-8 character type -----------------------------

bool utf8_codeset() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool ensure_utf8_locale() {
    std::setlocale(LC_CTYPE, "");
    if (utf8_codeset()) return true;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && utf8_codeset()) return true;
    std::setlocale(LC_CTYPE, "");
    return false;
}

// ---- Colours -------------------------------------------------------------------

constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourModel { none, eight, sixteen };

// ---- Glyphs when the terminal cannot take UTF-8: line characters by the
// terminal's own line-drawing set, blocks by its board and block, the rest as
// ASCII where the PC shows a letter and "?" otherwise.
chtype fallback_glyph(std::uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return ch;
    if (ch == 0x00) return ' ';
    // The line-drawing set has single lines only: double lines share them.
    const struct {
        const char* codes;
        chtype glyph;
    } groups[] = {
        {"\xB3\xBA", ACS_VLINE},
        {"\xC4\xCD", ACS_HLINE},
        {"\xDA\xC9\xD5\xD6", ACS_ULCORNER},
        {"\xBF\xBB\xB8\xB7", ACS_URCORNER},
        {"\xC0\xC8\xD4\xD3", ACS_LLCORNER},
        {"\xD9\xBC\xBE\xBD", ACS_LRCORNER},
        {"\xC3\xCC\xC6\xC7", ACS_LTEE},
        {"\xB4\xB9\xB5\xB6", ACS_RTEE},
        {"\xC2\xCB\xD1\xD2", ACS_TTEE},
        {"\xC1\xCA\xCF\xD0", ACS_BTEE},
        {"\xC5\xCE\xD8\xD7", ACS_PLUS},
        {"\xB0\xB1\xB2", ACS_CKBOARD},
        {"\xDB\xDC\xDD\xDE\xDF", ACS_BLOCK},
        {"\x07\xF9\xFA\xFE", ACS_BULLET},
        {"\x10", '>'},
        {"\x11", '<'},
        {"\x18\x1E", '^'},
        {"\x19\x1F", 'v'},
        {"\xFF", ' '},
    };
    for (const auto& g : groups)
        if (std::strchr(g.codes, ch) != nullptr) return g.glyph;
    return '?';
}

class TerminalBackend final : public ScreenBackend {
  public:
    TerminalBackend(SCREEN* screen, FILE* own_input, bool utf8)
        : m_screen(screen), m_own_input(own_input), m_utf8(utf8) {
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        meta(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        set_escdelay(25);
        setup_colours();
        m_mouse = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED |
                                BUTTON3_RELEASED | REPORT_MOUSE_POSITION,
                            nullptr) != 0;
        mouseinterval(0);
        setup_extended_keys();

        if (m_mouse && capability("kmous") != nullptr)
            add_reset_string("\033[?1000l\033[?1002l\033[?1003l\033[?1006l");
        add_reset_string(capability("sgr0"));
        add_reset_string(capability("op"));
        add_reset_string(capability("cnorm"));
        add_reset_string(capability("rmkx"));
        add_reset_string(capability("rmcup"));
        g_restore.modes_sequence.clear();
        for (const char* cap : {"sgr0", "op", "cnorm"}) {
            const char* text = capability(cap);
            if (text != nullptr && text != reinterpret_cast<const char*>(-1)) {
                g_restore.modes_sequence += text;
            }
        }
        g_restore.terminal_held = 1;
    }

    ~TerminalBackend() override { shutdown(); }

    void flush() override {
        if (m_shut || m_suspended) return;
        draw();
    }

    bool poll(bool keys_only) override {
        if (m_shut) return false;
        flush();
        while (fetch(false)) {
        }
        for (const InputEvent& e : m_queue)
            if (!keys_only || e.kind == InputEvent::Kind::key) return true;
        return false;
    }

    InputEvent read(bool keys_only) override {
        InputEvent esc;
        esc.key = keys::kEsc;
        if (m_shut || m_gone) return esc;
        flush();
        for (;;) {
            while (!m_queue.empty()) {
                const InputEvent e = m_queue.front();
                m_queue.pop_front();
                if (!keys_only || e.kind == InputEvent::Kind::key) return e;
            }
            if (fetch(true)) {
                m_failed_reads = 0;
            } else if (++m_failed_reads > kFailedReadsAllowed) {
                // The terminal is gone without a hang-up signal: end rather than spin.
                std::fputs("tuvk: the terminal does not answer any more; ending\n", stderr);
                m_gone = true;
                terminate_program(3);
            }
            if (m_shut || m_gone) return esc;
        }
    }

    void suspend() override {
        if (m_shut || m_suspended) return;
        draw();
        endwin();
        g_restore.terminal_held = 0;
        m_suspended = true;
    }

    void resume() override {
        if (m_shut || !m_suspended) return;
        m_suspended = false;
        g_restore.terminal_held = 1;
        // What the child left set is reset before curses, which believes the
        // terminal is as it left it, draws again.
        write_modes_reset();
        curs_set(1);
        m_visibility = 1;
        clearok(curscr, TRUE);
        m_full = true;
        draw();
    }

    void shutdown() override {
        if (m_shut) return;
        m_shut = true;
        if (!m_suspended) {
            draw();
            endwin();
        }
        write_modes_reset();
        g_restore.terminal_held = 0;
        delscreen(m_screen);
        if (m_own_input != nullptr) std::fclose(m_own_input);
        m_own_input = nullptr;
    }

    void redraw() override {
        if (m_shut) return;
        clearok(curscr, TRUE);
        m_full = true;
    }

    void beep() override {
        if (!m_shut && !m_suspended) ::beep();
    }

    bool mouse() override { return m_mouse; }

  private:
    static void write_modes_reset() {
        std::fflush(stdout);
        std::size_t done = 0;
        while (done < g_restore.modes_sequence.size()) {
            const ssize_t n = ::write(1, g_restore.modes_sequence.data() + done,
                                      g_restore.modes_sequence.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }

    // The pair of an 8-colour terminal: grey on black (7 on 0) is pair 0,
    // the terminal's own colours; the other 63 combinations take 1 to 63.
    static short eight_colour_pair(int fg, int bg) {
        const int index = bg * 8 + fg;
        return static_cast<short>(index == 7 ? 0 : index < 7 ? index + 1 : index);
    }

    void setup_colours() {
        if (!has_colors() || start_color() == ERR) return;
        if (COLORS >= 16 && COLOR_PAIRS >= 129) {
            m_colours = ColourModel::sixteen;
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 16; ++fg)
                    init_pair(static_cast<short>(1 + bg * 16 + fg),
                              static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                              kCursesColour[bg]);
        } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
            m_colours = ColourModel::eight;
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg) {
                    const short pair = eight_colour_pair(fg, bg);
                    if (pair != 0) init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
                }
        }
    }

    void colour_for(std::uint8_t attr, attr_t& a, short& pair) const {
        const int fg = attr & 0x0F;
        const int bg = (attr >> 4) & 0x07;
        a = A_NORMAL;
        pair = 0;
        switch (m_colours) {
            case ColourModel::sixteen:
                pair = static_cast<short>(1 + bg * 16 + fg);
                break;
            case ColourModel::eight:
                pair = eight_colour_pair(fg & 7, bg);
                if (fg & 8) a |= A_BOLD;
                break;
            case ColourModel::none:
                if (bg != 0) a |= A_REVERSE;
                if (fg & 8) a |= A_BOLD;
                break;
        }
    }

    // Keys that terminals report under extended names (xterm's modifier forms).
    void setup_extended_keys() {
        struct Extended {
            const char* cap;
            std::uint16_t code;
        };
        static constexpr Extended kExtended[] = {
            {"kLFT5", keys::kCtrlLeft}, {"kRIT5", keys::kCtrlRight},
            {"kHOM5", keys::kCtrlHome}, {"kEND5", keys::kCtrlEnd},
            {"kPRV5", keys::kCtrlPgUp}, {"kNXT5", keys::kCtrlPgDn},
            {"kUP5", 0x8D00},           {"kDN5", 0x9100},
            {"kIC5", 0x9200},           {"kDC5", 0x9300},
            {"kLFT3", 0x9B00},          {"kRIT3", 0x9D00},
            {"kUP3", 0x9800},           {"kDN3", 0xA000},
            {"kHOM3", 0x9700},          {"kEND3", 0x9F00},
            {"kPRV3", 0x9900},          {"kNXT3", 0xA100},
            {"kIC3", 0xA200},           {"kDC3", 0xA300},
        };
        for (const Extended& e : kExtended) {
            const char* s = capability(e.cap);
            if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
            const int code = key_defined(s);
            if (code > 0) m_extended[code] = e.code;
        }
    }

    bool too_small() const {
        int rows = 0, cols = 0;
        getmaxyx(stdscr, rows, cols);
        return rows < kScreenRows || cols < kScreenCols;
    }

    // In place of a cut screen: what the program needs, in the terminal's
    // own colours, as far as the terminal can show it.
    void draw_size_notice() {
        int rows = 0, cols = 0;
        getmaxyx(stdscr, rows, cols);
        werase(stdscr);
        const std::string text = "This program needs a terminal of at least 80x25; this one is " +
                                 std::to_string(cols) + "x" + std::to_string(rows) +
                                 ". Please enlarge it.";
        int row = 0, col = 0;
        for (const char c : text) {
            if (row >= rows) break;
            mvwaddch(stdscr, row, col, static_cast<chtype>(static_cast<unsigned char>(c)));
            if (++col >= cols) {
                col = 0;
                ++row;
            }
        }
        if (m_visibility != 0) {
            curs_set(0);
            m_visibility = 0;
        }
        wnoutrefresh(stdscr);
        doupdate();
        m_full = true;  // the whole screen is drawn again once it fits
    }

    void draw() {
        if (too_small()) {
            draw_size_notice();
            return;
        }
        int rows = 0, cols = 0;
        getmaxyx(stdscr, rows, cols);
        if (m_full) werase(stdscr);
        const auto& s = screen_state();
        for (int r = 0; r < kScreenRows && r < rows; ++r) {
            for (int c = 0; c < kScreenCols && c < cols; ++c) {
                const std::size_t i = static_cast<std::size_t>(r * kScreenCols + c);
                const Cell cell = s.cells[i];
                if (!m_full && cell == m_shown[i]) continue;
                m_shown[i] = cell;
                attr_t a = A_NORMAL;
                short pair = 0;
                colour_for(cell.attr, a, pair);
                if (m_utf8) {
                    const wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
                    cchar_t cc;
                    setcchar(&cc, wc, a, pair, nullptr);
                    mvwadd_wch(stdscr, r, c, &cc);
                } else {
                    mvwaddch(stdscr, r, c, fallback_glyph(cell.ch) | a | COLOR_PAIR(pair));
                }
            }
        }
        m_full = false;
        const bool on_terminal = s.cursor_row0 < rows && s.cursor_col0 < cols;
        const int visibility = !on_terminal || (s.cursor_shape & 0x2000) ? 0
                               : ((s.cursor_shape >> 8) & 0x1F) <= 2     ? 2
                                                                         : 1;
        if (visibility != m_visibility) {
            curs_set(visibility);
            m_visibility = visibility;
        }
        if (on_terminal) wmove(stdscr, s.cursor_row0, s.cursor_col0);
        wnoutrefresh(stdscr);
        doupdate();
    }

    void push_key(std::uint16_t code) {
        if (too_small()) return;  // typed at the notice, not at the program's screen
        InputEvent e;
        e.key = code;
        m_queue.push_back(e);
    }

    void push_mouse(InputEvent::Kind kind, int col0, int row0, std::uint8_t buttons) {
        if (too_small()) return;
        InputEvent e;
        e.kind = kind;
        e.col0 = col0 < 0 ? 0 : col0 >= kScreenCols ? kScreenCols - 1 : col0;
        e.row0 = row0 < 0 ? 0 : row0 >= kScreenRows ? kScreenRows - 1 : row0;
        e.buttons = buttons;
        m_queue.push_back(e);
    }

    // Reads one report from the terminal into the queue. False when none came
    // (a poll found nothing, or a blocking read was interrupted).
    bool fetch(bool wait) {
        wint_t ch = 0;
        int kind = ERR;
        bool input_seen = false;
        for (;;) {
            act_on_stop_request();
            wtimeout(stdscr, 0);
            kind = wget_wch(stdscr, &ch);
            if (kind != ERR || !wait) break;
            // The terminal said there was input, yet none came: it is gone.
            if (input_seen) return false;
            pollfd p{g_restore.tty_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, kPollMs);
            if (ready > 0) {
                if ((p.revents & POLLIN) == 0) return false;  // hung up or invalid
                input_seen = true;
            }
            // A timeout or a signal (a resize among them): look again.
        }
        if (kind == ERR) return false;
        if (kind == KEY_CODE_YES) {
            key_code(static_cast<int>(ch));
            return true;
        }
        if (ch == 27) {
            // Esc alone, or Alt with the key that follows at once.
            wtimeout(stdscr, 0);
            wint_t next = 0;
            const int next_kind = wget_wch(stdscr, &next);
            if (next_kind == ERR) {
                push_key(keys::kEsc);
            } else if (next_kind == OK && alt_code(next) != 0) {
                push_key(alt_code(next));
            } else {
                push_key(keys::kEsc);
                if (next_kind == KEY_CODE_YES)
                    key_code(static_cast<int>(next));
                else
                    character(next);
            }
            return true;
        }
        character(ch);
        return true;
    }

    static std::uint16_t alt_code(wint_t ch) {
        if (ch == 13 || ch == 10) return 0x1C00;
        if (ch == 8 || ch == 127) return 0x0E00;
        if (ch < 128) return alt_key_code(static_cast<char>(ch));
        return 0;
    }

    void character(wint_t ch) {
        switch (ch) {
            case 13:
            case 10:
                push_key(keys::kEnter);
                return;
            case 9:
                push_key(keys::kTab);
                return;
            case 8:
            case 127:
                push_key(keys::kBackspace);
                return;
            case 27:
                push_key(keys::kEsc);
                return;
            case 0:
                push_key(0x0300);
                return;  // Ctrl+@
            case 28:
                push_key(0x2B1C);
                return;  // Ctrl+Backslash
            case 29:
                push_key(0x1B1D);
                return;  // Ctrl+]
            case 30:
                push_key(0x071E);
                return;  // Ctrl+^
            case 31:
                push_key(0x0C1F);
                return;  // Ctrl+_
            default:
                break;
        }
        if (ch >= 1 && ch <= 26) {
            push_key(ctrl_key_code(static_cast<char>('A' + ch - 1)));
            return;
        }
        std::uint8_t cp = 0;
        if (unicode_to_cp437(static_cast<char32_t>(ch), cp)) push_key(key_code_for_char(cp));
    }

    void key_code(int k) {
        if (k >= KEY_F(1) && k <= KEY_F(60)) {
            const int n = k - KEY_F(0);
            const int f = (n - 1) % 12 + 1;
            switch ((n - 1) / 12) {
                case 0:
                    push_key(keys::function_key(f));
                    break;
                case 1:
                    push_key(keys::shift_function_key(f));
                    break;
                case 2:
                    push_key(keys::ctrl_function_key(f));
                    break;
                case 4:
                    push_key(keys::alt_function_key(f));
                    break;
                default:
                    break;  // Ctrl+Shift: the PC has no code for it
            }
            return;
        }
        switch (k) {
            case KEY_UP:
            case KEY_SR:
                push_key(keys::kUp);
                return;
            case KEY_DOWN:
            case KEY_SF:
                push_key(keys::kDown);
                return;
            case KEY_LEFT:
            case KEY_SLEFT:
                push_key(keys::kLeft);
                return;
            case KEY_RIGHT:
            case KEY_SRIGHT:
                push_key(keys::kRight);
                return;
            case KEY_HOME:
            case KEY_SHOME:
            case KEY_A1:
                push_key(keys::kHome);
                return;
            case KEY_END:
            case KEY_SEND:
            case KEY_C1:
                push_key(keys::kEnd);
                return;
            case KEY_PPAGE:
            case KEY_SPREVIOUS:
            case KEY_A3:
                push_key(keys::kPgUp);
                return;
            case KEY_NPAGE:
            case KEY_SNEXT:
            case KEY_C3:
                push_key(keys::kPgDn);
                return;
            case KEY_B2:
                push_key(0x4C00);
                return;
            case KEY_IC:
            case KEY_SIC:
                push_key(keys::kIns);
                return;
            case KEY_DC:
            case KEY_SDC:
                push_key(keys::kDel);
                return;
            case KEY_BTAB:
                push_key(keys::kShiftTab);
                return;
            case KEY_BACKSPACE:
                push_key(keys::kBackspace);
                return;
            case KEY_ENTER:
                push_key(keys::kEnter);
                return;
            case KEY_RESIZE:
                m_full = true;
                draw();
                return;
            case KEY_MOUSE:
                mouse_report();
                return;
            default:
                break;
        }
        const auto it = m_extended.find(k);
        if (it != m_extended.end()) push_key(it->second);
    }

    void mouse_report() {
        MEVENT me{};
        if (getmouse(&me) != OK) return;
        using Kind = InputEvent::Kind;
        if (me.bstate & BUTTON1_PRESSED) {
            m_buttons |= 1;
            push_mouse(Kind::mouse_down, me.x, me.y, 1);
        }
        if (me.bstate & BUTTON3_PRESSED) {
            m_buttons |= 2;
            push_mouse(Kind::mouse_down, me.x, me.y, 2);
        }
        if (me.bstate & BUTTON1_RELEASED) {
            m_buttons &= static_cast<std::uint8_t>(~1u);
            push_mouse(Kind::mouse_up, me.x, me.y, 1);
        }
        if (me.bstate & BUTTON3_RELEASED) {
            m_buttons &= static_cast<std::uint8_t>(~2u);
            push_mouse(Kind::mouse_up, me.x, me.y, 2);
        }
        if ((me.bstate & REPORT_MOUSE_POSITION) && m_buttons != 0)
            push_mouse(Kind::mouse_move, me.x, me.y, m_buttons);
    }

    static constexpr int kFailedReadsAllowed = 1000;
    static constexpr int kPollMs = 200;  // how long a key wait sleeps between looks

    SCREEN* m_screen;
    FILE* m_own_input;
    bool m_utf8;
    ColourModel m_colours = ColourModel::none;
    bool m_mouse = false;
    bool m_shut = false;
    bool m_suspended = false;
    bool m_full = true;
    int m_visibility = -1;
    std::uint8_t m_buttons = 0;
    int m_failed_reads = 0;
    bool m_gone = false;  // reads failed for good; reads on the way out answer Esc
    CellArray m_shown{};
    std::deque<InputEvent> m_queue;
    std::map<int, std::uint16_t> m_extended;
};

}  // namespace

std::unique_ptr<ScreenBackend> make_terminal_backend(std::string& reason) {
    // The fatal-signal handlers go in first, so that curses leaves SIGINT and
    // SIGTERM to them (it only takes signals nobody handles).
    install_fatal_signal_handlers();
    FILE* own_input = nullptr;
    FILE* input = stdin;
    if (!isatty(0)) {
        own_input = std::fopen("/dev/tty", "r");
        if (own_input == nullptr) {
            reason = "there is no terminal to read keys from";
            return nullptr;
        }
        input = own_input;
    }
    termios saved{};
    if (tcgetattr(fileno(input), &saved) != 0) {
        if (own_input != nullptr) std::fclose(own_input);
        reason = "there is no terminal to read keys from";
        return nullptr;
    }
    const bool utf8 = ensure_utf8_locale();
    SCREEN* screen = newterm(nullptr, stdout, input);
    if (screen == nullptr) {
        if (own_input != nullptr) std::fclose(own_input);
        reason = "the terminal type is unknown (check TERM)";
        return nullptr;
    }
    set_term(screen);
    const char* cup = tigetstr("cup");
    if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
        // Nothing was drawn yet: the terminal is let go untouched.
        endwin();
        delscreen(screen);
        if (own_input != nullptr) std::fclose(own_input);
        const char* term = std::getenv("TERM");
        reason = "the terminal cannot position the cursor (TERM=" +
                 std::string(term != nullptr ? term : "") + ")";
        return nullptr;
    }
    g_restore.saved_termios = saved;
    g_restore.tty_fd = fileno(input);
    g_restore.reset_length = 0;
    return std::make_unique<TerminalBackend>(screen, own_input, utf8);
}

void terminal_crash_restore() noexcept {
    if (!g_restore.terminal_held) return;
    g_restore.terminal_held = 0;
    std::size_t done = 0;
    while (done < g_restore.reset_length) {
        const ssize_t n =
            ::write(1, g_restore.reset_sequence + done, g_restore.reset_length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (g_restore.tty_fd >= 0) tcsetattr(g_restore.tty_fd, TCSANOW, &g_restore.saved_termios);
}

}  // namespace platform::detail

#pragma once
// The help viewer: a help file of packed topics with names, a topic index and
// cross-references, read by HelpFile and shown by HelpWindow.
//
// The file ("OPH1") holds a 34-byte header, the topics' name offsets, a name
// block of bit-complemented names, the topic index, a directory of packed
// topics (position and length each) and the packed texts. A packed text is a
// stream of 4-bit codes, low half of each byte first: codes 0 to 14 stand for
// the header's character table, 15 is followed by a literal byte (low half,
// then high half). An unpacked topic holds lines ended by CR, pages ended by
// FF (paged files), attribute switches 1, 2, 3 and 5 (5 marks the text of a
// cross-reference), and cross-references: byte 4 and the target topic as a
// little-endian word, before the reference text. Byte 0 ends the topic.
//
// Every number in the file is checked before it is used: a damaged file gives
// a status, never a crash.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialog.h"
#include "kit/window.h"
#include "platform/files.h"

namespace kit {

// Statuses of the help viewer.
constexpr std::uint16_t kStatusNotHelpFile = 8220;  // the first four bytes are not "OPH1"
constexpr std::uint16_t kStatusBadTopic = 18221;    // no such topic in the file
constexpr std::uint16_t kStatusReadError = 10000;   // plus the DOS error

// Bytes of an unpacked topic.
constexpr std::uint8_t kHelpEnd = 0;
constexpr std::uint8_t kHelpLineEnd = 13;
constexpr std::uint8_t kHelpPageEnd = 12;
constexpr std::uint8_t kHelpCrossRef = 4;
constexpr std::uint8_t kHelpRefText = 5;
constexpr int kMaxRefsPerPage = 50;

struct HelpHeader {
    std::uint16_t topics = 0;       // N, topics are 1..N
    std::uint16_t buffer_size = 0;  // room for the largest unpacked topic
    std::uint16_t index_count = 0;  // M
    std::uint16_t name_block_size = 0;
    std::uint8_t longest_name = 0;
    std::uint8_t widest_line = 0;
    std::uint8_t paged = 0;
    std::uint16_t most_lines = 0;
    std::array<std::uint8_t, 15> table{};
};
constexpr std::size_t kHelpHeaderSize = 34;

// Unpacks packed topic bytes with the header's character table; false when
// the text would pass `limit` bytes. The text runs to the end of the packed
// bytes: its end-of-topic byte, and the half byte of padding an odd count of
// codes leaves after it, are the reader's to skip.
bool UnpackHelpText(const std::uint8_t* packed, std::size_t length,
                    const std::array<std::uint8_t, 15>& table, std::size_t limit,
                    std::string& text);

// The length of an unpacked topic up to its end-of-topic byte (a reference's
// topic word is skipped, since it may hold a 0).
std::size_t topic_length(std::string_view text);

class HelpFile {
  public:
    // Opens the file read-only (deny-write sharing) and reads the header, the
    // names and the topic index. 0 or a status.
    std::uint16_t open(std::string_view dos_path);
    // The header's paged flag, read alone (0 when the file cannot be read).
    static std::uint8_t read_paged_flag(std::string_view dos_path);

    const HelpHeader& header() const { return m_header; }
    // A topic's name; empty for a topic without one.
    std::string topic_name(std::uint16_t topic) const;
    const std::vector<std::uint16_t>& index() const { return m_index; }
    // Reads and unpacks a topic from the file, up to its end-of-topic byte. 0
    // or a status.
    std::uint16_t read_topic(std::uint16_t topic, std::string& text);

  private:
    std::string m_path;
    platform::DosFile m_file;
    HelpHeader m_header;
    std::vector<std::uint16_t> m_name_offsets;
    std::vector<std::uint8_t> m_names;
    std::vector<std::uint16_t> m_index;
    std::int64_t m_directory_at = 0;
};

// The help window: shows one topic at a time (its name on the top frame
// line), or the topic index. Keys: arrows and page keys scroll; Tab and
// Shift+Tab (or Right and Left) walk the cross-references; Enter or a press
// on a reference chooses it; F1 shows the topic index, where Enter or a press
// chooses a topic. A choice ends the run with command 3 (chosen_topic());
// Esc and the close box end it with 4.
class HelpWindow : public RawWindow {
  public:
    using ErrorProc = Dialog::ErrorProc;

    // Sets the window up on the help file: 0 or a status (the file's or the window's).
    std::uint16_t init(int x1, int y1, int x2, int y2, const WindowColorSet& colors,
                       std::uint32_t options, std::string_view help_path, bool paged);
    void set_error_proc(ErrorProc proc) { m_error = std::move(proc); }
    // Adds the frame decorations (edges, marks, hot regions); called again
    // after the window was zoomed or resized, with the old ones cleared.
    using DecorateProc = std::function<void(HelpWindow&)>;
    void set_decorate(DecorateProc proc);
    // Zoom (hot region 9) toggles between the window's own place and the
    // whole screen; resize (hot region 8) follows the mouse with the lower
    // right corner while the button is held.
    void zoom();
    void resize_to(int x2, int y2);
    bool zoomed() const { return m_zoomed; }

    // Loads a topic; a failure is reported through the error procedure and
    // the window keeps what it showed. 0 or the status.
    std::uint16_t show_topic(std::uint16_t topic);
    void show_index();
    std::uint16_t run();
    std::uint16_t last_command() const { return m_last_command; }
    std::uint8_t hot_spot_code() const { return m_hot_code; }
    std::uint16_t chosen_topic() const { return m_chosen; }
    std::uint16_t current_topic() const { return m_topic; }
    bool showing_index() const { return m_in_index; }
    HelpFile& file() { return m_file; }

    // The topic frame's title: the name padded with a blank each side, cut to 58.
    static std::string frame_title(std::string_view name);

    void draw_contents() override;

  private:
    struct Cell {
        std::uint8_t ch;
        std::uint8_t kind;  // 0 plain, else the attribute switch in force
        std::int16_t ref;   // the cross-reference this cell belongs to, -1 for none
    };
    struct Reference {
        std::uint16_t topic;
        int line, col;
    };
    void layout(const std::string& text);
    void scroll_to(int top);
    void select_ref(int ref);
    std::uint8_t kind_attr(std::uint8_t kind, bool selected) const;
    int visible_lines() const { return height(); }

    void reshape(int x1, int y1, int x2, int y2);
    void follow_resize();

    HelpFile m_file;
    ErrorProc m_error;
    DecorateProc m_decorate;
    bool m_zoomed = false;
    int m_normal_x1 = 0, m_normal_y1 = 0, m_normal_x2 = 0, m_normal_y2 = 0;
    bool m_paged = false;
    bool m_in_index = false;
    std::uint16_t m_topic = 0;
    std::vector<std::vector<Cell>> m_lines;  // the page shown
    std::vector<std::string> m_pages;        // unpacked pages of the topic
    int m_page = 0;
    std::vector<Reference> m_refs;
    int m_ref = -1;
    int m_top = 0;
    int m_index_item = 0;
    std::uint16_t m_last_command = 0;
    std::uint8_t m_hot_code = 0;
    std::uint16_t m_chosen = 0;
};

}  // namespace kit

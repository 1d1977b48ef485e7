/*
 * Turns the text table into messages, measures how their texts fit storage and screen, and lays
 * finished entries out as one byte string. The caller parses first, fills its entries from the
 * parsed messages with the help of the line splitter and the box layout, and asks for the image
 * last. No state is kept between calls and no file is touched. Paragraph breaks travel inside the
 * text as CR characters, which the parser writes and the box layout reads back.
 */
#include "errors_library/library_writer.h"

#include <algorithm>
#include <sstream>

namespace errors_library {

namespace {

// Low byte first whatever the host's byte order: 1000 (03E8h) is written as E8 03.
void put_word(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put_dword(std::string& out, std::uint32_t v) {
    put_word(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put_word(out, static_cast<std::uint16_t>(v >> 16));
}
// A stored text: a length byte and the characters, padded with NULs to field.
void put_text(std::string& out, const std::string& text, std::size_t field) {
    const std::size_t length = std::min<std::size_t>(text.size(), 255);
    out += static_cast<char>(length);
    out.append(text, 0, length);
    // The field width counts the length byte, so "ERRORS" in a field of 9 gives 06, six letters
    // and two NULs. A field of 0 means no padding.
    if (field > length + 1) out.append(field - length - 1, '\0');
}

std::string trim(const std::string& s) {
    // The unsigned casts keep bytes from 128 up from comparing as negative and being cut off as
    // blanks.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

}  // namespace

std::string build_library_image(const std::vector<LibraryEntry>& entries) {
    constexpr std::size_t kHeader = 13, kEntry = 37;
    std::string out;
    put_text(out, "ERRORS", 9);
    put_word(out, static_cast<std::uint16_t>(entries.size()));
    put_word(out, kEntry);
    std::string objects;
    // Objects follow the whole directory, so their offsets depend on each entry taking exactly 37
    // bytes. With two entries the first object starts at 13 + 2 * 37 = 87.
    const std::size_t objects_start = kHeader + entries.size() * kEntry;
    for (const LibraryEntry& e : entries) {
        put_word(out, 45);
        put_word(out, 0);
        out += "OP";
        // A name over 12 characters would not be cut; it would lengthen this entry and shift
        // everything behind it away from the stored offsets.
        put_text(out, e.name, 13);
        // Taken before this entry's object is appended, so the current size of the objects is
        // where it will begin.
        put_dword(out, static_cast<std::uint32_t>(objects_start + objects.size()));
        put_dword(out, 0);
        put_word(out, e.flags);
        put_word(out, 0);
        put_word(out, 0);
        put_word(out, 0);  // type reference: none
        put_word(out, 0xFFFF);
        put_word(objects, e.runtime_error ? 1001 : 1000);
        put_word(objects, 0);
        if (e.runtime_error) {
            put_text(objects, e.line, 0);
            put_word(objects, static_cast<std::uint16_t>(e.code));
        } else {
            for (const std::string& line : e.lines) put_text(objects, line, 0);
        }
    }
    return out + objects;
}

bool parse_message_table(const std::string& table, std::vector<TableMessage>& messages,
                         std::string& error) {
    std::istringstream in(table);
    std::string raw;
    int line_number = 0;
    TableMessage* current = nullptr;
    bool pending_break = false;
    while (std::getline(in, raw)) {
        ++line_number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (!raw.empty() && raw[0] == '#') continue;
        if (!raw.empty() && raw[0] == '=') {
            std::istringstream head(raw.substr(1));
            TableMessage m;
            std::string word;
            if (!(head >> m.number) || m.number < 0 || m.number > 255) {
                error = "line " + std::to_string(line_number) + ": bad message number";
                return false;
            }
            if (head >> word) {
                int code = 0;
                if (word != "code" || !(head >> code)) {
                    error = "line " + std::to_string(line_number) + ": expected \"code N\"";
                    return false;
                }
                m.runtime_error = true;
                m.code = static_cast<std::int16_t>(code);
            }
            // The search covers whatever the caller's vector already held, since it is not cleared
            // here.
            for (const TableMessage& other : messages) {
                if (other.number == m.number) {
                    error = "line " + std::to_string(line_number) + ": message " +
                            std::to_string(m.number) + " twice";
                    return false;
                }
            }
            messages.push_back(m);
            // Adding a message may move the vector's storage, so the pointer is set anew after
            // each addition.
            current = &messages.back();
            pending_break = false;
            continue;
        }
        const std::string text = trim(raw);
        if (current == nullptr) {
            if (text.empty()) continue;
            error = "line " + std::to_string(line_number) + ": text before the first entry";
            return false;
        }
        if (text.empty()) {
            // Only noted here and written when more text follows, so empty lines before the first
            // or after the last text leave no trace, and several in a row count as one.
            if (!current->text.empty()) pending_break = true;
            continue;
        }
        if (pending_break) {
            // The first CR ends the paragraph and the second makes the empty line: "a", an empty
            // line and "b" become "a\r\rb", three lines in the box.
            current->text += "\r\r";
            pending_break = false;
        } else if (!current->text.empty()) {
            current->text += ' ';
        }
        current->text += text;
    }
    return true;
}

bool split_into_lines(const std::string& text, std::array<std::string, 7>& lines) {
    if (text.size() > 7 * 80) return false;
    for (std::size_t i = 0; i < 7; ++i) {
        // 200 characters fill lines of 80, 80 and 40, and the other four are stored empty.
        lines[i] = i * 80 < text.size() ? text.substr(i * 80, 80) : std::string();
    }
    return true;
}

namespace {

// The window kit's word wrap at margin 63: the length of the first line.
std::size_t wrap_length(const std::string& s) {
    constexpr std::size_t kMargin = 63;
    if (s.size() <= kMargin) return s.size();
    // The search starts at the 63rd character, so a blank there or just after it ends a line that
    // still fits.
    std::size_t pos = s.find(' ', kMargin - 1);
    if (pos == std::string::npos) pos = s.size();
    while (pos > 0 && s[pos - 1] == ' ') --pos;
    // The word found runs past the margin, so the break moves back before it: 60 letters, a blank
    // and 10 letters give pos 71, then 61, then 60 without the blank.
    if (pos > kMargin) {
        std::size_t back = pos;
        while (back > 0 && s[back - 1] != ' ') --back;
        // A single word with no blank before it is cut hard at the margin.
        if (back == 0) return kMargin;
        pos = back;
        while (pos > 0 && s[pos - 1] == ' ') --pos;
        if (pos == 0) return kMargin;
    }
    return pos;
}

}  // namespace

std::vector<std::string> box_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string paragraph;
    auto flush = [&]() {
        // The body runs once even for an empty paragraph, which is how a second CR in a row yields
        // an empty line.
        do {
            if (paragraph.size() <= 63) {
                lines.push_back(trim(paragraph));
                paragraph.clear();
            } else {
                const std::string head = paragraph.substr(0, 255);
                const std::size_t n = wrap_length(head);
                lines.push_back(trim(head.substr(0, n)));
                // The blank at the break stays at the front of the rest and counts towards its
                // width, though trim keeps it out of the line shown.
                paragraph.erase(0, n);
            }
        } while (!paragraph.empty());
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') continue;
        if (c == '\r') {
            flush();
            continue;
        }
        paragraph += c;
    }
    // A final CR has already flushed its paragraph, so "a\r" gives one line; an empty text still
    // gives one empty line.
    if (text.empty() || text.back() != '\r') flush();
    return lines;
}

std::vector<int> required_message_numbers() {
    std::vector<int> numbers;
    for (int n = 0; n <= 207; ++n) {
        // Numbers skipped here may be absent from the table without the build being refused.
        if (n == 1 || n == 18 || n == 20 || n == 23 || n == 24 || n == 25 || n == 28 || n == 30 ||
            n == 34 || n == 37 || n == 40 || n == 41 || n == 51 || n == 54 ||
            (n >= 57 && n <= 59)) {
            continue;
        }
        numbers.push_back(n);
    }
    return numbers;
}

}  // namespace errors_library

// Parsing the help source into topics of unpacked help text.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "help_file/help_writer.h"

namespace help_file {

namespace {

// These bytes stand for markup in the unpacked text. BuildHelpFile tests for the same values as
// plain numbers, so a change here has to be made there too.
constexpr char kLineEnd = 13;
constexpr char kEmphasis = 1;
constexpr char kReference = 4;
constexpr char kReferenceText = 5;
// The editor's help window is 61 columns wide inside; one stays free.
constexpr std::size_t kMaxLineWidth = 60;

// Dropping the CR as well lets a source with CR LF line ends parse like one with LF alone.
std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

// The limit of five digits keeps v far from overflow before the range is checked: "65534" passes,
// while "65535", "0" and an empty text fail. Leading zeros are allowed, so "007" is 7. On failure
// value is left as it was.
bool parse_number(std::string_view text, std::uint16_t& value) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v == 0 || v > 0xFFFE) return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

// A reference may name a topic that comes later in the source, so it is kept with its line number
// until every topic is known.
struct Pending {
    std::uint16_t topic;
    int line;
};

// Turns one source line into help text; references are collected for checking.
bool convert_line(const std::string& line, int line_number, std::string& out,
                  std::vector<Pending>& refs, std::string& error) {
    bool emphasis = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Taking the next character here keeps it from the tests below, so "\*" gives a plain
        // star. A backslash that ends the line has nothing to take and stays as text.
        if (c == '\\' && i + 1 < line.size()) {
            out += line[++i];
        } else if (c == '*') {
            // The same byte switches emphasis on and off. The flag is local to this call, so
            // emphasis has to close on the line where it opens.
            out += kEmphasis;
            emphasis = !emphasis;
        } else if (c == '{') {
            // Both searches start at the brace, so a "}" ahead of the bar makes the reference bad
            // instead of pairing it with a later one.
            const std::size_t bar = line.find('|', i);
            const std::size_t close = line.find('}', i);
            std::uint16_t topic = 0;
            if (bar == std::string::npos || close == std::string::npos || close < bar ||
                !parse_number(std::string_view(line).substr(i + 1, bar - i - 1), topic)) {
                error = "line " + std::to_string(line_number) + ": bad cross-reference";
                return false;
            }
            // The number goes low byte first: "{300|Menus}" becomes 4, 44, 1, 5, "Menus", 5. The
            // words are copied as written, so a star or backslash among them has no special
            // meaning.
            out += kReference;
            out += static_cast<char>(topic & 0xFF);
            out += static_cast<char>(topic >> 8);
            out += kReferenceText;
            out += line.substr(bar + 1, close - bar - 1);
            out += kReferenceText;
            refs.push_back({topic, line_number});
            i = close;
        } else if (static_cast<unsigned char>(c) < 32) {
            out += ' ';  // control bytes would read as switches
        } else {
            out += c;
        }
    }
    if (emphasis) {
        error = "line " + std::to_string(line_number) + ": emphasis not closed";
        return false;
    }
    return true;
}

// The columns a line of help text takes on the screen.
std::size_t shown_width(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The two number bytes can hold any value and must be skipped unread: for topic 300 the
        // byte 44 would otherwise count as a column.
        if (c == kReference) {
            i += 2;
        } else if (c > 5) {
            ++width;
        }
    }
    return width;
}

}  // namespace

// Converted lines gather in body until the next ".topic" line or the end of the source moves them
// into their topic. When the answer is false, out holds whatever was parsed before the error and
// is not a usable result.
bool ParseHelpSource(std::string_view source, HelpSource& out, std::string& error) {
    out = HelpSource{};
    std::istringstream in{std::string(source)};
    std::string raw;
    int line_number = 0;
    std::vector<Pending> refs;
    std::vector<std::string> body;
    std::set<std::uint16_t> numbers;
    bool have_index = false;

    auto finish_topic = [&]() {
        // Nothing is lost by returning here: text before the first topic is an error, so body is
        // still empty.
        if (out.topics.empty()) return;
        while (!body.empty() && body.back().empty()) body.pop_back();
        std::string& text = out.topics.back().text;
        for (const std::string& l : body) text += l + kLineEnd;
        body.clear();
    };

    while (std::getline(in, raw)) {
        ++line_number;
        const std::string line = trim_right(raw);
        // This test and the directive tests see the line before escapes are resolved, so a text
        // line can begin with "#" or "." when written as "\#" or "\.".
        if (!line.empty() && line[0] == '#') continue;
        if (line.rfind(".topic ", 0) == 0) {
            // This has to come before the new topic is added, because it writes body into the last
            // topic of the list.
            finish_topic();
            std::istringstream words(line.substr(7));
            std::string number_text;
            words >> number_text;
            std::string name;
            std::getline(words, name);
            // Without a name the search gives npos and erase empties the string. Such a topic is
            // valid, but the default index leaves it out.
            name.erase(0, name.find_first_not_of(' '));
            Topic t;
            if (!parse_number(number_text, t.number) || !numbers.insert(t.number).second) {
                error = "line " + std::to_string(line_number) + ": bad or repeated topic number";
                return false;
            }
            if (name.size() > 127) {
                error = "line " + std::to_string(line_number) + ": topic name too long";
                return false;
            }
            t.name = name;
            out.topics.push_back(std::move(t));
            continue;
        }
        if (line.rfind(".index", 0) == 0) {
            // Set even when no numbers follow, so a bare ".index" gives an empty index and not the
            // one sorted by name.
            have_index = true;
            std::istringstream words(line.substr(6));
            std::string w;
            while (words >> w) {
                std::uint16_t n = 0;
                if (!parse_number(w, n)) {
                    error = "line " + std::to_string(line_number) + ": bad index entry";
                    return false;
                }
                out.index.push_back(n);
                // Index entries share the check of the cross-references, so an unknown number is
                // reported with its own line.
                refs.push_back({n, line_number});
            }
            continue;
        }
        if (!line.empty() && line[0] == '.') {
            error = "line " + std::to_string(line_number) + ": unknown directive";
            return false;
        }
        if (out.topics.empty()) {
            if (line.empty()) continue;
            error = "line " + std::to_string(line_number) + ": text before the first topic";
            return false;
        }
        std::string converted;
        if (!convert_line(line, line_number, converted, refs, error)) return false;
        // Measured after conversion, so stars, backslashes and reference numbers use up no
        // columns.
        if (shown_width(converted) > kMaxLineWidth) {
            error = "line " + std::to_string(line_number) + ": wider than the help window";
            return false;
        }
        body.push_back(converted);
    }
    finish_topic();
    for (const Pending& p : refs) {
        if (numbers.count(p.topic) == 0) {
            error = "line " + std::to_string(p.line) + ": topic " + std::to_string(p.topic) +
                    " does not exist";
            return false;
        }
    }
    if (!have_index) {
        std::vector<const Topic*> named;
        for (const Topic& t : out.topics) {
            if (!t.name.empty()) named.push_back(&t);
        }
        // By name, without regard to case, as a reader looks a name up.
        auto folded = [](const std::string& name) {
            std::string out = name;
            for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return out;
        };
        // Names that differ only in case compare equal, and the stable sort keeps them in source
        // order.
        std::stable_sort(named.begin(), named.end(), [&](const Topic* a, const Topic* b) {
            return folded(a->name) < folded(b->name);
        });
        for (const Topic* t : named) out.index.push_back(t->number);
    }
    return true;
}

}  // namespace help_file

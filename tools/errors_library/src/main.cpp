// errors_library TABLE OUTPUT: builds the message library ERRORS.OPL from the
// plain-text message table. Refuses a table that misses a message the
// launcher can show, or whose text does not fit the launcher's message box
// (ten lines of 63 columns; run-time error entries one line of 80).

#include <fstream>
#include <iostream>
#include <sstream>

#include "errors_library/library_writer.h"

namespace {

// Lines the run-time error box adds around the entry's own line.
constexpr std::size_t kRuntimeErrorBoxLines = 6;

}  // namespace

int main(int argc, char** argv) {
    using namespace errors_library;
    if (argc != 3) {
        std::cerr << "usage: errors_library TABLE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "errors_library: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream table;
    table << in.rdbuf();
    std::vector<TableMessage> messages;
    std::string error;
    if (!parse_message_table(table.str(), messages, error)) {
        std::cerr << "errors_library: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    bool ok = true;
    for (int number : required_message_numbers()) {
        bool found = false;
        for (const TableMessage& m : messages) found = found || m.number == number;
        if (!found) {
            std::cerr << "errors_library: message " << number << " is missing\n";
            ok = false;
        }
    }
    std::vector<LibraryEntry> entries;
    for (const TableMessage& m : messages) {
        LibraryEntry e;
        e.name = "ERRMSG" + std::to_string(m.number);
        const bool runtime_error = m.number >= 105 && m.number <= 207;
        if (runtime_error != m.runtime_error) {
            std::cerr << "errors_library: message " << m.number
                      << (runtime_error ? " needs" : " must not have") << " a code\n";
            ok = false;
            continue;
        }
        e.runtime_error = runtime_error;
        if (runtime_error) {
            e.line = m.text;
            e.code = m.code;
            if (m.text.size() > 80 || m.text.find('\r') != std::string::npos ||
                box_lines("Message = " + m.text).size() + kRuntimeErrorBoxLines > 10) {
                std::cerr << "errors_library: message " << m.number << " is too long\n";
                ok = false;
            }
        } else if (!split_into_lines(m.text, e.lines) || box_lines(m.text).size() > 10) {
            std::cerr << "errors_library: message " << m.number
                      << " does not fit the message box\n";
            ok = false;
        }
        entries.push_back(e);
    }
    if (!ok) return 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    const std::string image = build_library_image(entries);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::cerr << "errors_library: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

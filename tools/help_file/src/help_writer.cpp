// Writing the help file: header, name offsets, name block, topic index, topic
// directory and packed texts, all numbers little-endian.

#include <algorithm>
#include <map>

#include "help_file/help_writer.h"

namespace help_file {

namespace {

void put_word(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void add_word(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void add_long(std::string& out, std::uint32_t v) {
    add_word(out, static_cast<std::uint16_t>(v & 0xFFFF));
    add_word(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

// The place of a byte in the table is its code. Markup and reference number bytes are counted like
// letters, since they are packed the same way. With fewer than 15 different bytes in use, the
// lowest unused values fill the rest.
std::array<std::uint8_t, 15> ChooseCharacterTable(const std::vector<Topic>& topics) {
    std::array<std::size_t, 256> counts{};
    for (const Topic& t : topics) {
        for (unsigned char c : t.text) ++counts[c];
        ++counts[0];  // every topic ends with a NUL
    }
    std::array<int, 256> order{};
    for (int i = 0; i < 256; ++i) order[i] = i;
    // order starts out ascending and the sort is stable, which is what settles ties by byte value.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return counts[a] > counts[b]; });
    std::array<std::uint8_t, 15> table{};
    for (int i = 0; i < 15; ++i) table[i] = static_cast<std::uint8_t>(order[i]);
    return table;
}

// A byte in the table costs one code, 0 to 14. Any other costs three: 15, then its low and high
// halves. With "A" (0x41) not in the table, the codes 15, 1, 4 pack into the bytes 0x1F, 0x04.
std::string PackHelpText(std::string_view text, const std::array<std::uint8_t, 15>& table) {
    std::vector<std::uint8_t> codes;
    for (unsigned char c : text) {
        const auto at = std::find(table.begin(), table.end(), c);
        if (at != table.end()) {
            codes.push_back(static_cast<std::uint8_t>(at - table.begin()));
        } else {
            codes.push_back(15);
            codes.push_back(c & 0x0F);
            codes.push_back(c >> 4);
        }
    }
    // Rounded up for an odd count. The spare high half stays 0, which reads as the code of the
    // table's first character.
    std::string out((codes.size() + 1) / 2, '\0');
    for (std::size_t i = 0; i < codes.size(); ++i) {
        out[i / 2] = static_cast<char>(out[i / 2] | (codes[i] << ((i % 2) * 4)));
    }
    return out;
}

// Topics are stored by number, so the numbers must be unique and at least 1, as ParseHelpSource
// ensures; number - 1 is used as an index below.
bool BuildHelpFile(const HelpSource& source, std::string& bytes, std::string& error) {
    std::uint16_t count = 0;
    // This is the highest number, not how many topics there are: topics 1 and 3 give 3, and number
    // 2 gets filler entries.
    for (const Topic& t : source.topics) count = std::max(count, t.number);
    std::map<std::uint16_t, const Topic*> by_number;
    for (const Topic& t : source.topics) by_number[t.number] = &t;
    const std::array<std::uint8_t, 15> table = ChooseCharacterTable(source.topics);

    std::string names;
    // 0xFFFF marks a topic without a name, so no real offset may reach it; the limit on
    // names.size() below sees to that.
    std::vector<std::uint16_t> name_offsets(count, 0xFFFF);
    std::vector<std::string> packed(count);
    std::size_t buffer = 1, longest_name = 0, widest = 0, most_lines = 0;
    for (const auto& [number, topic] : by_number) {
        if (!topic->name.empty()) {
            name_offsets[number - 1] = static_cast<std::uint16_t>(names.size());
            // Length and characters are stored with their bits inverted: a name of 4 characters
            // starts with 0xFB.
            names += static_cast<char>(~topic->name.size() & 0xFF);
            for (unsigned char c : topic->name) names += static_cast<char>(~c & 0xFF);
            longest_name = std::max(longest_name, topic->name.size());
        }
        const std::string text = topic->text + '\0';
        packed[number - 1] = PackHelpText(text, table);
        // Room for the padding code an odd count of codes leaves after the end.
        buffer = std::max({buffer, text.size() + 1, packed[number - 1].size()});
        // Widest line and line count, counting only shown characters.
        std::size_t width = 0, lines = 1;
        for (std::size_t i = 0; i < topic->text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(topic->text[i]);
            if (c == 13) {
                ++lines;
                width = 0;
            } else if (c == 4) {
                // The number bytes are skipped because one may equal 13, as for topic 13, and
                // would count as a line end.
                i += 2;
            } else if (c > 5) {
                widest = std::max(widest, ++width);
            }
        }
        most_lines = std::max(most_lines, lines);
    }
    // buffer is at least as large as each packed text, so this check also covers the 16-bit sizes
    // in the directory. Name offsets were cut to 16 bits earlier, but a block long enough to lose
    // bits fails here.
    if (names.size() > 0xFFFE || buffer > 0xFFFF || source.index.size() > 0xFFFF) {
        error = "the help file's figures do not fit their fields";
        return false;
    }

    // The fields below leave bytes 12 and 33 at zero.
    bytes.assign(34, '\0');
    bytes.replace(0, 4, "OPH1");
    put_word(bytes, 4, count);
    put_word(bytes, 6, static_cast<std::uint16_t>(buffer));
    put_word(bytes, 8, static_cast<std::uint16_t>(source.index.size()));
    put_word(bytes, 10, static_cast<std::uint16_t>(names.size()));
    bytes[13] = static_cast<char>(std::min<std::size_t>(longest_name, 255));
    bytes[14] = static_cast<char>(std::min<std::size_t>(widest, 255));
    bytes[15] = 0;  // scrolling topics, not pages
    put_word(bytes, 16, static_cast<std::uint16_t>(std::min<std::size_t>(most_lines, 0xFFFF)));
    for (int i = 0; i < 15; ++i) bytes[18 + i] = static_cast<char>(table[i]);

    for (std::uint16_t offset : name_offsets) add_word(bytes, offset);
    bytes += names;
    for (std::uint16_t t : source.index) add_word(bytes, t);
    // The first text follows the directory, which takes 6 bytes per number: a 4-byte position and
    // a 2-byte size.
    std::size_t position = bytes.size() + 6 * std::size_t{count};
    for (std::uint16_t t = 1; t <= count; ++t) {
        if (by_number.count(t) == 0) {
            // Unused numbers still get an entry, so the one for topic N is found at 6 * (N - 1).
            add_long(bytes, 0xFFFFFFFFu);
            add_word(bytes, 0);
            continue;
        }
        add_long(bytes, static_cast<std::uint32_t>(position));
        add_word(bytes, static_cast<std::uint16_t>(packed[t - 1].size()));
        position += packed[t - 1].size();
    }
    // Unused numbers have empty strings here, so the texts land at the positions given above.
    for (const std::string& p : packed) bytes += p;
    return true;
}

}  // namespace help_file

// The listings of PKUNZIP "-vb", ARJ "l" and LHA "l", printed from the
// archive's own directory. The launcher estimates disk space from them: it
// finds the column header's dash line, reads each file line's size from a
// fixed column slice, and reads the file count and total size from fixed
// slices of the line after the totals' dash line. So every line is built in
// fixed columns (1-based below):
//
//   PKUNZIP  size 1-9          totals: size 1-9, files 48-54
//   ARJ      size 14-23        totals: files 1-12 ("N files"), size 14-23
//   LHA      size 15-24        totals: files 1-14 ("N files"), size 15-24
//
// Names are cut to the width of their column, so that no name can reach a
// size slice.

#include <cstdio>
#include <iostream>
#include <string>

#include "adapter.h"

namespace archivers {
namespace {

// A line of fixed columns: text placed at a 1-based column, left or right
// aligned in a width.
class Line {
  public:
    // Text longer than its width loses its end, so a left-aligned field never reaches past column
    // + width - 1.
    Line& left(std::size_t column, std::size_t width, const std::string& text) {
        place(column, text.substr(0, width));
        return *this;
    }
    // Pads on the left and never cuts: right(14, 10, "1234") puts six spaces and then the digits
    // in columns 20-23. Text as wide as the field or wider is placed as it is, from the field's
    // first column.
    Line& right(std::size_t column, std::size_t width, const std::string& text) {
        const std::string t =
            text.size() > width ? text : std::string(width - text.size(), ' ') + text;
        place(column, t);
        return *this;
    }
    // Trims the trailing spaces from a copy, so the line itself keeps its padding.
    std::string str() const {
        std::string s = m_text;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

  private:
    // Columns count from 1, so column must be at least 1 for column - 1 to be a valid offset. The
    // line grows with spaces first, which fills any gap between fields; replacing the same number
    // of characters then leaves the rest of the line where it was. Where two fields overlap, the
    // later one wins.
    void place(std::size_t column, const std::string& text) {
        if (m_text.size() < column - 1 + text.size()) m_text.resize(column - 1 + text.size(), ' ');
        m_text.replace(column - 1, text.size(), text);
    }
    std::string m_text;
};

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

// The format must take exactly one double. The result is cut at 31 characters, the buffer less its
// terminator.
std::string fmt(const char* format, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// The remainder keeps the result at two digits: a year counted as 125 prints as "25", and 100 as
// "00".
std::string two(unsigned n) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02u", n % 100);
    return buf;
}

// DOS date as yy-mm-dd or mm-dd-yy, time as hh:mm or hh:mm:ss.
std::string ymd(std::uint16_t date) {
    // The top seven bits count years from 1980, the next four are the month and the low five the
    // day. 0x5A21 gives 45 + 80 = 125, month 1, day 1, so "25-01-01".
    return two((date >> 9) + 80) + "-" + two((date >> 5) & 15) + "-" + two(date & 31);
}
std::string mdy(std::uint16_t date) {
    return two((date >> 5) & 15) + "-" + two(date & 31) + "-" + two((date >> 9) + 80);
}
std::string hms(std::uint16_t time, bool seconds) {
    // DOS time stores seconds in steps of two, hence the doubling: 0x6C2F is hour 13, minute 33
    // and 15 steps, so "13:33:30".
    std::string s = two(time >> 11) + ":" + two((time >> 5) & 63);
    return seconds ? s + ":" + two((time & 31) * 2) : s;
}

// The digit count is a minimum with leading zeros; a larger value is not cut, so the caller masks
// it first.
std::string hex(std::uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// A directory's closing slash is dropped before the search, so "A/B/" gives "B" and not an empty
// name.
std::string last_component(const std::string& name) {
    std::string n = name;
    if (!n.empty() && n.back() == '/') n.pop_back();
    const std::size_t cut = n.rfind('/');
    return cut == std::string::npos ? n : n.substr(cut + 1);
}

}  // namespace

// Takes pointers to the entries the caller selected, which must outlive the call; the totals cover
// that selection only, directories included.
void print_zip_listing(const std::vector<const Entry*>& entries) {
    std::cout << " Length  Method   Size  Ratio   Date    Time    CRC-32  Attr  Name\n"
              << " ------  ------   ----- -----   ----    ----   ----\n";
    std::uint64_t size = 0, packed = 0;
    for (const Entry* e : entries) {
        // The percentage saved: 1000 bytes packed to 333 give 100 - 33 = 67%. The two conditions
        // avoid a division by zero and a result below zero when packing made the entry no smaller.
        const unsigned ratio = e->size == 0 || e->packed >= e->size
                                   ? 0
                                   : static_cast<unsigned>(100 - e->packed * 100 / e->size);
        std::cout << Line()
                         .right(1, 9, number(e->size))
                         .left(11, 7, e->method)
                         .right(19, 9, number(e->packed))
                         .right(29, 3, number(ratio) + "%")
                         .left(34, 8, mdy(e->dos_date))
                         .left(44, 5, hms(e->dos_time, false))
                         .left(51, 8, hex(e->crc, 8))
                         .left(60, 4, e->directory ? "d---" : "--w-")
                         .left(66, 255, e->name)
                         .str()
                  << "\n";
        size += e->size;
        packed += e->packed;
    }
    // Worked out from the sums, not averaged over the lines: 100 to 50 and 900 to 90 make 1000 to
    // 140, so 86%.
    const unsigned ratio =
        size == 0 || packed >= size ? 0 : static_cast<unsigned>(100 - packed * 100 / size);
    std::cout << " ------          ------  ---                   -------\n"
              << Line()
                     .right(1, 9, number(size))
                     .right(15, 9, number(packed))
                     .right(25, 4, number(ratio) + "%")
                     .right(48, 7, number(entries.size()))
                     .str()
              << "\n";
}

void print_arj_listing(const std::string& archive_dos_name, const ArchiveIndex& index) {
    std::cout
        << "Processing archive: " << archive_dos_name << "\n"
        << "Filename       Original Compressed Ratio DateTime modified CRC-32   AttrBTPMGVX\n"
        << "------------ ---------- ---------- ----- ----------------- -------- -----------\n";
    std::uint64_t size = 0, packed = 0;
    for (const Entry& e : index.entries) {
        // Here the ratio is the part that remains, not the part saved as in the ZIP listing: 1000
        // bytes packed to 333 give 0.333.
        const double ratio = e.size == 0 ? 0.0 : static_cast<double>(e.packed) / e.size;
        std::cout << Line()
                         .left(1, 12, last_component(e.name))
                         .right(14, 10, number(e.size))
                         .right(25, 10, number(e.packed))
                         .right(36, 5, fmt("%.3f", ratio))
                         .left(42, 17, ymd(e.dos_date) + " " + hms(e.dos_time, true))
                         .left(60, 8, hex(e.crc, 8))
                         .left(69, 11, e.directory ? "D" : "A")
                         .str()
                  << "\n";
        size += e.size;
        packed += e.packed;
    }
    const double ratio = size == 0 ? 0.0 : static_cast<double>(packed) / size;
    // The count and its word are aligned as one text, so "2 files" ends in column 12.
    std::cout << "------------ ---------- ---------- -----\n"
              << Line()
                     .right(1, 12, number(index.entries.size()) + " files")
                     .right(14, 10, number(size))
                     .right(25, 10, number(packed))
                     .right(36, 5, fmt("%.3f", ratio))
                     .str()
              << "\n";
}

void print_lha_listing(const std::string& archive_dos_name, const ArchiveIndex& index) {
    std::cout << "Listing of archive : " << archive_dos_name << "\n"
              << "  Name          Original    Packed  Ratio   Date     Time   Attr Type  CRC\n"
              << "--------------  --------  -------- ------ -------- -------- ---- ----- ----\n";
    std::uint64_t size = 0, packed = 0;
    for (const Entry& e : index.entries) {
        // Directories are tested first, so they show asterisks whatever their size; an empty file
        // gets a fixed text because its size cannot be a divisor.
        const std::string ratio = e.directory   ? "******"
                                  : e.size == 0 ? "100.0%"
                                                : fmt("%.1f%%", 100.0 * e.packed / e.size);
        // Name, size and packed size adjoin with no blank column between them, so only the column
        // positions separate a full-width name from a ten-digit size. The CRC is masked to its low
        // 16 bits to fit four digits.
        std::cout << Line()
                         .left(1, 14, last_component(e.name))
                         .right(15, 10, number(e.size))
                         .right(25, 10, number(e.packed))
                         .right(36, 6, ratio)
                         .left(43, 8, ymd(e.dos_date))
                         .left(52, 8, hms(e.dos_time, true))
                         .left(61, 4, e.directory ? "d---" : "a--w")
                         .left(66, 5, e.method)
                         .left(72, 4, hex(e.crc & 0xFFFF, 4))
                         .str()
                  << "\n";
        size += e.size;
        packed += e.packed;
    }
    const std::string ratio = size == 0 ? "100.0%" : fmt("%.1f%%", 100.0 * packed / size);
    std::cout << "--------------  --------  -------- ------ -------- --------\n"
              << Line()
                     .right(1, 14, number(index.entries.size()) + " files")
                     .right(15, 10, number(size))
                     .right(25, 10, number(packed))
                     .right(36, 6, ratio)
                     .str()
              << "\n";
}

}  // namespace archivers

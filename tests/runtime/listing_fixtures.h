/*
 * Turns a plain list of file sizes into the text an archiver would print for them, so the totals
 * are known from the input without running an archiver. listing() adds up the sizes, then writes
 * the banner, one row per file and the totals in the layout picked by Archiver. Fields padded to a
 * width go through format(); the PKUNZIP totals, fixed by the column they end in, go through
 * place(). text_of() joins the lines into one string. Nothing is kept between calls, so the same
 * arguments give the same listing.
 */
#pragma once
// Listings in the layouts of the three outside archivers (ARJ "l", LHA "l",
// PKUNZIP "-vb"), with the header and totals marker lines and the column
// slices the disk-space estimate reads, built from a list of file sizes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace listing_test {

enum class Archiver { arj, lha, pkunzip };

// Both numbers are handed to snprintf whatever the pattern uses; a pattern with a single
// conversion ignores b. The conversions must be %lld to match the argument type, and a literal
// percent sign is written %%. Text beyond 199 characters is cut off.
inline std::string format(const char* pattern, long long a, long long b = 0) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// Puts text right-aligned so that it ends at 1-based column `end`.
inline void place(std::string& line, int end, const std::string& text) {
    // The line only ever grows here, so placing a field further left later leaves the fields to
    // its right in place.
    if (line.size() < static_cast<std::size_t>(end))
        line.resize(static_cast<std::size_t>(end), ' ');
    // The text must not be longer than end, or the unsigned subtraction wraps round and replace()
    // throws. Example: "3000" with end 9 starts at index 5 and fills columns 6 to 9.
    line.replace(static_cast<std::size_t>(end) - text.size(), text.size(), text);
}

// The lines of a listing of files with the given sizes, between the
// archiver's own banner lines; `with_markers` false leaves out the header
// and totals lines (another archiver version's layout).
inline std::vector<std::string> listing(Archiver archiver, const std::vector<long long>& sizes,
                                        bool with_markers = true) {
    std::vector<std::string> lines;
    // An empty list of sizes leaves the total at 0 and writes no file rows, but the banner and the
    // totals are still there.
    long long total = 0;
    for (long long s : sizes) total += s;
    const long long files = static_cast<long long>(sizes.size());
    switch (archiver) {
        case Archiver::arj:
            lines.push_back("ARJ 2.41a Copyright (c) 1990-93 Sample Author. Jun 15 1993");
            lines.push_back("Processing archive: C:\\ARC\\DEMO.ARJ");
            lines.push_back(
                "Filename       Original Compressed Ratio DateTime modified CRC-32   "
                "AttrBTPMGVX");
            // Only the dashed lines depend on with_markers; the column titles above and the totals
            // below are written either way.
            if (with_markers) {
                lines.push_back(
                    "------------ ---------- ---------- ----- ----------------- "
                    "-------- -----------");
            }
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                // Every file counts as packed to half its size, rounded down. The name has 12
                // characters up to index 9999; a larger index would push the columns to the right.
                lines.push_back(
                    format("FILE%04lld.DAT %10lld", static_cast<long long>(i), sizes[i]) + " " +
                    format("%10lld 0.500 94-01-02 10:11:12 1A2B3C4D A--W B 1", sizes[i] / 2));
            }
            if (with_markers) lines.push_back("------------ ---------- ---------- -----");
            // Both totals end in the same columns as in the file rows, 23 and 34. The packed total
            // is half of the sum, not the sum of the halves: sizes 3 and 5 give rows of 1 and 2,
            // but a total of 4.
            lines.push_back(format("%6lld files %10lld", files, total) +
                            format(" %10lld 0.500", total / 2));
            break;
        case Archiver::lha:
            lines.push_back(
                " Filename        Original Packed  Ratio   Date     Time    Attr Type  CRC");
            if (with_markers) {
                lines.push_back(
                    "--------------  --------  -------- ------ -------- -------- ---- "
                    "----- ----");
            }
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                lines.push_back(
                    format("FILE%04lld.DAT  %10lld", static_cast<long long>(i), sizes[i]) +
                    format("  %8lld  50.0%% 94-01-02 10:11:12 a--w -lh5- 1A2B", sizes[i] / 2));
            }
            if (with_markers) {
                lines.push_back("--------------  --------  -------- ------ -------- --------");
            }
            // Here the original size ends at column 24 and the packed size at column 34, in the
            // file rows and in the totals alike.
            lines.push_back(format("%8lld files%10lld", files, total) +
                            format("  %8lld  50.0%% 94-01-02", total / 2));
            break;
        case Archiver::pkunzip: {
            lines.push_back("PKUNZIP (R)    FAST!    Extract Utility    Version 2.04g  02-01-93");
            lines.push_back("Searching ZIP: C:/ARC/DEMO.ZIP");
            lines.push_back(" Length  Method   Size  Ratio   Date    Time   CRC-32  Name");
            if (with_markers)
                lines.push_back(" ------  ------   ----- -----   ----    ----   ----");
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                lines.push_back(format("%9lld  Deflated ", sizes[i]) +
                                format("%7lld  50%%  01-02-94  10:11  1a2b3c4d  FILE%04lld.DAT",
                                       sizes[i] / 2, static_cast<long long>(i)));
            }
            if (with_markers) {
                lines.push_back(" ------          ------  ---                   -------");
            }
            // Starts empty and is widened by each place() call: the total ends at column 9, the
            // packed total at 24, the ratio at 29 and the number of files at 54.
            std::string figures;
            place(figures, 9, std::to_string(total));
            place(figures, 24, std::to_string(total / 2));
            place(figures, 29, "50%");
            place(figures, 54, std::to_string(files));
            lines.push_back(figures);
            break;
        }
    }
    return lines;
}

inline std::string text_of(const std::vector<std::string>& lines) {
    std::string out;
    // The last line gets its CR LF as well; an empty list gives an empty string.
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace listing_test

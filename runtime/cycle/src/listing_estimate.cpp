// Reading an archiver's listing for the disk-space estimate.
//
// The three archivers' listings (ARJ "l", LHA "l", PKUNZIP "-vb") frame their
// file lines with a header line of dashes above and a totals line of dashes
// below; the line after the totals line holds the file count and the total
// size. Only those marker lines and fixed column slices are relied on:
//
//   archiver  file count    total / file size
//   ARJ       columns 1-12  columns 14-23
//   LHA       columns 1-14  columns 15-24
//   PKUNZIP   columns 48-54 columns 1-9
//
// The quick levels take the totals and add 70 % of a cluster per file for the
// space lost at the end of each file's last cluster. The careful level adds
// each file's size rounded up to whole clusters. Sums are kept in 64 bits and
// clamped, so a listing of huge or many files never wraps to a small figure.

#include <algorithm>
#include <climits>
#include <string_view>

#include "listing_estimate.h"

namespace runtime {

namespace {

struct Layout {
    const char* header;  // untrimmed
    const char* totals;  // as matched at level 4 (untrimmed)
    int count_col, count_len;
    int size_col, size_len;
};

constexpr Layout kArj{
    "------------ ---------- ---------- ----- ----------------- -------- -----------",
    "------------ ---------- ---------- -----",
    1,
    12,
    14,
    10};
constexpr Layout kLha{"--------------  --------  -------- ------ -------- -------- ---- ----- ----",
                      "--------------  --------  -------- ------ -------- --------",
                      1,
                      14,
                      15,
                      10};
constexpr Layout kPkunzip{" ------  ------   ----- -----   ----    ----   ----",
                          " ------          ------  ---                   -------",
                          48,
                          7,
                          1,
                          9};
constexpr const Layout* kLayouts[] = {&kArj, &kLha, &kPkunzip};

bool blank_or_control(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && blank_or_control(s[b])) ++b;
    while (e > b && blank_or_control(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string slice(const std::string& line, int col, int len) {
    const std::size_t start = static_cast<std::size_t>(col - 1);
    if (start >= line.size()) return {};
    return line.substr(start, static_cast<std::size_t>(len));
}

// A slice read as a decimal number; false when it is no number.
bool read_number(const std::string& text, std::int64_t& value) {
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 18) return false;
    value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, INT32_MAX));
}

}  // namespace

std::int32_t level1_estimate(std::int32_t archive_size) {
    const std::int64_t s = archive_size;
    return clamp32(2 * s + (s + 1) / 2);
}

bool estimate_from_totals(const std::vector<std::string>& lines, std::int32_t cluster_size,
                          std::int32_t& estimate) {
    bool found = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string t = trimmed(lines[i]);
        for (const Layout* layout : kLayouts) {
            if (t != trimmed(layout->totals)) continue;
            const std::string& figures = lines[i + 1];
            std::string count = slice(figures, layout->count_col, layout->count_len);
            const std::size_t word = count.find("files");
            if (word != std::string::npos) count.erase(word, 5);
            std::int64_t files = 0;
            std::int64_t total = 0;
            if (!read_number(count, files)) files = 0;
            if (!read_number(slice(figures, layout->size_col, layout->size_len), total)) total = 0;
            // 70 % of a cluster per file, rounded half away from zero.
            const std::int64_t slack = (files * cluster_size * 7 + 5) / 10;
            estimate = clamp32(total + slack);
            found = true;
        }
    }
    return found;
}

bool estimate_from_file_lines(const std::vector<std::string>& lines, std::int32_t cluster_size,
                              std::int32_t& estimate, const std::function<void()>& step) {
    const Layout* current = nullptr;
    std::int64_t sum = 0;
    for (const std::string& line : lines) {
        if (step) step();
        const Layout* header = nullptr;
        for (const Layout* layout : kLayouts) {
            if (line == layout->header) header = layout;
        }
        if (header != nullptr) {
            current = header;
            continue;
        }
        if (line == kPkunzip.totals || line == kLha.totals || line == kArj.totals) break;
        if (current == nullptr) continue;
        std::int64_t n = 0;
        if (!read_number(slice(line, current->size_col, current->size_len), n)) continue;
        // A cluster size of 0 cannot round: the file counts its own bytes.
        if (cluster_size > 0) n = (n + cluster_size - 1) / cluster_size * cluster_size;
        sum += n;
    }
    if (current == nullptr) return false;
    estimate = clamp32(sum);
    return true;
}

}  // namespace runtime

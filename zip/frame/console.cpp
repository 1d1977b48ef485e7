// Console hooks: ready-made hook routines that report the engine's work as
// plain text, one line per entry, in the manner of a command-line archiver
// (on standard output on a terminal, else on standard error: see
// console_output.h). Options 256 (update display) and 512 (delete display)
// choose what they say; with neither they report extraction. Entry names are
// shown whole with "/" between their directories, as the archive stores them.

#include <algorithm>
#include <cstdio>
#include <string>

#include "console_output.h"
#include "engine_state.h"
#include "platform/cp437.h"
#include "platform/dos_text.h"

namespace zip {

using detail::zip_state;

namespace {

void out(std::string_view text) {
    detail::console_write(text);
}

void end_line() {
    detail::console_end_line();
}

std::string stored_form(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

// Cuts after the last separator, a drive colon included: "A:B.TXT" gives "B.TXT", and a name
// without one comes back whole. The result points into name.
std::string_view file_name_part(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Right-aligned to at least three characters, so 7 gives two blanks and a 7. With the percent sign
// that makes the four columns which the progress and the result line step back over.
std::string three_columns(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%3u", value);
    return text;
}

std::string hex8(std::uint32_t value) {
    return platform::hex_digits(value, 8);
}

}  // namespace

// Whole percent, rounded down and kept within 0 to 100, so a part larger than the whole still
// gives 100. A whole of zero or less gives 0 before the division is reached.
std::uint8_t PercentOf(std::int32_t part, std::int32_t whole) {
    std::int64_t p = part;
    std::int64_t w = whole;
    // Above 16,384,000 both values are first divided by 256 with rounding: 10,000,000 of
    // 20,000,000 becomes 39063 of 78125, still 50 percent.
    if (w > 250 * 65536) {
        p = (p + 128) >> 8;
        w = (w + 128) >> 8;
    }
    if (w <= 0) return 0;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(p * 100 / w, 0, 100));
}

namespace detail {

// The delete display wins over the update display and writes a finished line. An extraction line
// is left open for the progress and for ShowExtractResult, which ends it. The words are padded to
// 11 characters so that the colons line up.
void show_zip_action(const ZipEngineState& state, std::uint8_t method, std::string_view name) {
    const std::uint16_t options = state.ZipOptions;
    if (options & kZipDeleteDisplay) {
        out("Deleting: ");
        out(stored_form(name));
        end_line();
        return;
    }
    if (options & kZipUpdateDisplay) return;
    std::string_view word;
    switch (method) {
        case 0:
            word = " Extracting";
            break;
        case 1:
            word = "UnShrinking";
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            word = "  Expanding";
            break;
        case 6:
            word = "  Exploding";
            break;
        case 8:
            word = "  Inflating";
            break;
        default:
            return;
    }
    out(word);
    out(": ");
    out(stored_form(name));
    out("  ");
}

bool show_zip_percent(ZipEngineState& state, std::int32_t done, std::int32_t total) {
    if (state.ZipOptions & kZipUpdateDisplay) {
        const std::uint8_t percent = PercentOf(done, total);
        // Redraws only when the figure changes. The four backspaces go over the last figure or,
        // the first time, over blanks at the end of the method label.
        if (percent != state.LastPercentShown) {
            out("\b\b\b\b");
            out(three_columns(percent));
            out("%");
            state.LastPercentShown = percent;
        }
    } else if (console_mode() == ConsoleMode::terminal) {
        out(".");
    }
    return true;
}

// Only an entry with exactly the file's name can be refused: the file must be strictly newer, the
// time deciding when the dates are equal, so an equal stamp returns false. If the file's stamp
// cannot be read, the update goes ahead.
bool decide_add_or_update(const ZipEngineState& state, std::string_view file_name,
                          std::string_view entry_name, const ZipCentralRecord& entry) {
    const bool updating = file_name == entry_name;
    if (updating) {
        std::uint16_t date = 0;
        std::uint16_t time = 0;
        if (platform::get_file_date_time(file_name, date, time) == platform::kDosOk &&
            !(date > entry.date || (date == entry.date && time > entry.time))) {
            return false;
        }
    }
    show_add_or_update(state, file_name, updating);
    return true;
}

void show_add_or_update(const ZipEngineState& state, std::string_view file_name, bool updating) {
    out(updating ? "Updating: " : "  Adding: ");
    // The column is 12 characters wide as a terminal shows them: a name in
    // UTF-8 takes fewer columns than it has bytes.
    const std::string_view name = file_name_part(file_name);
    out(name);
    const std::size_t shown = platform::utf8_character_count(name);
    // The test keeps the unsigned 12 - shown from wrapping for a longer name.
    if (shown < 12) out(std::string(12 - shown, ' '));
    // Each label is 17 columns wide and ends in at least six blanks. show_zip_percent and
    // ShowAddResult step back by fixed counts that rely on this width.
    switch (state.MethodInUse) {
        case 0:
            out("  storing        ");
            break;
        case 1:
            out("  shrinking      ");
            break;
        case 6:
            out("  imploding      ");
            break;
        case 8:
            out("  deflating      ");
            break;
        default:
            break;
    }
}

}  // namespace detail

void ShowZipAction(std::uint8_t method, std::string_view name) {
    detail::show_zip_action(zip_state(), method, name);
}

bool ShowExtractResult(const ZipCentralRecord& entry, std::string_view, std::uint16_t error) {
    // Multiples of 10000 are dropped, so 19962 is reported like 9962.
    switch (error % 10000) {
        case 0:
            end_line();
            return true;
        case 9960:
            out("Unknown compression method used");
            end_line();
            return true;
        case 9961:
            out("Cannot extract encrypted file");
            end_line();
            return true;
        case 9962:
            out("CRC error: Is ");
            out(hex8(zip_state().RunningCrc));
            out(", should be ");
            out(hex8(entry.crc32));
            end_line();
            return true;
        case 9963:
            out("Cannot create output file");
            end_line();
            return true;
        // Other errors end the open line too, but false tells the caller that no message was
        // written.
        default:
            end_line();
            return false;
    }
}

void ShowArchiveSearch(std::string_view archive_name, const std::uint8_t* comment,
                       std::uint16_t comment_length) {
    const std::uint16_t options = zip_state().ZipOptions;
    out((options & (kZipUpdateDisplay | kZipDeleteDisplay)) ? "Updating " : "Searching ");
    out(archive_name);
    if (comment != nullptr) {
        out(" - ");
        out(std::string_view(reinterpret_cast<const char*>(comment), comment_length));
    }
    end_line();
}

bool ShowZipPercent(std::int32_t done, std::int32_t total) {
    return detail::show_zip_percent(zip_state(), done, total);
}

bool ShowAddResult(const ZipCentralRecord& entry, std::string_view, std::uint16_t error) {
    if (error % 10000 != 0) return false;
    // Here the figure is the compressed size as a share of the original: 300 of 1000 bytes gives
    // 30.
    const std::uint8_t percent = PercentOf(static_cast<std::int32_t>(entry.compressed_size),
                                           static_cast<std::int32_t>(entry.uncompressed_size));
    if (entry.method == 0) {
        // Fifteen columns back is where the word in the 17-column label starts, so "storing"
        // replaces whatever method was announced. The eleven characters written end at column 13,
        // which the four backspaces of the other branch reach as well, so the bracket stands in
        // the same place.
        out(std::string(15, '\b'));
        out("storing    ");
    } else {
        out("\b\b\b\b");
    }
    out("(");
    out(three_columns(percent));
    out("%), done");
    end_line();
    return true;
}

bool DecideAddOrUpdate(std::string_view file_name, std::string_view entry_name,
                       const ZipCentralRecord& entry) {
    return detail::decide_add_or_update(zip_state(), file_name, entry_name, entry);
}

void ShowAddOrUpdate(std::string_view file_name, bool updating) {
    detail::show_add_or_update(zip_state(), file_name, updating);
}

}  // namespace zip

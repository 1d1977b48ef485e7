#include "reading_differences.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "file_support.h"
#include "platform/dos_text.h"

// The editor's reader (information_file.cpp) and the launcher's reader of
// an information file take the same lines but not always the same meaning.
// Every key whose two rules differ is in the table below, both rules side by
// side, with the launcher's rule as code: what its test display shows for a
// value. Keys read alike by both (the flags read YES only or NO only, the
// swap words with a value, FloppyFormat, Parameters, the command lists) are
// not listed.
//
// An editor that opens a file reads it by its own rules; a value that the
// launcher reads otherwise than the line the editor would write for it is a
// value the editor cannot show. Its line is kept as written unless its field
// is changed (FileLayout), and the editor says so when it opens the file.

namespace files::detail {

namespace {

std::string upper_text(std::string_view text) {
    return upper_ascii(std::string(text));
}

// The launcher's text-to-number: trailing and leading blanks skipped, a
// trailing "H" (two or more characters) or a leading "0x" (three or more)
// for hexadecimal, else decimal with a sign. A text that does not convert
// gives the position (from 1) of the first character that could not be read.
std::int64_t launcher_number(std::string_view text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    platform::launcher_text_to_number(text, min, max, value);
    return value;
}

std::string trip_point(const std::string& v) {
    if (v.empty()) return "0";
    const std::int64_t n = launcher_number(v, INT32_MIN, INT32_MAX);
    return std::to_string(std::min<std::int64_t>(std::llabs(n), INT32_MAX));
}

std::string word_or(const std::string& v, std::initializer_list<const char*> words,
                    const char* other) {
    for (const char* word : words) {
        if (v == word) return word;
    }
    return other;
}

std::string ranged_word(const std::string& v, unsigned low, unsigned high, unsigned fallback,
                        bool low_byte) {
    if (v.empty()) return std::to_string(fallback);
    unsigned n = static_cast<unsigned>(launcher_number(v, -65535, 65535) & 0xFFFF);
    if (low_byte) n &= 0xFF;
    return std::to_string(n < low || n > high ? fallback : n);
}

struct Difference {
    std::string_view key;
    std::string_view editor_rule;    // how the editor reads the value
    std::string_view launcher_rule;  // how the launcher reads it
    std::string (*launcher)(const std::string& value);
    bool list = false;  // a key that adds one line each time it occurs
};

// clang-format off
const Difference kDifferences[] = {
    {"CompressionType=",
     "NONE, ARJ, INTZIP, LHA, ZIP in any case; any other text, an empty value and no line: NONE",
     "the same words in any case; any other text NONE; no line or an empty value: NONE",
     [](const std::string& v) {
         const std::string u = upper_text(v);
         return u == "INTZIP" ? std::string("Internal ZIP")
                              : word_or(u, {"ARJ", "LHA", "ZIP"}, "NONE");
     }},
    {"ProgramConcurrentAccess=",
     "a decimal number of which the low 8 bits are kept (300 is 44, 256 is 0); other text 0",
     "the text as written; the number of users is the text as a number (hexadecimal too)",
     [](const std::string& v) {
         return v.empty() ? std::string("1")
                          : std::to_string(launcher_number(v, INT32_MIN, INT32_MAX));
     }},
    {"ProgramSwap=",
     "NO, YES, AUTO; any other text DEFAULT; an empty value and no line: YES",
     "the same words in any case; an empty value and no line: YES",
     [](const std::string& v) {
         return v.empty() ? std::string("YES") : word_or(upper_text(v), {"YES", "NO", "AUTO"}, "DEFAULT");
     }},
    {"INFileSwap=", "NO, YES, AUTO; any other text and an empty value: DEFAULT",
     "the same; an empty value keeps DEFAULT",
     [](const std::string& v) { return word_or(upper_text(v), {"YES", "NO", "AUTO"}, "DEFAULT"); }},
    {"OUTFileSwap=", "NO, YES, AUTO; any other text and an empty value: DEFAULT",
     "the same; an empty value keeps DEFAULT",
     [](const std::string& v) { return word_or(upper_text(v), {"YES", "NO", "AUTO"}, "DEFAULT"); }},
    {"ProgramTripPoint=", "a signed decimal number; other text 0; no line or empty: 0",
     "a number (hexadecimal too) without its sign; no line or empty: 0", trip_point},
    {"INFileTripPoint=", "a signed decimal number; other text 0; no line or empty: 0",
     "a number (hexadecimal too) without its sign; no line or empty: 0", trip_point},
    {"OUTFileTripPoint=", "a signed decimal number; other text 0; no line or empty: 0",
     "a number (hexadecimal too) without its sign; no line or empty: 0", trip_point},
    {"IntZipCompressionMode=",
     "BEST, IMPLODE, DEFLATE, SHRINK, STORE exactly in upper case; any other text BEST",
     "BESTMETHOD, STORE, SHRINK, IMPLODE, DEFLATE in any case; any other text BESTMETHOD",
     [](const std::string& v) {
         return word_or(upper_text(v), {"STORE", "SHRINK", "IMPLODE", "DEFLATE"}, "BESTMETHOD");
     }},
    {"IntZipDeflateLevel=", "a number in 16 bits, no range; other text 5",
     "the low byte of the number; below 1 or above 9 gives 5",
     [](const std::string& v) { return ranged_word(v, 1, 9, 5, true); }},
    {"IntZipMatchLength=", "a number in 16 bits, no range; other text 4",
     "the number; below 4 or above 288 gives 4",
     [](const std::string& v) { return ranged_word(v, 4, 288, 4, false); }},
    {"IntZipRepetitions=", "a number in 16 bits, no range; other text 4",
     "the number; below 4 or above 960 gives 4",
     [](const std::string& v) { return ranged_word(v, 4, 960, 4, false); }},
    {"CompressionOptions=", "one of its 14 texts exactly; an empty value none; any other text en",
     "the text as written",
     [](const std::string& v) { return v; }},
    {"ZIPCompressionOptions=", "the six switch characters found anywhere in the value, in their order",
     "the text as written",
     [](const std::string& v) { return v; }},
    {"UseOUTCommands=", "on only for YES exactly (yes is off)", "on for YES in any case",
     [](const std::string& v) { return std::string(upper_text(v) == "YES" ? "True" : "False"); }},
    {"UseTSRPreCommands=", "on only for YES exactly (yes is off)", "on for YES in any case",
     [](const std::string& v) { return std::string(upper_text(v) == "YES" ? "True" : "False"); }},
    {"UseTSRPostCommands=", "on only for YES exactly (yes is off)", "on for YES in any case",
     [](const std::string& v) { return std::string(upper_text(v) == "YES" ? "True" : "False"); }},
    {"ExtractFile=", "each line upper-cased", "each line as written",
     [](const std::string& v) { return v; }, true},
    {"ExcludeFile=", "each line upper-cased", "each line as written",
     [](const std::string& v) { return v; }, true},
    // The path parts: the editor joins them into whole paths and splits the
    // paths again, so a part the join cannot hold (a directory ending in "\",
    // a directory without a drive) is written back otherwise.
    {"ProgramDrive=", "joined into the program path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"ProgramDirectory=", "joined into the program path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"ProgramName=", "joined into the program path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"ProgramParentDrive=", "joined into the parent path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"ProgramParentDirectory=", "joined into the parent path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"CompressedFileDrive=", "joined into the archive path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"CompressedFileDirectory=", "joined into the archive path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
    {"CompressedFileName=", "joined into the archive path", "upper-cased",
     [](const std::string& v) { return upper_text(v); }},
};
// clang-format on

bool derived_when_missing(std::string_view key) {
    return key.find("Drive=") != std::string_view::npos ||
           key.find("Directory=") != std::string_view::npos ||
           key.find("Name=") != std::string_view::npos || key.rfind("Use", 0) == 0 ||
           key == "CompressionOptions=";
}

// The values of the key's lines, in file order.
std::vector<std::string> values_of(const std::vector<std::string>& lines, std::string_view key) {
    std::vector<std::string> values;
    std::string value;
    for (const std::string& line : lines) {
        if (value_for_key(line, key, value)) values.push_back(value);
    }
    return values;
}

}  // namespace

std::string launcher_reading(const std::string& key, const std::string& value) {
    for (const Difference& d : kDifferences) {
        if (d.key == key) return d.launcher(value);
    }
    return {};
}

bool launcher_reads_alike(const std::string& key, const std::string& a, const std::string& b) {
    for (const Difference& d : kDifferences) {
        if (d.key == key) return d.launcher(a) == d.launcher(b);
    }
    return false;
}

std::vector<std::string> values_the_editor_cannot_show(
    const std::vector<std::string>& file_lines, const std::vector<std::string>& editor_lines) {
    std::vector<std::string> found;
    for (const Difference& d : kDifferences) {
        const std::vector<std::string> in_file = values_of(file_lines, d.key);
        const std::vector<std::string> written = values_of(editor_lines, d.key);
        const std::string key(d.key);
        if (d.list) {
            // Empty lines add nothing in either reader.
            std::vector<std::string> kept;
            for (const std::string& v : in_file) {
                if (!v.empty()) kept.push_back(v);
            }
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const std::string shown = i < written.size() ? written[i] : std::string();
                if (d.launcher(kept[i]) != d.launcher(shown)) {
                    found.push_back(key + kept[i] + " (the editor shows " + shown + ")");
                }
            }
            continue;
        }
        // The launcher takes the last line of a key; for most keys an empty
        // value leaves its field as it was, so the last value that is not
        // empty decides (trip points, the internal ZIP numbers and the
        // command flags take an empty value too).
        const bool empty_counts =
            d.key.find("TripPoint") != std::string_view::npos ||
            (d.key.rfind("IntZip", 0) == 0 && d.key != "IntZipCompressionMode=") ||
            d.key.rfind("Use", 0) == 0;
        std::string last;
        bool any = false;
        for (const std::string& v : in_file) {
            if (v.empty() && !empty_counts) continue;
            last = v;
            any = true;
        }
        // No value at all: the launcher reads the key as it reads an empty
        // value. Left out are the values both readers derive from other
        // lines when theirs is missing (the path parts, the command flags),
        // and the compression options, whose absence means the archiver's
        // own default, the option the dialog shows for the type.
        if (!any && !derived_when_missing(d.key)) {
            const std::string shown = written.empty() ? std::string() : written.back();
            if (d.launcher(std::string()) != d.launcher(shown)) {
                found.push_back(key + " (no value; the editor shows " + shown + ")");
            }
            continue;
        }
        if (!any) continue;
        const std::string shown = written.empty() ? std::string() : written.back();
        if (d.launcher(last) != d.launcher(shown)) {
            found.push_back(key + last + " (the editor shows " + shown + ")");
        }
    }
    return found;
}

}  // namespace files::detail

/*
 * Turns settings text, one "Key=value" line per call, into fields of RuntimeSettings and
 * SettingsNumbers. apply_settings_line tries the keys in a fixed order, returns at the first match
 * and changes nothing for a line that matches no key. Values pass through the converters of the
 * text rules, so unknown words end in a default choice instead of an error. finish_settings then
 * gives the home directory to tool paths that are still empty.
 */
#include "settings_reading.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "key_values.h"
#include "shared/strings.h"

namespace runtime {

namespace {

// Makes a path ready for a file name to be appended: "C:\ARJ" becomes "C:\ARJ\". "C:" stays as it
// is, because a backslash would turn the drive's current directory into its root.
std::string tool_path(const std::string& value) {
    if (!value.empty() && value.back() != '\\' && value.back() != ':') return value + '\\';
    return value;
}

}  // namespace

// Keys are compared in exact case and with their "=", so "ClusterSize=" does not catch a
// "ClusterSizeCalculation=" line. An empty value mostly keeps the field's present setting; the
// exceptions are the trip points, the two YES tests and the flag table.
void apply_settings_line(RuntimeSettings& s, SettingsNumbers& n, std::string_view raw_line) {
    const std::string line = shared::TrimBlanks(raw_line);
    std::string raw;
    // The four numeric keys keep their value's case; every other is upper-cased.
    if (match_key(line, "ClusterSize=", raw)) {
        if (!raw.empty()) n.ClusterSize = magnitude_32(raw);
        return;
    }
    if (match_key(line, "CompressionTripPoint=", raw)) {
        // An empty value sets 0 here instead of keeping the old number.
        n.CompressionTripPoint = raw.empty() ? 0 : magnitude_32(raw);
        return;
    }
    if (match_key(line, "DecompressionTripPoint=", raw)) {
        n.DecompressionTripPoint = raw.empty() ? 0 : magnitude_32(raw);
        return;
    }
    if (match_key(line, "PrelogDelay=", raw)) {
        if (!raw.empty()) {
            // The sign is dropped, and -32768 becomes 32768, which the min cuts to 32767 so that
            // the cast fits.
            const std::int64_t v = text_to_number(raw, INT16_MIN, INT16_MAX);
            n.PrelogDelay =
                static_cast<std::int16_t>(std::min<std::int64_t>(std::llabs(v), INT16_MAX));
        }
        return;
    }

    struct TextKey {
        const char* key;
        std::string RuntimeSettings::*field;
    };
    // Pointers to members name a field without an object, so one static table serves every call.
    static const TextKey kTextKeys[] = {
        {"AccurateFileSizeCalculation=", &RuntimeSettings::AccurateFileSizeCalculation},
        {"ClusterSizeCalculation=", &RuntimeSettings::ClusterSizeCalculation},
        {"NetworkMultitasker=", &RuntimeSettings::NetworkMultitasker},
        {"ScreenWrites=", &RuntimeSettings::ScreenWrites},
        {"ARJVersion=", &RuntimeSettings::ARJVersion},
        {"LHAVersion=", &RuntimeSettings::LHAVersion},
        {"ZIPVersion=", &RuntimeSettings::ZIPVersion},
    };
    if (const TextKey* k = find_key(kTextKeys, line, raw)) {
        if (!raw.empty()) s.*k->field = upper(raw);
        return;
    }
    static const TextKey kPathKeys[] = {
        {"ARJPath=", &RuntimeSettings::ARJPath},
        {"CrushPath=", &RuntimeSettings::CrushPath},
        {"LHAPath=", &RuntimeSettings::LHAPath},
        {"ZIPPath=", &RuntimeSettings::ZIPPath},
    };
    if (const TextKey* k = find_key(kPathKeys, line, raw)) {
        if (!raw.empty()) s.*k->field = tool_path(upper(raw));
        return;
    }
    if (match_key(line, "CompressionSwap=", raw)) {
        if (!raw.empty()) s.CompressionSwap = swap_policy_of(upper(raw));
        return;
    }
    if (match_key(line, "DecompressionSwap=", raw)) {
        if (!raw.empty()) s.DecompressionSwap = swap_policy_of(upper(raw));
        return;
    }
    if (match_key(line, "PrelogType=", raw)) {
        if (raw.empty()) return;
        const std::string v = upper(raw);
        // A word other than these three, not only "BOTH", selects kPrelogBoth.
        s.PrelogType = v == "NONE"    ? kPrelogNone
                       : v == "DELAY" ? kPrelogDelay
                       : v == "PAUSE" ? kPrelogPause
                                      : kPrelogBoth;
        return;
    }
    if (match_key(line, "ScanActivityIndicator=", raw)) {
        if (raw.empty()) return;
        const std::string v = upper(raw);
        s.ScanActivityIndicator = v == "NONE" ? 0 : v == "TWIRLINGBARS" ? 2 : 1;
        return;
    }
    if (match_key(line, "ManualSubdirectoryCreationUnderOS2=", raw)) {
        // Only YES turns this on; an empty value turns it off, as with SortedExtraction below.
        s.ManualSubdirectoryCreationUnderOS2 = upper(raw) == "YES";
        return;
    }
    if (match_key(line, "SortedExtraction=", raw)) {
        s.SortedExtraction = upper(raw) == "YES";
        return;
    }
    if (match_key(line, "SubdirectoryDeletion=", raw)) {
        // The test is reversed here: any non-empty value except NO means on.
        if (!raw.empty()) s.SubdirectoryDeletion = upper(raw) != "NO";
        return;
    }
    struct FlagKey {
        const char* key;
        std::uint8_t* field;
    };
    // Not static, unlike the tables above: it holds addresses inside this call's s and n, which a
    // later call may replace. An empty value is not NO and so sets the flag.
    const FlagKey flag_keys[] = {
        {"UseAtomicLockFiles=", &s.UseAtomicLockFiles},
        {"WindowedCompression=", &s.WindowedCompression},
        {"WindowedDecompression=", &s.WindowedDecompression},
        {"UseEMSForExecSwap=", &n.UseEMSForExecSwap},
        {"UseXMSForExecSwap=", &n.UseXMSForExecSwap},
        {"SwappingPriorityEMS=", &n.SwappingPriorityEMS},
    };
    if (const FlagKey* k = find_key(flag_keys, line, raw)) {
        *k->field = upper(raw) != "NO";
        return;
    }
}

void finish_settings(RuntimeSettings& s, std::string_view home) {
    // The home text is copied as given, without the backslash rule of tool_path.
    for (std::string* path : {&s.ARJPath, &s.CrushPath, &s.LHAPath, &s.ZIPPath}) {
        if (path->empty()) path->assign(home);
    }
}

}  // namespace runtime

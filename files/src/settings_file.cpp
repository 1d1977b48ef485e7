/*
 * Turns the lines of TUVKPRO.INI into a SettingsRecord and back again. Reading first resets the
 * record to its defaults; a missing file is then created from them, while an existing one has each
 * trimmed line matched against a table of key rules that store the values. Writing builds the
 * complete list of lines from the record and merges it with what the reader left in Layout, so an
 * existing file has to be read into the record before the record is written back. The words appear
 * in both directions: a change to a word function needs the matching change in the table.
 */
#include "files/settings_file.h"

#include <functional>
#include <string_view>
#include <vector>

#include "file_support.h"
#include "files/messages.h"
#include "shared/strings.h"

// The editor's side of TUVKPRO.INI. Reading rules: each line is trimmed; a
// key counts only when it stands, with its "=", at position 1 (case matters);
// the value is the rest of the line, not trimmed again, and is upper-cased
// except for the keys read as written. A key that occurs twice takes its later
// value. Keys the editor does not know (CrushPath among them) are skipped by
// the reader, but the file's lines are kept in the record's layout and the
// writer changes only the lines of keys whose value changed, so they stay.

namespace files {

namespace {

using detail::swap_policy_from_word;
using detail::swap_policy_word;

// The reader tests for exactly these words, but its fallback differs by key: some flags are on
// only for YES, others are off only for NO. An empty value therefore turns UseXMSForExecSwap off
// and UseEMSForExecSwap on.
const char* yes_no(bool flag) {
    return flag ? "YES" : "NO";
}

// Both flags are tested together first, because either single test would also match a record with
// both set and would lose the other flag in the file.
const char* prelog_word(const SettingsRecord& s) {
    if (s.PauseDuringPrelog && s.DelayDuringPrelog) return "BOTH";
    if (s.PauseDuringPrelog) return "PAUSE";
    if (s.DelayDuringPrelog) return "DELAY";
    return "NONE";
}

// A code outside the enumeration is written as AUTO, the same choice the reader makes for a word
// it does not recognise.
const char* network_word(NetworkMultitasker code) {
    switch (code) {
        case NetworkMultitasker::NO:
            return "NO";
        case NetworkMultitasker::YES:
            return "YES";
        default:
            return "AUTO";
    }
}

// LEVEL2 has no case of its own: it shares the default with unexpected codes, matching the
// reader's fallback.
const char* accuracy_word(AccurateFileSizeCalculation code) {
    switch (code) {
        case AccurateFileSizeCalculation::LEVEL1:
            return "LEVEL1";
        case AccurateFileSizeCalculation::LEVEL3:
            return "LEVEL3";
        case AccurateFileSizeCalculation::LEVEL4:
            return "LEVEL4";
        default:
            return "LEVEL2";
    }
}

// The code is a power-of-two step above 512, so 0 gives "512" and 3 gives "4096". A code past the
// table is replaced by 3 before the shift, which is also the reader's fallback.
std::string cluster_size_word(std::uint8_t code) {
    if (code >= kClusterSizeCodes) code = 3;
    return std::to_string(512u << code);
}

const char* screen_writes_word(ScreenWrites code) {
    switch (code) {
        case ScreenWrites::BIOS:
            return "BIOS";
        case ScreenWrites::DIRECT:
            return "DIRECT";
        default:
            return "AUTO";
    }
}

const char* scan_indicator_word(ScanActivityIndicator code) {
    switch (code) {
        case ScanActivityIndicator::TWIRLINGBARS:
            return "TWIRLINGBARS";
        case ScanActivityIndicator::NONE:
            return "NONE";
        default:
            return "FILECOUNT";
    }
}

const char* user_interface_word(UserInterface code) {
    switch (code) {
        case UserInterface::INTERMEDIATE:
            return "INTERMEDIATE";
        case UserInterface::ADVANCED:
            return "ADVANCED";
        default:
            return "BEGINNER";
    }
}

// Only the first kMaxStoredPasswordLength characters reach the file. The key has to be the one the
// CleanupPassword rule unscrambles with, or a saved password would not read back.
std::string stored_password(const std::string& password) {
    return shared::ScrambleToHex(password.substr(0, kMaxStoredPasswordLength),
                                 shared::DefaultScrambleKey());
}

// One key of the reader: its text with "=", whether its value is upper-cased,
// and the rule that applies the value.
struct KeyRule {
    // A view, not a copy: the text has to outlive the table, which string literals do. The "=" is
    // part of the match and keeps "ClusterSize=" from matching a "ClusterSizeCalculation=" line.
    std::string_view key;
    // False for PrelogDelay and the two trip points; paths are upper-cased, so c:\arj is held as
    // C:\ARJ.
    bool upper;
    // Receives the value after any upper-casing, so the rules can compare with upper-case words
    // directly.
    std::function<void(SettingsRecord&, const std::string&)> apply;
};

// The writer's lines for the record, in the file's fixed order.
std::vector<std::string> settings_lines(const SettingsRecord& s);

// An empty value leaves the field as it was: the default, or the value of an earlier line with the
// same key. For these keys a later empty line does not undo an earlier one.
void keep_if_not_empty(std::string& field, const std::string& value) {
    if (!value.empty()) field = value;
}

// Empty text keeps the current number, but text that is present and is not a valid 32-bit decimal
// gives 0, not the default. So "300" gives 300, while "12KB" and "99999999999" both give 0.
void read_trip_point(std::int32_t& field, const std::string& value) {
    if (value.empty()) return;
    std::int32_t number = 0;
    field = detail::parse_decimal(value, number) ? number : 0;
}

// Built once, on the first call, and shared by later calls. No key is the beginning of another, so
// the order of the rules does not affect the result. A new setting needs a rule here and a line in
// settings_lines.
const std::vector<KeyRule>& key_rules() {
    static const std::vector<KeyRule> rules = {
        {"PrelogType=", true,
         [](SettingsRecord& s, const std::string& v) {
             // Each flag is cleared only by the words that exclude it, so BOTH, an empty value and
             // an unknown word set both flags. "DELAY" clears the pause flag and leaves the delay
             // flag set.
             s.PauseDuringPrelog = !(v == "DELAY" || v == "NONE");
             s.DelayDuringPrelog = !(v == "PAUSE" || v == "NONE");
         }},
        {"PrelogDelay=", false,
         [](SettingsRecord& s, const std::string& v) { keep_if_not_empty(s.PrelogDelay, v); }},
        {"NetworkMultitasker=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.NetworkMultitasker = v == "NO"    ? NetworkMultitasker::NO
                                    : v == "YES" ? NetworkMultitasker::YES
                                                 : NetworkMultitasker::AUTO;
         }},
        {"UseAtomicLockFiles=", true,
         [](SettingsRecord& s, const std::string& v) { s.UseAtomicLockFiles = v == "YES"; }},
        {"AccurateFileSizeCalculation=", true,
         [](SettingsRecord& s, const std::string& v) {
             // Spaces after the "=" are still in the value, so " LEVEL4" matches nothing here and
             // becomes LEVEL2.
             s.AccurateFileSizeCalculation = v == "LEVEL1"   ? AccurateFileSizeCalculation::LEVEL1
                                             : v == "LEVEL3" ? AccurateFileSizeCalculation::LEVEL3
                                             : v == "LEVEL4" ? AccurateFileSizeCalculation::LEVEL4
                                                             : AccurateFileSizeCalculation::LEVEL2;
         }},
        {"ClusterSizeCalculation=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.ClusterSizeCalculation =
                 v == "MANUAL" ? ClusterSizeCalculation::MANUAL : ClusterSizeCalculation::AUTO;
         }},
        {"ClusterSize=", true,
         [](SettingsRecord& s, const std::string& v) {
             // Code 3 is set first and stays unless a size matches. The comparison is by text:
             // "2048" equals 512 << 2 and gives code 2, while "1000" or "02048" matches nothing
             // and leaves 3, which is written as 4096.
             s.ClusterSize = 3;
             for (std::uint8_t code = 0; code < kClusterSizeCodes; ++code) {
                 if (v == std::to_string(512u << code)) s.ClusterSize = code;
             }
         }},
        {"SortedExtraction=", true,
         [](SettingsRecord& s, const std::string& v) { s.SortedExtraction = v == "YES"; }},
        {"ARJVersion=", true, [](SettingsRecord& s, const std::string&) { s.ARJVersion = 0; }},
        {"LHAVersion=", true, [](SettingsRecord& s, const std::string&) { s.LHAVersion = 0; }},
        {"ZIPVersion=", true,
         [](SettingsRecord& s, const std::string& v) {
             // Only the exact text "1.1" selects the older format; an empty or unknown version
             // becomes V2_04G.
             s.ZIPVersion = v == "1.1" ? ZipVersion::V1_1 : ZipVersion::V2_04G;
         }},
        {"ARJPath=", true,
         [](SettingsRecord& s, const std::string& v) { keep_if_not_empty(s.ARJPath, v); }},
        {"LHAPath=", true,
         [](SettingsRecord& s, const std::string& v) { keep_if_not_empty(s.LHAPath, v); }},
        {"ZIPPath=", true,
         [](SettingsRecord& s, const std::string& v) { keep_if_not_empty(s.ZIPPath, v); }},
        {"TamePath=", true,
         [](SettingsRecord& s, const std::string& v) { keep_if_not_empty(s.TamePath, v); }},
        {"SubdirectoryDeletion=", true,
         [](SettingsRecord& s, const std::string& v) { s.SubdirectoryDeletion = v != "NO"; }},
        {"WindowedCompression=", true,
         [](SettingsRecord& s, const std::string& v) { s.WindowedCompression = v != "NO"; }},
        {"WindowedDecompression=", true,
         [](SettingsRecord& s, const std::string& v) { s.WindowedDecompression = v != "NO"; }},
        {"UseEMSForExecSwap=", true,
         [](SettingsRecord& s, const std::string& v) { s.UseEMSForExecSwap = v != "NO"; }},
        {"SwappingPriorityEMS=", true,
         [](SettingsRecord& s, const std::string& v) { s.SwappingPriorityEMS = v != "NO"; }},
        {"UseXMSForExecSwap=", true,
         [](SettingsRecord& s, const std::string& v) { s.UseXMSForExecSwap = v == "YES"; }},
        {"ManualSubdirectoryCreationUnderOS2=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.ManualSubdirectoryCreationUnderOS2 = v == "YES";
         }},
        {"CompressionSwap=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.CompressionSwap = swap_policy_from_word(v);
         }},
        {"DecompressionSwap=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.DecompressionSwap = swap_policy_from_word(v);
         }},
        {"CompressionTripPoint=", false,
         [](SettingsRecord& s, const std::string& v) {
             read_trip_point(s.CompressionTripPoint, v);
         }},
        {"DecompressionTripPoint=", false,
         [](SettingsRecord& s, const std::string& v) {
             read_trip_point(s.DecompressionTripPoint, v);
         }},
        {"CleanupPassword=", true,
         [](SettingsRecord& s, const std::string& v) {
             // Without a value, the password already in the record is kept and nothing is
             // unscrambled.
             if (v.empty()) return;
             s.CleanupPassword = shared::UnscrambleFromHex(v, shared::DefaultScrambleKey());
         }},
        {"ScreenWrites=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.ScreenWrites = v == "BIOS"     ? ScreenWrites::BIOS
                              : v == "DIRECT" ? ScreenWrites::DIRECT
                                              : ScreenWrites::AUTO;
         }},
        {"ScanActivityIndicator=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.ScanActivityIndicator = v == "TWIRLINGBARS" ? ScanActivityIndicator::TWIRLINGBARS
                                       : v == "NONE"       ? ScanActivityIndicator::NONE
                                                           : ScanActivityIndicator::FILECOUNT;
         }},
        {"UserInterface=", true,
         [](SettingsRecord& s, const std::string& v) {
             s.UserInterface = v == "INTERMEDIATE" ? UserInterface::INTERMEDIATE
                               : v == "ADVANCED"   ? UserInterface::ADVANCED
                                                   : UserInterface::BEGINNER;
         }},
    };
    return rules;
}

}  // namespace

void SetSettingsDefaults(SettingsRecord& settings, const std::string& HomeDirectory) {
    // Replaces the whole record, Layout included, so a read_error or kept lines from an earlier
    // read do not carry over into the next one.
    settings = SettingsRecord{};
    settings.ARJPath = HomeDirectory;
    settings.LHAPath = HomeDirectory;
    settings.ZIPPath = HomeDirectory;
}

void ReadSettingsFile(SettingsRecord& settings, const std::string& HomeDirectory) {
    SetSettingsDefaults(settings, HomeDirectory);
    // The two parts are joined as they stand, so HomeDirectory has to bring its own trailing
    // separator.
    const std::string path = HomeDirectory + kSettingsFileName;
    if (!detail::file_exists(path)) {
        detail::show_message_box("Information",
                                 "The file TUVKPRO.INI could not be found!  TVF Pro will create a "
                                 "new one for you.");
        // The defaults were set just above, so read_error does not block this write.
        const std::int16_t error = WriteSettingsFile(settings, path);
        if (error == kNotAPlainFile) {
            // A link that leads nowhere: the defaults serve this run.
            detail::show_message_box(" Error! ", WriteFailureText(path, error));
            // Later WriteSettingsFile calls with this record return this code without trying the
            // path again.
            settings.Layout.read_error = error;
        } else if (error != 0) {
            detail::fail_with_dos_error(error);
        }
        // The new file is not read back: the record already holds the defaults that were written.
        return;
    }
    std::string value;
    detail::ConfigLines lines = detail::read_config_lines(path);
    if (lines.error != 0) {
        // The defaults stand in for what could not be read; the file itself
        // is never written over (WriteSettingsFile).
        detail::show_message_box(" Error! ", detail::read_failure_text(path, lines.error));
        settings.Layout.read_error = lines.error;
        // Leaves before any line is applied, so a failed read never mixes partial file values with
        // the defaults.
        return;
    }
    for (const std::string& line : lines.trimmed) {
        for (const KeyRule& rule : key_rules()) {
            // A line that matches no rule, such as a section heading, falls through all of them
            // and changes nothing in the record.
            if (!detail::value_for_key(line, rule.key, value)) continue;
            rule.apply(settings, rule.upper ? detail::upper_ascii(value) : value);
            break;
        }
    }
    settings.Layout.read = true;
    // The raw lines are kept for writing, with the spacing that trimming removed; the rules above
    // have used only the trimmed ones.
    settings.Layout.lines = std::move(lines.raw);
    // Taken after all rules have run and before the caller can edit the record, as the baseline
    // that shows which values changed. A file line "ClusterSize=1000" has "ClusterSize=4096" as
    // its baseline, so the odd value alone does not count as a change.
    settings.Layout.written_as_read = settings_lines(settings);
}

std::int16_t WriteSettingsFile(const SettingsRecord& s, const std::string& SettingsFilePath) {
    // Checked before anything is built or opened; the caller gets the code of the failed read as
    // if the write had failed with it.
    if (s.Layout.read_error != 0) return static_cast<std::int16_t>(s.Layout.read_error);
    return detail::write_lines(SettingsFilePath,
                               detail::lines_for_layout(s.Layout, settings_lines(s)));
}

namespace {

// The reader and writer above use this through its earlier declaration. ARJVersion and LHAVersion
// are fixed text, whatever the record holds. Lines that join a literal to a const char* word start
// from a std::string, because two character pointers cannot be added.
std::vector<std::string> settings_lines(const SettingsRecord& s) {
    return {
        "INIVersion=2.11",
        "",
        "[DELAYS]",
        std::string("PrelogType=") + prelog_word(s),
        "PrelogDelay=" + s.PrelogDelay,
        "",
        "[OPTIONS]",
        std::string("NetworkMultitasker=") + network_word(s.NetworkMultitasker),
        std::string("UseAtomicLockFiles=") + yes_no(s.UseAtomicLockFiles),
        std::string("AccurateFileSizeCalculation=") + accuracy_word(s.AccurateFileSizeCalculation),
        std::string("ClusterSizeCalculation=") +
            (s.ClusterSizeCalculation == ClusterSizeCalculation::MANUAL ? "MANUAL" : "AUTO"),
        "ClusterSize=" + cluster_size_word(s.ClusterSize),
        std::string("SortedExtraction=") + yes_no(s.SortedExtraction),
        std::string("SubdirectoryDeletion=") + yes_no(s.SubdirectoryDeletion),
        "ARJPath=" + s.ARJPath,
        "ARJVersion=2.41",
        "LHAPath=" + s.LHAPath,
        "LHAVersion=2.13",
        "ZIPPath=" + s.ZIPPath,
        std::string("ZIPVersion=") + (s.ZIPVersion == ZipVersion::V1_1 ? "1.1" : "2.04G"),
        "TamePath=" + s.TamePath,
        std::string("CompressionSwap=") + swap_policy_word(s.CompressionSwap),
        "CompressionTripPoint=" + std::to_string(s.CompressionTripPoint),
        std::string("WindowedCompression=") + yes_no(s.WindowedCompression),
        std::string("DecompressionSwap=") + swap_policy_word(s.DecompressionSwap),
        "DecompressionTripPoint=" + std::to_string(s.DecompressionTripPoint),
        std::string("WindowedDecompression=") + yes_no(s.WindowedDecompression),
        "CleanupPassword=" + stored_password(s.CleanupPassword),
        std::string("UseEMSForExecSwap=") + yes_no(s.UseEMSForExecSwap),
        std::string("UseXMSForExecSwap=") + yes_no(s.UseXMSForExecSwap),
        std::string("SwappingPriorityEMS=") + yes_no(s.SwappingPriorityEMS),
        std::string("ManualSubdirectoryCreationUnderOS2=") +
            yes_no(s.ManualSubdirectoryCreationUnderOS2),
        "",
        "[VIDEO]",
        std::string("ScreenWrites=") + screen_writes_word(s.ScreenWrites),
        std::string("ScanActivityIndicator=") + scan_indicator_word(s.ScanActivityIndicator),
        std::string("UserInterface=") + user_interface_word(s.UserInterface),
    };
}

}  // namespace

}  // namespace files

#include "files/information_file.h"

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "file_support.h"
#include "reading_differences.h"
#include "shared/strings.h"

// The editor's side of the information files. The reader trims each line,
// takes a key only at position 1 with its "=", and upper-cases the value
// except for the keys read as written. List keys add one line each time they
// occur; any other key takes its later value. The file holds drive, directory
// and name apart; the reader gathers those parts and joins them after the
// last line. Keys the editor does not know are skipped by the reader; the
// file's lines are kept in the record's layout, and the writer changes only
// the lines of the keys whose value was changed (file_support.h), so keys
// the editor does not know, comments, and values it reads otherwise than the
// launcher (reading_differences.cpp) stay as they were.
//
// Paths are neither cut to DOS lengths when written nor when joined: names
// on this system may be long, and a cut path would name another file.

namespace files {

namespace {

using detail::swap_policy_from_word;
using detail::swap_policy_word;

constexpr std::array<const char*, kCompressionOptionsCount> kCompressionOptionsTexts = {
    "",   "e0", "es", "ef",     "en",     "ex",      "m0",      "m1",
    "m2", "m3", "m4", "m1 -jm", "m2 -jm", "m1 -jm1", "m2 -jm1",
};

constexpr std::array<const char*, 5> kCompressionTypeWords = {"NONE", "ARJ", "INTZIP", "LHA",
                                                              "ZIP"};
constexpr std::array<const char*, 5> kIntZipModeWords = {"BEST", "DEFLATE", "IMPLODE", "SHRINK",
                                                         "STORE"};
constexpr std::array<const char*, 5> kFloppyFormatWords = {"ERASE", "QUICK", "FULL", "LDQUICK",
                                                           "LDFULL"};

// The PKZIP switch characters in their fixed order.
constexpr std::string_view kZipSwitchCharacters = "3()+-~";

std::array<bool*, 6> zip_switches(InformationRecord& r) {
    return {&r.Disable32BitInstructions,
            &r.SlowMemCopy,
            &r.DisableDPMI,
            &r.DisableEMS,
            &r.DisableXMSUMB,
            &r.DisableNetworkDetection};
}

template <std::size_t N>
const char* word_of(const std::array<const char*, N>& words, std::uint8_t code,
                    std::uint8_t fallback) {
    return words[code < N ? code : fallback];
}

template <std::size_t N>
std::uint8_t code_of(const std::array<const char*, N>& words, const std::string& value,
                     std::uint8_t fallback) {
    for (std::size_t i = 0; i < N; ++i) {
        if (value == words[i]) return static_cast<std::uint8_t>(i);
    }
    return fallback;
}

const char* yes_no(bool flag) {
    return flag ? "YES" : "NO";
}

std::string strip_trailing_backslash(const std::string& text) {
    if (!text.empty() && text.back() == '\\') return text.substr(0, text.size() - 1);
    return text;
}

// The directory part of a path: up to and including its last backslash.
std::string directory_part(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct SplitPath {
    std::string drive;      // the first two characters of the directory part
    std::string directory;  // the rest, without its trailing "\", or "\" for a root
    std::string name;       // name without extension
    std::string extension;  // the dot and what follows it
};

SplitPath split_path(const std::string& path) {
    SplitPath split;
    const std::string dir = directory_part(path);
    split.drive = dir.substr(0, 2);
    const std::string rest = dir.size() > 2 ? dir.substr(2) : std::string();
    split.directory = rest == "\\" ? rest : strip_trailing_backslash(rest);
    const std::string file = path.substr(dir.size());
    const std::size_t dot = file.rfind('.');
    split.name = dot == std::string::npos ? file : file.substr(0, dot);
    split.extension = dot == std::string::npos ? std::string() : file.substr(dot);
    return split;
}

// Joins drive, directory and name with one "\" between directory and name.
// All three empty give an empty path, so an empty record reads back empty.
std::string join_path(const std::string& drive, const std::string& directory,
                      const std::string& name) {
    if (drive.empty() && directory.empty() && name.empty()) return std::string();
    std::string path = drive + directory;
    if (directory.empty() || directory.back() != '\\') path += '\\';
    return path + name;
}

// What one read gathers beside the record.
struct ReadState {
    std::string program_drive, program_directory, program_name;
    std::string parent_drive, parent_directory;
    std::string launch_drive, launch_directory;
    std::string archive_drive, archive_directory, archive_name;
    bool seen_in = false, seen_out = false, seen_pre = false, seen_post = false;
    // Values the launcher reads otherwise when their line is absent or empty.
    bool type_given = false, swap_given = false;
    bool trip_given = false, in_trip_given = false, out_trip_given = false;
    std::int32_t last_in = 0, last_out = 0, last_pre = 0, last_post = 0;
    std::int32_t last_extract = 0, last_exclude = 0;
};

using Apply = std::function<void(InformationRecord&, ReadState&, const std::string&)>;

struct KeyRule {
    std::string_view key;
    bool upper;
    Apply apply;
};

Apply path_part(std::string ReadState::*part) {
    return [part](InformationRecord&, ReadState& state, const std::string& v) {
        if (!v.empty()) state.*part = v;
    };
}

Apply trip_point(std::int32_t InformationRecord::*field, bool ReadState::*given) {
    return [field, given](InformationRecord& r, ReadState& state, const std::string& v) {
        state.*given = !v.empty();
        if (v.empty()) return;
        std::int32_t number = 0;
        r.*field = detail::parse_decimal(v, number) ? number : 0;
    };
}

// An empty value leaves the policy as it was, as the launcher reads it.
Apply swap_key(SwapPolicy InformationRecord::*field) {
    return [field](InformationRecord& r, ReadState&, const std::string& v) {
        if (!v.empty()) r.*field = swap_policy_from_word(v);
    };
}

Apply on_unless_no(bool InformationRecord::*field) {
    return
        [field](InformationRecord& r, ReadState&, const std::string& v) { r.*field = v != "NO"; };
}

Apply on_only_yes(bool InformationRecord::*field) {
    return
        [field](InformationRecord& r, ReadState&, const std::string& v) { r.*field = v == "YES"; };
}

Apply kit_number(std::uint16_t InformationRecord::*field, std::uint16_t fallback) {
    return [field, fallback](InformationRecord& r, ReadState&, const std::string& v) {
        if (v.empty()) return;
        std::int32_t number = 0;
        if (detail::parse_kit_number(v, number) && number >= -32768 && number <= 32767) {
            r.*field = static_cast<std::uint16_t>(number);
        } else {
            r.*field = fallback;
        }
    };
}

Apply list_line(EntryList InformationRecord::*list, std::int32_t ReadState::*last) {
    return [list, last](InformationRecord& r, ReadState& state, const std::string& v) {
        if (!v.empty()) state.*last = (r.*list).add(v);
    };
}

Apply use_commands(bool InformationRecord::*field, bool ReadState::*seen) {
    return [field, seen](InformationRecord& r, ReadState& state, const std::string& v) {
        r.*field = v == "YES";
        state.*seen = true;
    };
}

const std::vector<KeyRule>& key_rules() {
    using R = InformationRecord;
    using S = ReadState;
    static const std::vector<KeyRule> rules = {
        {"ProgramDrive=", true, path_part(&S::program_drive)},
        {"ProgramDirectory=", true, path_part(&S::program_directory)},
        {"ProgramName=", true, path_part(&S::program_name)},
        {"ProgramParentDrive=", true, path_part(&S::parent_drive)},
        {"ProgramParentDirectory=", true, path_part(&S::parent_directory)},
        {"AlternateEXELaunchDrive=", true, path_part(&S::launch_drive)},
        {"AlternateEXELaunchDirectory=", true, path_part(&S::launch_directory)},
        {"CompressedFileDrive=", true, path_part(&S::archive_drive)},
        {"CompressedFileDirectory=", true, path_part(&S::archive_directory)},
        {"CompressedFileName=", true, path_part(&S::archive_name)},
        {"Parameters=", false,
         [](R& r, S&, const std::string& v) {
             if (!v.empty()) r.Parameters = v;
         }},
        {"ProgramConcurrentAccess=", false,
         [](R& r, S&, const std::string& v) {
             if (v.empty()) return;
             std::int32_t number = 0;
             if (!detail::parse_decimal(v, number)) number = 0;
             r.ProgramConcurrentAccess = static_cast<std::uint8_t>(number & 0xFF);
         }},
        {"ProgramTripPoint=", false, trip_point(&R::ProgramTripPoint, &S::trip_given)},
        {"INFileTripPoint=", false, trip_point(&R::INFileTripPoint, &S::in_trip_given)},
        {"OUTFileTripPoint=", false, trip_point(&R::OUTFileTripPoint, &S::out_trip_given)},
        {"ProgramSwap=", true,
         [](R& r, S& state, const std::string& v) {
             if (v.empty()) return;
             r.ProgramSwap = swap_policy_from_word(v);
             state.swap_given = true;
         }},
        {"INFileSwap=", true, swap_key(&R::INFileSwap)},
        {"OUTFileSwap=", true, swap_key(&R::OUTFileSwap)},
        {"UseCommandProcessorForProgram=", true, on_unless_no(&R::UseCommandProcessorForProgram)},
        {"FloppyDosVerify=", true, on_unless_no(&R::FloppyDosVerify)},
        {"UseAlternateEXELaunchDirectory=", true, on_only_yes(&R::UseAlternateEXELaunchDirectory)},
        {"TestArchiveIntegrity=", true, on_only_yes(&R::TestArchiveIntegrity)},
        {"TestTemporaryArchive=", true, on_only_yes(&R::TestTemporaryArchive)},
        {"CompressDecompressOnly=", true, on_only_yes(&R::CompressDecompressOnly)},
        {"SelectiveExtraction=", true, on_only_yes(&R::SelectiveExtraction)},
        {"SelectiveExclusion=", true, on_only_yes(&R::SelectiveExclusion)},
        {"UpdateOption=", true, on_only_yes(&R::UpdateOption)},
        {"QueryOption=", true, on_only_yes(&R::QueryOption)},
        {"CompressionType=", true,
         [](R& r, S& state, const std::string& v) {
             // The launcher packs nothing for a word it does not know; the
             // editor shows what the launcher will do.
             r.CompressionType = static_cast<CompressionType>(code_of(
                 kCompressionTypeWords, v, static_cast<std::uint8_t>(CompressionType::NONE)));
             state.type_given = true;
         }},
        {"CompressionOptions=", false,
         [](R& r, S&, const std::string& v) {
             r.CompressionOptions =
                 code_of(kCompressionOptionsTexts, v, kCompressionOptionsDefault);
         }},
        {"ZIPCompressionOptions=", false,
         [](R& r, S&, const std::string& v) {
             const auto flags = zip_switches(r);
             for (std::size_t i = 0; i < kZipSwitchCharacters.size(); ++i) {
                 if (v.find(kZipSwitchCharacters[i]) != std::string::npos) *flags[i] = true;
             }
         }},
        {"IntZipCompressionMode=", false,
         [](R& r, S&, const std::string& v) {
             r.IntZipCompressionMode =
                 static_cast<IntZipCompressionMode>(code_of(kIntZipModeWords, v, 0));
         }},
        {"IntZipDeflateLevel=", false, kit_number(&R::IntZipDeflateLevel, 5)},
        {"IntZipMatchLength=", false, kit_number(&R::IntZipMatchLength, 4)},
        {"IntZipRepetitions=", false, kit_number(&R::IntZipRepetitions, 4)},
        {"FloppyFormat=", true,
         [](R& r, S&, const std::string& v) {
             r.FloppyFormat = static_cast<FloppyFormat>(code_of(kFloppyFormatWords, v, 0));
         }},
        {"ExtractFile=", true, list_line(&R::ExtractFile, &S::last_extract)},
        {"ExcludeFile=", true, list_line(&R::ExcludeFile, &S::last_exclude)},
        {"INCommand=", false, list_line(&R::INCommand, &S::last_in)},
        {"OUTCommand=", false, list_line(&R::OUTCommand, &S::last_out)},
        {"TSRPreProgramCommand=", false, list_line(&R::TSRPreProgramCommand, &S::last_pre)},
        {"TSRPostProgramCommand=", false, list_line(&R::TSRPostProgramCommand, &S::last_post)},
        {"UseINCommands=", true, use_commands(&R::UseINCommands, &S::seen_in)},
        {"UseOUTCommands=", false, use_commands(&R::UseOUTCommands, &S::seen_out)},
        {"UseTSRPreCommands=", false, use_commands(&R::UseTSRPreCommands, &S::seen_pre)},
        {"UseTSRPostCommands=", false, use_commands(&R::UseTSRPostCommands, &S::seen_post)},
    };
    return rules;
}

// After a read, what the launcher uses where the file is silent: it packs
// nothing without a CompressionType, swaps the program without a
// ProgramSwap value, takes trip points of 0, the program's directory as the
// parent directory when either parent part is missing, and the parent
// directory as the archive's directory when either archive part is missing.
void use_what_the_launcher_uses(InformationRecord& r, ReadState& state) {
    if (!state.type_given) r.CompressionType = CompressionType::NONE;
    if (!state.swap_given) r.ProgramSwap = SwapPolicy::YES;
    if (!state.trip_given) r.ProgramTripPoint = 0;
    if (!state.in_trip_given) r.INFileTripPoint = 0;
    if (!state.out_trip_given) r.OUTFileTripPoint = 0;
    if (state.parent_drive.empty() || state.parent_directory.empty()) {
        state.parent_drive = state.program_drive;
        state.parent_directory = state.program_directory;
    }
    if ((state.archive_drive.empty() || state.archive_directory.empty()) &&
        !state.archive_name.empty()) {
        state.archive_drive = state.parent_drive;
        state.archive_directory = state.parent_directory;
    }
}

void derive_after_reading(InformationRecord& r, const ReadState& state) {
    r.ExecutablePath = join_path(state.program_drive, state.program_directory, state.program_name);
    r.ProgramParentPath = state.parent_drive + state.parent_directory;
    r.CompressedFilePath =
        join_path(state.archive_drive, state.archive_directory, state.archive_name);

    const std::string executable_directory = directory_part(r.ExecutablePath);
    const std::string compared = executable_directory.size() == 3
                                     ? executable_directory
                                     : strip_trailing_backslash(executable_directory);
    r.ParentDirectoryDiffers = r.ProgramParentPath != compared;
    r.AlternateEXELaunchPath =
        r.UseAlternateEXELaunchDirectory ? state.launch_drive + state.launch_directory : compared;

    if (!state.seen_in) r.UseINCommands = state.last_in > 0;
    if (!state.seen_out) r.UseOUTCommands = state.last_out > 0;
    if (!state.seen_pre) r.UseTSRPreCommands = state.last_pre > 0;
    if (!state.seen_post) r.UseTSRPostCommands = state.last_post > 0;
}

// The writer's lines for the record, in the file's fixed order.
std::vector<std::string> information_lines(const InformationRecord& r);

void add_list_lines(std::vector<std::string>& lines, const char* key, const EntryList& list) {
    for (std::int32_t position = 1; position <= list.count(); ++position) {
        lines.push_back(std::string(key) + list.line(position));
    }
}

}  // namespace

const char* CompressionOptionsText(std::uint8_t code) {
    return word_of(kCompressionOptionsTexts, code, kCompressionOptionsDefault);
}

void SetInformationDefaults(InformationRecord& info, UserInterface level) {
    info = InformationRecord{};
    info.CompressionType =
        level == UserInterface::BEGINNER ? CompressionType::INTZIP : CompressionType::ZIP;
}

bool ReadInformationFile(InformationRecord& info) {
    ReadState state;
    if (!detail::file_exists(info.OpenFileName)) {
        detail::show_message_box(" Error! ", "The file " + info.OpenFileName + " not found!");
        derive_after_reading(info, state);
        return false;
    }
    detail::ConfigLines lines = detail::read_config_lines(info.OpenFileName);
    if (lines.error != 0) {
        detail::show_message_box(" Error! ",
                                 detail::read_failure_text(info.OpenFileName, lines.error));
        derive_after_reading(info, state);
        return false;
    }
    info.InformationFilePath = info.OpenFileName;
    std::string value;
    for (const std::string& line : lines.trimmed) {
        for (const KeyRule& rule : key_rules()) {
            if (!detail::value_for_key(line, rule.key, value)) continue;
            rule.apply(info, state, rule.upper ? detail::upper_ascii(value) : value);
            break;
        }
    }
    use_what_the_launcher_uses(info, state);
    derive_after_reading(info, state);
    info.Layout.read = true;
    info.Layout.path = info.OpenFileName;
    info.Layout.lines = std::move(lines.raw);
    info.Layout.written_as_read = information_lines(info);
    info.Layout.not_shown =
        detail::values_the_editor_cannot_show(lines.trimmed, info.Layout.written_as_read);
    return true;
}

namespace {

// A flag whose own line is absent is decided by its list's lines: when the
// list changes, the flag is written as the editor shows it. A change of the
// compression type makes the dialog adjust the values its rules govern:
// they are then written as the dialog shows them.
const detail::KeyLinks& information_links() {
    static const detail::KeyLinks links = {
        {
            {"UseINCommands=", "INCommand="},
            {"UseOUTCommands=", "OUTCommand="},
            {"UseTSRPreCommands=", "TSRPreProgramCommand="},
            {"UseTSRPostCommands=", "TSRPostProgramCommand="},
        },
        {
            {"CompressionType=", "CompressionOptions="},
            {"CompressionType=", "TestArchiveIntegrity="},
            {"CompressionType=", "QueryOption="},
            {"CompressionType=", "UpdateOption="},
            {"CompressionType=", "SelectiveExtraction="},
            {"CompressionType=", "SelectiveExclusion="},
        },
    };
    return links;
}

// The trimmed lines of the file that begin with the key, in file order.
std::vector<std::string> lines_of_key(const std::vector<std::string>& lines,
                                      const std::string& key) {
    std::vector<std::string> found;
    for (const std::string& raw : lines) {
        const std::string trimmed = shared::TrimBlanks(raw.substr(0, 255));
        if (trimmed.compare(0, key.size(), key) == 0) found.push_back(trimmed);
    }
    return found;
}

}  // namespace

std::vector<std::string> TakeShownValuesAsRead(InformationRecord& info) {
    std::vector<std::string> differences;
    if (!info.Layout.read) return differences;
    const std::vector<std::string> shown = information_lines(info);
    // What the launcher reads otherwise than the dialog now shows.
    std::vector<std::string> trimmed;
    trimmed.reserve(info.Layout.lines.size());
    for (const std::string& raw : info.Layout.lines) {
        trimmed.push_back(shared::TrimBlanks(raw.substr(0, 255)));
    }
    info.Layout.not_shown = detail::values_the_editor_cannot_show(trimmed, shown);
    for (const std::string& key : detail::changed_keys(info.Layout, shown)) {
        bool already = false;
        for (const std::string& line : info.Layout.not_shown) {
            already = already || line.compare(0, key.size(), key) == 0;
        }
        if (already) continue;
        const std::vector<std::string> in_file = lines_of_key(info.Layout.lines, key);
        const std::vector<std::string> now = lines_of_key(shown, key);
        const std::string value_now = now.empty() ? std::string() : now.back().substr(key.size());
        // Shown otherwise than read, yet what the launcher takes from the
        // file (an option line it lacks, which the dialog shows empty).
        const std::string value_read =
            in_file.empty() ? std::string() : in_file.back().substr(key.size());
        if (detail::launcher_reads_alike(key, value_read, value_now)) continue;
        // No options: the archiver's own default, which is what the rules show.
        if (key == "CompressionOptions=" && value_read.empty()) continue;
        const std::string as_read = in_file.empty() ? key + " (no line; " : in_file.back() + " (";
        differences.push_back(as_read + "the editor shows " + value_now + ")");
    }
    info.Layout.written_as_read = shown;
    return differences;
}

std::vector<std::string> ChangedInformationKeys(const InformationRecord& info) {
    if (!info.Layout.read) return {};
    return detail::changed_keys(info.Layout, information_lines(info), information_links());
}

FileSinceRead InformationFileSinceRead(const InformationRecord& info,
                                       std::vector<std::string>* changed_there) {
    // Saved under another name: the overwrite question covers that file.
    if (!info.Layout.read || info.InformationFilePath != info.Layout.path) {
        return FileSinceRead::unchanged;
    }
    if (!detail::file_exists(info.InformationFilePath)) return FileSinceRead::gone;
    const detail::ConfigLines now = detail::read_config_lines(info.InformationFilePath);
    // A file that cannot be read now is left to the write, which refuses it.
    if (now.error != 0 || now.raw == info.Layout.lines) return FileSinceRead::unchanged;
    if (changed_there != nullptr) {
        changed_there->clear();
        for (const std::string& key : ChangedInformationKeys(info)) {
            if (lines_of_key(now.raw, key) != lines_of_key(info.Layout.lines, key)) {
                changed_there->push_back(key);
            }
        }
    }
    return FileSinceRead::changed;
}

bool MergeWithCurrentFile(InformationRecord& info) {
    if (!info.Layout.read) return false;
    detail::ConfigLines now = detail::read_config_lines(info.InformationFilePath);
    if (now.error != 0) return false;
    info.Layout.lines = std::move(now.raw);
    return true;
}

std::int16_t WriteInformationFile(const InformationRecord& r) {
    if (r.InformationFilePath.empty()) return 0;
    return detail::write_lines(
        r.InformationFilePath,
        detail::lines_for_layout(r.Layout, information_lines(r), information_links()));
}

namespace {

std::vector<std::string> information_lines(const InformationRecord& r) {
    const SplitPath program = split_path(r.ExecutablePath);
    const SplitPath archive = split_path(r.CompressedFilePath);
    std::vector<std::string> lines = {
        "Tuvik Professional For DOS - Tuvik Information File",
        "TVFVersion=2.11",
        "ProgramDrive=" + program.drive,
        "ProgramDirectory=" + program.directory,
        "ProgramName=" + program.name + program.extension,
        "Parameters=" + r.Parameters,
        "ProgramConcurrentAccess=" + std::to_string(r.ProgramConcurrentAccess),
        std::string("ProgramSwap=") + swap_policy_word(r.ProgramSwap),
        "ProgramTripPoint=" + std::to_string(r.ProgramTripPoint),
        "ProgramParentDrive=" + r.ProgramParentPath.substr(0, 2),
        "ProgramParentDirectory=" +
            (r.ProgramParentPath.size() > 2 ? r.ProgramParentPath.substr(2) : std::string()),
        std::string("UseCommandProcessorForProgram=") + yes_no(r.UseCommandProcessorForProgram),
    };
    if (r.UseAlternateEXELaunchDirectory) {
        std::string launch = r.AlternateEXELaunchPath;
        if (!launch.empty() && launch.back() != '\\' && launch.back() != ':') launch += '\\';
        const SplitPath split = split_path(launch);
        lines.push_back("UseAlternateEXELaunchDirectory=YES");
        lines.push_back("AlternateEXELaunchDrive=" + split.drive);
        lines.push_back("AlternateEXELaunchDirectory=" + split.directory);
    } else {
        lines.push_back("UseAlternateEXELaunchDirectory=NO");
    }
    std::string switches;
    const std::array<bool, 6> flags = {
        r.Disable32BitInstructions, r.SlowMemCopy, r.DisableDPMI, r.DisableEMS, r.DisableXMSUMB,
        r.DisableNetworkDetection};
    for (std::size_t i = 0; i < kZipSwitchCharacters.size(); ++i) {
        if (flags[i]) switches += kZipSwitchCharacters[i];
    }
    const auto code = [](auto value) { return static_cast<std::uint8_t>(value); };
    lines.insert(
        lines.end(),
        {
            "CompressedFileDrive=" + archive.drive,
            "CompressedFileDirectory=" + archive.directory,
            "CompressedFileName=" + archive.name,
            std::string("CompressionType=") +
                word_of(kCompressionTypeWords, code(r.CompressionType), code(CompressionType::ZIP)),
            std::string("CompressionOptions=") + CompressionOptionsText(r.CompressionOptions),
            "ZIPCompressionOptions=" + switches,
            std::string("IntZipCompressionMode=") +
                word_of(kIntZipModeWords, code(r.IntZipCompressionMode), 0),
            "IntZipDeflateLevel=" + std::to_string(r.IntZipDeflateLevel),
            "IntZipMatchLength=" + std::to_string(r.IntZipMatchLength),
            "IntZipRepetitions=" + std::to_string(r.IntZipRepetitions),
            std::string("TestArchiveIntegrity=") + yes_no(r.TestArchiveIntegrity),
            std::string("TestTemporaryArchive=") + yes_no(r.TestTemporaryArchive),
            std::string("CompressDecompressOnly=") + yes_no(r.CompressDecompressOnly),
            std::string("SelectiveExtraction=") + yes_no(r.SelectiveExtraction),
        });
    add_list_lines(lines, "ExtractFile=", r.ExtractFile);
    lines.push_back(std::string("SelectiveExclusion=") + yes_no(r.SelectiveExclusion));
    add_list_lines(lines, "ExcludeFile=", r.ExcludeFile);
    lines.insert(lines.end(), {
                                  std::string("FloppyFormat=") +
                                      word_of(kFloppyFormatWords, code(r.FloppyFormat), 0),
                                  std::string("FloppyDosVerify=") + yes_no(r.FloppyDosVerify),
                                  std::string("UpdateOption=") + yes_no(r.UpdateOption),
                                  std::string("QueryOption=") + yes_no(r.QueryOption),
                                  std::string("INFileSwap=") + swap_policy_word(r.INFileSwap),
                                  "INFileTripPoint=" + std::to_string(r.INFileTripPoint),
                                  std::string("UseINCommands=") + yes_no(r.UseINCommands),
                              });
    add_list_lines(lines, "INCommand=", r.INCommand);
    lines.push_back(std::string("OUTFileSwap=") + swap_policy_word(r.OUTFileSwap));
    lines.push_back("OUTFileTripPoint=" + std::to_string(r.OUTFileTripPoint));
    lines.push_back(std::string("UseOUTCommands=") + yes_no(r.UseOUTCommands));
    add_list_lines(lines, "OUTCommand=", r.OUTCommand);
    lines.push_back(std::string("UseTSRPreCommands=") + yes_no(r.UseTSRPreCommands));
    add_list_lines(lines, "TSRPreProgramCommand=", r.TSRPreProgramCommand);
    lines.push_back(std::string("UseTSRPostCommands=") + yes_no(r.UseTSRPostCommands));
    add_list_lines(lines, "TSRPostProgramCommand=", r.TSRPostProgramCommand);
    return lines;
}

}  // namespace

}  // namespace files

/*
 * Turns the lines of a program's information file into a RuntimeInformation record, then checks
 * and completes it. apply_information_line takes one line at a time, tries the keys group by group
 * and returns at the first match; a line that matches no key changes nothing. InformationReading
 * remembers which Use... keys appeared and how many list entries were stored. finish_information
 * must run after the last line, because its defaults and checks depend on those notes and on
 * fields that may arrive in any order.
 */
#include "information_reading.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "key_values.h"
#include "shared/strings.h"

namespace runtime {

namespace {

// An empty value means a trip point of 0, and a sign is dropped, so -5 gives 5.
std::int32_t trip_point(std::string_view raw) {
    return raw.empty() ? 0 : magnitude_32(raw);
}

// A 16-bit unsigned conversion: the low 16 bits of what the text reads as.
std::uint16_t word_value(std::string_view raw) {
    // Negative numbers wrap around: -1 becomes 65535, which the range checks of the callers then
    // turn into their default.
    return static_cast<std::uint16_t>(text_to_number(raw, -65535, 65535) & 0xFFFF);
}

// Returns the new size, which is the one-based position of the entry just added; 0 therefore stays
// free to mean that none was read.
std::size_t add_line(EntryList& list, std::string_view value) {
    list.emplace_back(value);
    return list.size();
}

}  // namespace

void apply_information_line(RuntimeInformation& r, InformationNumbers& n,
                            InformationReading& reading, std::string_view raw_line) {
    const std::string line = shared::TrimBlanks(raw_line);
    std::string raw;

    struct TextKey {
        const char* key;
        std::string RuntimeInformation::*field;
    };
    // Upper-cased, stored when not empty.
    static const TextKey kUpperKeys[] = {
        {"AlternateEXELaunchDirectory=", &RuntimeInformation::AlternateEXELaunchDirectory},
        {"AlternateEXELaunchDrive=", &RuntimeInformation::AlternateEXELaunchDrive},
        {"CompressedFileDirectory=", &RuntimeInformation::CompressedFileDirectory},
        {"CompressedFileDrive=", &RuntimeInformation::CompressedFileDrive},
        {"CompressedFileName=", &RuntimeInformation::CompressedFileName},
        {"ProgramDirectory=", &RuntimeInformation::ProgramDirectory},
        {"ProgramDrive=", &RuntimeInformation::ProgramDrive},
        {"ProgramName=", &RuntimeInformation::ProgramName},
        {"ProgramParentDirectory=", &RuntimeInformation::ProgramParentDirectory},
        {"ProgramParentDrive=", &RuntimeInformation::ProgramParentDrive},
    };
    if (const TextKey* k = find_key(kUpperKeys, line, raw)) {
        // An empty value leaves the field as it was, so it cannot clear what an earlier line
        // stored.
        if (!raw.empty()) r.*k->field = upper(raw);
        return;
    }
    // Stored as written, when not empty.
    static const TextKey kKeptKeys[] = {
        {"ARJCompressionOptions=", &RuntimeInformation::ARJCompressionOptions},
        {"LHACompressionOptions=", &RuntimeInformation::LHACompressionOptions},
        {"CompressionOptions=", &RuntimeInformation::CompressionOptions},
        {"ZIPCompressionOptions=", &RuntimeInformation::ZIPCompressionOptions},
        {"Parameters=", &RuntimeInformation::Parameters},
        {"TVFVersion=", &RuntimeInformation::TVFVersion},
    };
    if (const TextKey* k = find_key(kKeptKeys, line, raw)) {
        if (!raw.empty()) r.*k->field = raw;
        return;
    }
    if (match_key(line, "ProgramConcurrentAccess=", raw)) {
        if (raw.empty()) return;
        r.ProgramConcurrentAccess = raw;
        // A text that is not a whole number counts as one user.
        std::int64_t users = 1;
        // The number is set back to 1 on failure, whatever the conversion left in it.
        if (!text_to_number_checked(raw, INT32_MIN, INT32_MAX, users)) users = 1;
        // The limit is one less than the stated number of users: 5 gives 4, and a text that is no
        // number gives 0. The clamp keeps large values inside 16 bits, so 100000 gives 32767.
        n.ProgramUserLimit =
            static_cast<std::int16_t>(std::clamp<std::int64_t>(users - 1, INT16_MIN, INT16_MAX));
        return;
    }
    if (match_key(line, "CompressionType=", raw)) {
        if (raw.empty()) return;
        const std::string v = upper(raw);
        // An unknown word resets the type to kTypeNone, while an empty value, handled above, keeps
        // the earlier type.
        r.CompressionType = v == "ARJ"      ? kTypeArj
                            : v == "INTZIP" ? kTypeIntZip
                            : v == "LHA"    ? kTypeLha
                            : v == "ZIP"    ? kTypeZip
                                            : kTypeNone;
        return;
    }
    if (match_key(line, "FloppyFormat=", raw)) {
        // There is no test for an empty value here: it matches none of the words and sets the
        // format to 0.
        const std::string v = upper(raw);
        r.FloppyFormat = v == "QUICK"     ? 1
                         : v == "FULL"    ? 2
                         : v == "LDQUICK" ? 3
                         : v == "LDFULL"  ? 4
                                          : 0;
        return;
    }
    if (match_key(line, "IntZipCompressionMode=", raw)) {
        if (raw.empty()) return;
        const std::string v = upper(raw);
        r.IntZipCompressionMode = v == "STORE"     ? 1
                                  : v == "SHRINK"  ? 2
                                  : v == "IMPLODE" ? 3
                                  : v == "DEFLATE" ? 4
                                                   : 0;
        return;
    }
    struct SwapKey {
        const char* key;
        std::uint8_t RuntimeInformation::*field;
    };
    static const SwapKey kSwapKeys[] = {
        {"INFileSwap=", &RuntimeInformation::INFileSwap},
        {"OUTFileSwap=", &RuntimeInformation::OUTFileSwap},
        {"ProgramSwap=", &RuntimeInformation::ProgramSwap},
    };
    if (const SwapKey* k = find_key(kSwapKeys, line, raw)) {
        // A word other than YES, NO or AUTO stores kSwapDefault; an empty value keeps the policy
        // already set.
        if (!raw.empty()) r.*k->field = swap_policy_of(upper(raw));
        return;
    }
    if (match_key(line, "INFileTripPoint=", raw)) {
        n.INFileTripPoint = trip_point(raw);
        return;
    }
    if (match_key(line, "OUTFileTripPoint=", raw)) {
        n.OUTFileTripPoint = trip_point(raw);
        return;
    }
    if (match_key(line, "ProgramTripPoint=", raw)) {
        n.ProgramTripPoint = trip_point(raw);
        return;
    }
    if (match_key(line, "IntZipDeflateLevel=", raw)) {
        // Only the low byte of the number is judged: 258 reads as 2 and is kept, while 266 reads
        // as 10, falls outside 1 to 9 and becomes 5.
        const std::uint8_t level =
            raw.empty() ? 5 : static_cast<std::uint8_t>(word_value(raw) & 0xFF);
        r.IntZipDeflateLevel = level < 1 || level > 9 ? 5 : level;
        return;
    }
    if (match_key(line, "IntZipMatchLength=", raw)) {
        // Lengths from 4 to 288 are kept; a value outside that range becomes 4 rather than the
        // nearest limit, so 300 gives 4, not 288.
        const std::uint16_t v = raw.empty() ? 4 : word_value(raw);
        r.IntZipMatchLength = v < 4 || v > 288 ? 4 : v;
        return;
    }
    if (match_key(line, "IntZipRepetitions=", raw)) {
        // Same rule as for the match length, with 960 as the upper limit: 1000 gives 4.
        const std::uint16_t v = raw.empty() ? 4 : word_value(raw);
        r.IntZipRepetitions = v < 4 || v > 960 ? 4 : v;
        return;
    }
    struct FlagKey {
        const char* key;
        std::uint8_t RuntimeInformation::*field;
    };
    // On exactly for YES.
    static const FlagKey kYesKeys[] = {
        {"CompressDecompressOnly=", &RuntimeInformation::CompressDecompressOnly},
        {"QueryOption=", &RuntimeInformation::QueryOption},
        {"SelectiveExclusion=", &RuntimeInformation::SelectiveExclusion},
        {"SelectiveExtraction=", &RuntimeInformation::SelectiveExtraction},
        {"TestArchiveIntegrity=", &RuntimeInformation::TestArchiveIntegrity},
        {"TestTemporaryArchive=", &RuntimeInformation::TestTemporaryArchive},
        {"UpdateOption=", &RuntimeInformation::UpdateOption},
        {"UseAlternateEXELaunchDirectory=", &RuntimeInformation::UseAlternateEXELaunchDirectory},
        {"UseCrush=", &RuntimeInformation::UseCrush},
    };
    if (const FlagKey* k = find_key(kYesKeys, line, raw)) {
        // Every other value, an empty one included, switches the flag off.
        r.*k->field = upper(raw) == "YES";
        return;
    }
    struct UseKey {
        const char* key;
        std::uint8_t RuntimeInformation::*field;
        bool InformationReading::*read;
    };
    static const UseKey kUseKeys[] = {
        {"UseINCommands=", &RuntimeInformation::UseINCommands, &InformationReading::in_key},
        {"UseOUTCommands=", &RuntimeInformation::UseOUTCommands, &InformationReading::out_key},
        {"UseTSRPreCommands=", &RuntimeInformation::UseTSRPreCommands,
         &InformationReading::tsr_pre_key},
        {"UseTSRPostCommands=", &RuntimeInformation::UseTSRPostCommands,
         &InformationReading::tsr_post_key},
    };
    if (const UseKey* k = find_key(kUseKeys, line, raw)) {
        r.*k->field = upper(raw) == "YES";
        // Noted for NO as well as YES, so that finish_information does not switch the commands
        // back on merely because some are listed.
        reading.*k->read = true;
        return;
    }
    // On unless exactly NO.
    static const FlagKey kNoKeys[] = {
        {"FloppyDosVerify=", &RuntimeInformation::FloppyDosVerify},
        {"UseCommandProcessorForProgram=", &RuntimeInformation::UseCommandProcessorForProgram},
    };
    if (const FlagKey* k = find_key(kNoKeys, line, raw)) {
        r.*k->field = upper(raw) != "NO";
        return;
    }
    struct ListKey {
        const char* key;
        EntryList RuntimeInformation::*list;
        std::size_t InformationReading::*last;
    };
    static const ListKey kListKeys[] = {
        {"ExcludeFile=", &RuntimeInformation::ExcludeFile, &InformationReading::last_exclude},
        {"ExtractFile=", &RuntimeInformation::ExtractFile, &InformationReading::last_extract},
        {"INCommand=", &RuntimeInformation::INCommand, &InformationReading::last_in},
        {"OUTCommand=", &RuntimeInformation::OUTCommand, &InformationReading::last_out},
        {"TSRPreProgramCommand=", &RuntimeInformation::TSRPreProgramCommand,
         &InformationReading::last_tsr_pre},
        {"TSRPostProgramCommand=", &RuntimeInformation::TSRPostProgramCommand,
         &InformationReading::last_tsr_post},
    };
    if (const ListKey* k = find_key(kListKeys, line, raw)) {
        // An empty entry is not stored and does not count towards the checks in
        // finish_information.
        if (!raw.empty()) reading.*k->last = add_line(r.*k->list, raw);
        return;
    }
}

namespace {

// True when the archive name can stand in every file name made of it and
// on the archivers' command lines: no blank (a command line would split the
// name in two), no wildcard, separator or other character a file name
// cannot hold.
bool usable_archive_name(const std::string& name) {
    for (const char c : name) {
        // The cast matters where char is signed: without it, characters above 127 would be
        // negative and be refused along with the blanks and control characters. An empty name
        // passes here, so the caller tests for that first.
        if (static_cast<unsigned char>(c) <= ' ') return false;
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

// Returns 0 when the record is usable, otherwise the number of the first check that fails. The
// order of the checks decides which number is reported when several would fail. Fields and paths
// set before a failing check keep their new values, so after a nonzero result the state is only
// partly completed.
std::uint8_t finish_information(RunState& state, const InformationReading& reading,
                                const ClusterLookup& cluster_lookup) {
    RuntimeInformation& r = state.info;
    LauncherPaths& p = state.paths;

    // Built ahead of the checks, so these paths are filled in even when a check below returns
    // early.
    p.SignalBase = p.TUVKPROPath + r.CompressedFileName;
    p.CompressionSignalName = p.SignalBase + ".CSF";
    p.DecompressionSignalName = p.SignalBase + ".DSF";
    p.DirectoryListingName = p.SignalBase + ".DIR";
    p.SelectiveSignalName = p.SignalBase + ".SXT";

    if (r.ProgramDrive.empty()) return 32;
    if (state.settings.ClusterSizeCalculation == "AUTO") {
        std::uint32_t bytes_per_cluster = 0;
        // Reading the first character relies on the test for an empty drive above. If the lookup
        // is missing or fails, the configured cluster size stays.
        if (cluster_lookup && cluster_lookup(r.ProgramDrive[0], bytes_per_cluster)) {
            state.settings_numbers.ClusterSize =
                static_cast<std::int32_t>(std::min<std::uint32_t>(bytes_per_cluster, INT32_MAX));
        }
    }
    if (r.ProgramDirectory.empty()) return 31;
    if (r.ProgramName.empty()) return 33;
    if (r.CompressedFileName.empty()) return 39;
    if (!usable_archive_name(r.CompressedFileName)) return 214;
    // Selective work with no file named has nothing to select, so the flag alone is refused.
    if (r.SelectiveExtraction && reading.last_extract == 0) return 36;
    if (r.SelectiveExclusion && reading.last_exclude == 0) return 35;
    // The internal ZIP type overrides whatever the settings asked for here.
    if (r.CompressionType == kTypeIntZip) state.settings.AccurateFileSizeCalculation = "LEVEL4";

    // Drive and directory are replaced as a pair: if only one was given, it is dropped too, so the
    // two never come from different sources.
    state.parent_from_program = r.ProgramParentDrive.empty() || r.ProgramParentDirectory.empty();
    if (state.parent_from_program) {
        r.ProgramParentDrive = r.ProgramDrive;
        r.ProgramParentDirectory = r.ProgramDirectory;
    }
    // This must follow the parent's own default. With program C: and \GAMES\ONE and neither parent
    // nor archive location given, the parent becomes C:\GAMES\ONE first and the archive then takes
    // it from there.
    state.archive_from_parent = r.CompressedFileDrive.empty() || r.CompressedFileDirectory.empty();
    if (state.archive_from_parent) {
        r.CompressedFileDrive = r.ProgramParentDrive;
        r.CompressedFileDirectory = r.ProgramParentDirectory;
    }
    p.ArchivePath = r.CompressedFileDrive + r.CompressedFileDirectory +
                    (r.CompressedFileDirectory == "\\" ? "" : "\\") + r.CompressedFileName;

    // These compare the whole directory, so \DOS is refused but \DOS\TOOLS is not.
    if (r.ProgramDirectory == "\\DOS" || r.ProgramParentDirectory == "\\DOS") return 16;
    if (r.ProgramDirectory == "\\BIN" || r.ProgramParentDirectory == "\\BIN") return 15;
    // Comparing with capitals is enough because the drive was upper-cased when read. It must
    // follow the defaults above, which may supply the drive.
    r.FloppyArchive = r.CompressedFileDrive == "A:" || r.CompressedFileDrive == "B:";
    if (r.FloppyArchive && r.CompressionType != kTypeZip) return 10;

    // Without an explicit key, the presence of at least one command decides; an explicit key wins,
    // even a NO with commands listed.
    if (!reading.in_key) r.UseINCommands = reading.last_in > 0;
    if (!reading.out_key) r.UseOUTCommands = reading.last_out > 0;
    if (!reading.tsr_pre_key) r.UseTSRPreCommands = reading.last_tsr_pre > 0;
    if (!reading.tsr_post_key) r.UseTSRPostCommands = reading.last_tsr_post > 0;
    return 0;
}

}  // namespace runtime

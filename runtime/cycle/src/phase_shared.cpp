/*
 * Works out archive file names and finds the outside archivers that the unpacking, packing and
 * update steps start. The look-ups all go through one search, which takes a directory in its path
 * argument and overwrites it with the one that held the program. Callers differ in what they pass:
 * a reference into the run's settings keeps the result for later steps, while a local copy leaves
 * the settings alone. Directories are joined to file names without a separator, so they must end
 * in a backslash.
 */
#include "phase_shared.h"

#include <vector>

#include "error_path.h"
#include "exit_path.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "shared/dos_files.h"
#include "shared/strings.h"

namespace runtime {

std::string archive_file_name(const RunState& s, std::uint8_t type) {
    switch (type) {
        case kTypeArj:
            return s.paths.ArchivePath + ".ARJ";
        case kTypeLha:
            return s.paths.ArchivePath + ".LZH";
        case kTypeZip:
        case kTypeIntZip:
            return s.paths.ArchivePath + ".ZIP";
        default:
            return {};
    }
}

// On entry path is the first directory to try. When the result is false, including for an unlisted
// kind such as 1, path is unchanged.
bool LocateArchiver(std::uint8_t kind, std::string& path) {
    const char* name = nullptr;
    switch (kind) {
        case 0:
            name = "ARJ.EXE";
            break;
        case 2:
            name = "LHA.EXE";
            break;
        case 3:
            name = "PKZIP.EXE";
            break;
        case 4:
            name = "PKUNZIP.EXE";
            break;
        default:
            return false;
    }
    if (file_exists(path + name)) return true;
    const std::string& home = run_state().paths.TUVKPROPath;
    if (file_exists(home + name)) {
        path = home;
        return true;
    }
    // Then along PATH. The current directory is never searched: it may lie
    // inside a program's unpacked tree, where a planted archiver would run.
    const std::string search = platform::get_environment("PATH");
    std::size_t begin = 0;
    // With "C:\A;;D:\B" (10 characters) the pieces are 0-3, an empty one at 5, which is skipped,
    // and 6-9; begin then becomes 11 and the loop ends.
    while (begin <= search.size()) {
        std::size_t end = search.find(';', begin);
        if (end == std::string::npos) end = search.size();
        const std::string directory = search.substr(begin, end - begin);
        if (!directory.empty()) {
            const std::string candidate = shared::AddBackslash(directory);
            if (file_exists(candidate + name)) {
                // The full form is stored because the phases change directory between look-up and
                // launch, which would make a relative PATH entry point elsewhere.
                path = shared::AddBackslash(platform::full_dos_path(directory));
                return true;
            }
        }
        begin = end + 1;
    }
    return false;
}

void ClearFileAttributes(const std::string& name) {
    if (file_exists(name)) (void)platform::set_attributes(name, 0);  // a failure shows in the write
}

void MakeFileReadOnly(const std::string& name) {
    // A guard only: the file is whole either way.
    if (file_exists(name)) (void)platform::set_attributes(name, platform::kAttrReadOnly);
}

void check_archivers_outside_tree(const RunState& s) {
    const RuntimeSettings& settings = s.settings;
    struct Needed {
        std::uint8_t kind;
        const std::string* path;
    };
    std::vector<Needed> needed;
    switch (s.info.CompressionType) {
        case kTypeArj:
            needed = {{0, &settings.ARJPath}};
            break;
        case kTypeLha:
            needed = {{2, &settings.LHAPath}};
            break;
        case kTypeZip:
            // Both programs share one setting but may turn up in different directories, so each is
            // looked up and checked.
            needed = {{3, &settings.ZIPPath}, {4, &settings.ZIPPath}};
            break;
        default:
            break;
    }
    const std::string parent = s.info.ProgramParentDrive + s.info.ProgramParentDirectory;
    for (const Needed& n : needed) {
        // A copy, so that this check does not change the configured path.
        std::string directory = *n.path;
        if (!LocateArchiver(n.kind, directory)) continue;  // the phases report a missing one
        if (directory.empty()) directory = platform::current_directory();
        if (platform::folder_holds(parent, directory)) {
            AbortRun(215, 0, kCleanupNone, kExitKeepSelective);
        }
    }
}

// The directory found is written back to the setting, so the next call succeeds at its first test.
// Kinds 3 and 4 share ZIPPath; returning a copy keeps an earlier PKUNZIP result valid when a PKZIP
// look-up then moves it.
std::string locate_or_abort(std::uint8_t kind, MessageNumber message, std::uint8_t cleanup_kind) {
    RuntimeSettings& settings = run_state().settings;
    std::string& path = kind == 0   ? settings.ARJPath
                        : kind == 2 ? settings.LHAPath
                                    : settings.ZIPPath;
    if (!LocateArchiver(kind, path)) AbortRun(message, 0, cleanup_kind, kExitNormal);
    return path;
}

bool found_for_crush(const std::string& program) {
    // The search of LocateArchiver without a configured directory: the
    // launcher's own (home) directory, then PATH.
    std::string path = run_state().paths.TUVKPROPath;
    // Names are compared exactly, and one that matches none of the three is looked up as
    // PKUNZIP.EXE.
    return LocateArchiver(program == "ARJ.EXE"     ? 0
                          : program == "LHA.EXE"   ? 2
                          : program == "PKZIP.EXE" ? 3
                                                   : 4,
                          path);
}

// Each part brings its own leading blank, so callers append the result directly: lists A and B
// give " @A -x@B".
std::string selective_tail(const RunState& s) {
    std::string tail;
    if (s.info.SelectiveExtraction) tail += " @" + s.paths.ExtractionListName;
    if (s.info.SelectiveExclusion) tail += " -x@" + s.paths.ExclusionListName;
    return tail;
}

}  // namespace runtime

/*
 * Answers which archive file a compression type uses, where an archiver is found and which list
 * arguments a command gets, and keeps track of the unpack and pack signal files. A flag for each
 * signal is set by its take function from the result of the creation; the release functions delete
 * a signal only while its flag is on, and the note functions turn the flag off.
 */
#include "phase_rules.h"

#include "error_path.h"
#include "launcher_exit.h"
#include "launcher_steps.h"
#include "shared/dos_files.h"

namespace runtime {

namespace {

bool g_holding_unpack = false;
bool g_holding_pack = false;

}  // namespace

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

std::string locate_or_abort(std::uint8_t kind, MessageNumber message, std::uint8_t cleanup_kind) {
    RuntimeSettings& settings = run_state().settings;
    // A reference into the settings, so the directory LocateArchiver finds is kept for later
    // steps. PKZIP and PKUNZIP share ZIPPath.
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
    // Works on a copy, leaving the settings and the home directory unchanged. A name other than
    // the three tested counts as PKUNZIP.
    return LocateArchiver(program == "ARJ.EXE"     ? 0
                          : program == "LHA.EXE"   ? 2
                          : program == "PKZIP.EXE" ? 3
                                                   : 4,
                          path);
}

// Each part begins with a blank, so the result can be appended directly to a command; with neither
// option on it is empty.
std::string selective_tail(const RunState& s) {
    std::string tail;
    if (s.info.SelectiveExtraction) tail += " @" + s.paths.ExtractionListName;
    if (s.info.SelectiveExclusion) tail += " -x@" + s.paths.ExclusionListName;
    return tail;
}

bool take_unpack_signal() {
    // A failed creation leaves the flag off, so a later release does not delete a signal another
    // user holds.
    g_holding_unpack = create_signal_file(run_state().paths.DecompressionSignalName);
    return g_holding_unpack;
}

void release_unpack_signal() {
    if (g_holding_unpack) DeleteDecompressionSignal();
}

bool take_pack_signal() {
    g_holding_pack = create_signal_file(run_state().paths.CompressionSignalName);
    return g_holding_pack;
}

void release_pack_signal() {
    if (g_holding_pack) DeleteCompressionSignal();
}

bool holding_pack_signal() {
    return g_holding_pack;
}

void release_phase_signals() {
    release_unpack_signal();
    release_pack_signal();
}

void note_pack_signal_gone() {
    g_holding_pack = false;
}

void note_unpack_signal_gone() {
    g_holding_unpack = false;
}

}  // namespace runtime

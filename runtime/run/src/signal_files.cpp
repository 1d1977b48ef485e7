// Signal files: how concurrent users of one program find each other through
// small files in the shared home directory, all named after the program's
// archive. A run holds one in-use slot (.U00-.UFF) and one user slot (.P00 up
// to the program's user limit) from the start of the run proper to its exit
// path; packing and unpacking hold .CSF and .DSF; a selective unpack holds
// .SXT. Outside network mode no signal file is made or tested.
//
// Both forms are made with create-new, so of two users that reach for the
// same free slot exactly one gets it; the other moves on to the next slot.
// Atomic signal files (the default) are empty; plain ones hold their own full
// name and a line end. Every file is created, tested and deleted under one
// and the same full name, however long the home directory makes it: a name
// cut short would make every slot the same file.
//
// The packing and unpacking signals are taken before a run looks for other
// users (take_pack_signal and take_unpack_signal below): holding .DSF or
// .CSF while looking is what keeps a second user from running a
// half-unpacked tree or from running while the last user packs.
//
// On a drive that is not of class network every signal file this run makes
// is held (platform::create_held_file): kept open with a lock for as long as
// the run, or a program it started, lives, and deleted before it is let go.
// A signal file that nobody alive holds was left by a run that was killed
// or switched off; wherever a run meets one, it removes it as the editor's
// clean-up would and goes on. On a network drive the files are made and
// closed, and a left one stays until the clean-up.

#include "signal_files.h"

#include <optional>
#include <vector>

#include "error_path.h"
#include "exit_path.h"
#include "key_values.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/lifetime.h"
#include "runtime_records.h"
#include "shared/dos_files.h"

namespace runtime {

namespace {

struct HeldSignal {
    std::string name;
    platform::HeldFile file;
};

// What this run holds of the signal files, in one place.
struct SignalHolds {
    // The signal files held, by the name the run made them under. Never
    // destroyed: at the end of the process the kernel lets them go, after
    // the exit path has deleted their names.
    std::vector<HeldSignal>* held = new std::vector<HeldSignal>();
    // The packing and unpacking signals this run holds.
    bool holding_unpack = false;
    bool holding_pack = false;
    // This run took the unpacking signal over from a run killed while it
    // unpacked, and has not yet finished an unpack of its own.
    bool killed_unpack_found = false;
    bool unpack_finished = false;
};
SignalHolds g_holds;

std::vector<HeldSignal>& held_signals() {
    return *g_holds.held;
}

enum class SlotCreation { created, taken, failed };

// Atomic creation telling a slot that another user just took from a failure.
SlotCreation create_atomic(const std::string& name) {
    platform::DosFile file;
    const std::int16_t error = platform::create_new_file(name, file, 0);
    if (error == platform::kDosFileExists) return SlotCreation::taken;
    if (error != platform::kDosOk) return SlotCreation::failed;
    if (file.close() != platform::kDosOk) {
        // The file is this run's: it goes, and the run ends as a failure
        // (one left behind is held by nobody, and the next run removes it).
        (void)platform::delete_file(name);
        ShowMessageNumber(17, 0);
        run_state().exit_code = 2;
        CleanupAndExit(kExitNormal);
    }
    (void)platform::set_attributes(name, platform::kAttrReadOnly);  // a guard only
    return SlotCreation::created;
}

// The plain form: created exclusively like the atomic one, then given its
// one line. A failing write ends the program as a run-time error, after the
// half-made file is removed.
SlotCreation create_plain(const std::string& name) {
    platform::DosFile file;
    std::int16_t error = platform::create_new_file(name, file, 0);
    if (error == platform::kDosFileExists) return SlotCreation::taken;
    if (error != platform::kDosOk) platform::run_time_error(error);
    const std::string line = name + "\r\n";
    error = file.write(line.data(), line.size());
    if (error == platform::kDosOk) error = file.close();
    if (error != platform::kDosOk) {
        // On the way to the run-time error, which reports the first failure.
        (void)file.close();
        (void)platform::delete_file(name);
        platform::run_time_error(error);
    }
    (void)platform::set_attributes(name, platform::kAttrReadOnly);  // a guard only
    return SlotCreation::created;
}

// A held signal file: empty (atomic form) or holding its own full name and
// a line end (plain form), read-only either way. Nothing where a lock may
// not reach every user (a network drive, a share): the caller then makes the
// file by name, in the atomic or the plain form.
std::optional<SlotCreation> create_held(const std::string& name, bool atomic) {
    platform::HeldFile file;
    const std::int16_t error =
        platform::create_held_file(name, atomic ? std::string() : name + "\r\n", file);
    if (error == platform::kDosInvalidFunction) return std::nullopt;
    if (error == platform::kDosFileExists) return SlotCreation::taken;
    if (error != platform::kDosOk) {
        if (!atomic) platform::run_time_error(error);
        return SlotCreation::failed;
    }
    held_signals().push_back({name, std::move(file)});
    return SlotCreation::created;
}

SlotCreation create_either(const std::string& name) {
    const bool atomic = run_state().settings.UseAtomicLockFiles;
    if (const auto held = create_held(name, atomic)) return *held;
    return atomic ? create_atomic(name) : create_plain(name);
}

// Takes the first free slot base + letter + 00..limit. A slot another user
// takes between the test and the creation sends the run on to the next one.
void take_slot(const char* letter, int limit, std::string& slot_name, MessageNumber all_taken,
               MessageNumber failed) {
    RunState& s = run_state();
    for (int slot = 0; slot <= limit; ++slot) {
        const std::string name =
            s.paths.SignalBase + "." + letter + hex_byte(static_cast<std::uint8_t>(slot));
        if (signal_present(name)) continue;
        switch (create_either(name)) {
            case SlotCreation::created:
                slot_name = name;
                return;
            case SlotCreation::taken:
                continue;
            case SlotCreation::failed:
                AbortRun(failed, 0, kCleanupNone, kExitKeepSelective);
        }
    }
    AbortRun(all_taken, 0, kCleanupNone, kExitKeepSelective);
}

}  // namespace

bool CreateSignalFileAtomic(const std::string& name) {
    if (const auto held = create_held(name, true)) return *held == SlotCreation::created;
    return create_atomic(name) == SlotCreation::created;
}

bool signal_present(const std::string& name) {
    if (!file_exists(name)) return false;
    // Removed only when nobody alive holds it; then it may have been made
    // anew in the meantime.
    return !platform::remove_abandoned_file(name) || file_exists(name);
}

bool release_signal_file(const std::string& name) {
    auto& held = held_signals();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->name != name) continue;
        // Lets go whatever happens; a name left behind is held by nobody,
        // and the next run removes it.
        (void)platform::delete_held_file(it->file);
        held.erase(it);
        return true;
    }
    return false;
}

bool create_signal_file(const std::string& name) {
    return create_either(name) == SlotCreation::created;
}

void TakeInUseSlot() {
    RunState& s = run_state();
    if (!network_mode(s)) return;
    take_slot("U", 0xFF, s.paths.InUseSlotName, 38, 22);
}

void TakeProgramUserSlot() {
    RunState& s = run_state();
    if (!network_mode(s)) return;
    const int limit = std::min<int>(s.info_numbers.ProgramUserLimit, 0xFF);
    if (limit < 0) AbortRun(34, 0, kCleanupNone, kExitKeepSelective);
    take_slot("P", limit, s.paths.UserSlotName, 34, 21);
}

void CheckArchiveBusy() {
    RunState& s = run_state();
    if (!network_mode(s)) return;
    // An unpacking signal that nobody holds is left for the unpack phase,
    // which takes it over and learns from it that the tree may be cut short.
    if (file_exists(s.paths.DecompressionSignalName) &&
        !platform::is_abandoned_file(s.paths.DecompressionSignalName)) {
        AbortRun(13, 0, kCleanupNone, kExitKeepSelective);
    }
    if (signal_present(s.paths.CompressionSignalName)) {
        AbortRun(8, 0, kCleanupNone, kExitKeepSelective);
    }
}

bool other_users_present() {
    const RunState& s = run_state();
    platform::DirectorySearch search;
    platform::SearchRecord found;
    std::int16_t error =
        search.find_first(s.paths.SignalBase + ".U??", platform::kAttrArchive, found);
    while (error == platform::kDosOk) {
        const std::string name = s.paths.TUVKPROPath + found.name;
        if (upper(name) != upper(s.paths.InUseSlotName) && signal_present(name)) return true;
        error = search.find_next(found);
    }
    return false;
}

bool take_unpack_signal() {
    const std::string& name = run_state().paths.DecompressionSignalName;
    // Judged before the create, which removes a signal nobody holds; a
    // living user who took and released it in between only makes this run
    // ask more questions than needed.
    const bool left_by_a_killed_run = platform::is_abandoned_file(name);
    g_holds.holding_unpack = create_signal_file(name);
    if (g_holds.holding_unpack && left_by_a_killed_run) g_holds.killed_unpack_found = true;
    return g_holds.holding_unpack;
}

bool killed_unpack_found() {
    return g_holds.killed_unpack_found;
}

void note_unpack_finished() {
    g_holds.unpack_finished = true;
}

bool unpack_signal_stays() {
    return g_holds.holding_unpack && g_holds.killed_unpack_found && !g_holds.unpack_finished;
}

void release_unpack_signal() {
    if (g_holds.holding_unpack) DeleteDecompressionSignal();
}

bool take_pack_signal() {
    g_holds.holding_pack = create_signal_file(run_state().paths.CompressionSignalName);
    return g_holds.holding_pack;
}

void release_pack_signal() {
    if (g_holds.holding_pack) DeleteCompressionSignal();
}

bool holding_pack_signal() {
    return g_holds.holding_pack;
}

bool holding_unpack_signal() {
    return g_holds.holding_unpack;
}

void release_phase_signals() {
    release_unpack_signal();
    release_pack_signal();
}

void note_pack_signal_gone() {
    g_holds.holding_pack = false;
}

void note_unpack_signal_gone() {
    g_holds.holding_unpack = false;
}

}  // namespace runtime

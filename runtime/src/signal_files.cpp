// Signal files: how concurrent users of one program find each other through
// small files in the shared home directory, all named after the program's
// archive. A run holds one in-use slot (.U00-.UFF) and one user slot (.P00 up
// to the program's user limit) from the start of the run proper to its exit
// path; packing and unpacking hold .CSF and .DSF; a selective unpack holds
// .SXT. Outside network mode no signal file is made or tested.
//
// Atomic signal files (the default) are made with create-new, so of two users
// that reach for the same free slot exactly one gets it; the other moves on
// to the next slot. Plain ones hold their own full name and are made in two
// steps, as configured.

#include "error_path.h"
#include "launcher_exit.h"
#include "launcher_steps.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "runtime_records.h"
#include "shared/dos_files.h"
#include "text_rules.h"

namespace runtime {

namespace {

enum class SlotCreation { created, taken, failed };

// Atomic creation telling a slot that another user just took from a failure.
SlotCreation create_atomic(const std::string& name) {
    platform::DosFile file;
    const std::int16_t error = platform::create_new_file(name.substr(0, 79), file, 0);
    if (error == platform::kDosFileExists) return SlotCreation::taken;
    if (error != platform::kDosOk) return SlotCreation::failed;
    if (file.close() != platform::kDosOk) {
        ShowMessageNumber(17, 0);
        CleanupAndExit(kExitNormal);
    }
    platform::set_attributes(name.substr(0, 79), platform::kAttrReadOnly);
    return SlotCreation::created;
}

void create_plain(const std::string& name) {
    platform::DosFile file;
    std::int16_t error = platform::create_file(name, file, 0);
    if (error == platform::kDosOk) {
        const std::string line = name + "\r\n";
        error = file.write(line.data(), line.size());
    }
    if (error == platform::kDosOk) error = file.close();
    if (error != platform::kDosOk) platform::run_time_error(error);
    platform::set_attributes(name, platform::kAttrReadOnly);
}

// Takes the first free slot base + letter + 00..limit. A slot another user
// takes between the test and the creation sends the run on to the next one.
void take_slot(const char* letter, int limit, std::string& slot_name, MessageNumber all_taken,
               MessageNumber failed) {
    RunState& s = run_state();
    for (int slot = 0; slot <= limit; ++slot) {
        const std::string name =
            s.paths.SignalBase + "." + letter + hex_byte(static_cast<std::uint8_t>(slot));
        if (file_exists(name)) continue;
        if (!s.settings.UseAtomicLockFiles) {
            create_plain(name);
            slot_name = name;
            return;
        }
        switch (create_atomic(name)) {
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
    return create_atomic(name) == SlotCreation::created;
}

bool create_signal_file(const std::string& name) {
    if (run_state().settings.UseAtomicLockFiles) return CreateSignalFileAtomic(name);
    create_plain(name);
    return true;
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
    if (file_exists(s.paths.DecompressionSignalName)) {
        AbortRun(13, 0, kCleanupNone, kExitKeepSelective);
    }
    if (file_exists(s.paths.CompressionSignalName)) {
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
        if (upper(s.paths.TUVKPROPath + found.name) != upper(s.paths.InUseSlotName)) return true;
        error = search.find_next(found);
    }
    return false;
}

}  // namespace runtime

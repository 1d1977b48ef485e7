#pragma once
// The signal files through which concurrent users of one program find each
// other: in-use and user slots, and the packing and unpacking signals.
//
// Internal to runtime/.

#include <string>

namespace runtime {

bool CreateSignalFileAtomic(const std::string& name);
// Creates a signal file in the form UseAtomicLockFiles chooses; true when this
// call made it.
bool create_signal_file(const std::string& name);
void TakeInUseSlot();
void TakeProgramUserSlot();
void CheckArchiveBusy();
// True when an in-use slot file of this program other than this run's exists.
bool other_users_present();
// True when the signal file exists and may belong to a living run: one that
// nobody alive holds is removed first and then no longer counts.
bool signal_present(const std::string& name);
// Deletes a signal file this run holds and lets it go; false (nothing done)
// when this run holds no file of that name.
bool release_signal_file(const std::string& name);

// The packing and unpacking signals this run holds. take_ creates the
// signal in the configured form (create-new in both forms) and is true when
// this run now holds it; release_ deletes it when this run holds it. The
// exit path releases whatever is still held.
bool take_unpack_signal();
void release_unpack_signal();
// True when take_unpack_signal took the signal over from a run that was
// killed while it unpacked: the tree may hold files cut short, so it is
// unpacked again, with the questions, whoever else is there. Until this run
// has finished an unpack (note_unpack_finished) the signal stays when the
// run lets it go, so that the next run learns the same.
bool killed_unpack_found();
void note_unpack_finished();
bool unpack_signal_stays();
bool take_pack_signal();
void release_pack_signal();
bool holding_pack_signal();
bool holding_unpack_signal();
void release_phase_signals();
// Called by DeleteCompressionSignal and DeleteDecompressionSignal: the file
// is gone, so this run no longer holds it.
void note_pack_signal_gone();
void note_unpack_signal_gone();

}  // namespace runtime

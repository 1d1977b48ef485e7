#pragma once
// When the program's archive is kept and when it goes. The archive is the
// only copy of a program whose tree is not whole on disk, so each decision
// to delete it is made here, once, for every step that deletes one.

#include "runtime_records.h"

namespace runtime {

// Whether an unpack that brought every entry leaves the archive in place.
// ARJ and LHA archives and a Crush run's always go; a floppy set's always
// stays; an unpack-and-pack-only run's goes; otherwise update mode (which
// packs into the archive it kept) and a selective unpack (whose archive
// holds files the tree lacks) keep it.
bool UnpackKeepsArchive(const RuntimeInformation& r);

// Whether the ZIP archive update mode kept from the unpack is deleted when
// the run ends with the tree left unpacked (the user declined the packing,
// or the program file is missing). It goes only when it is stale: an
// update-mode ZIP or internal-ZIP program off floppies, unpacked whole by
// this run and not selectively. A run that did not unpack it (another user
// has the tree, or an unpack the user let go on with warnings) may be
// looking at the only whole copy of the program.
bool KeptArchiveGoes(const RuntimeInformation& r, bool unpacked_whole);

// The mode of a run whose parent directory lies on a RAM drive, where the
// tree is lost whenever the machine stops, so the archive must outlive
// every run: only a ZIP program may run there (false, nothing changed, for
// any other type); it runs in update mode, without the compression query
// (whose No would leave the tree alone on the drive) and never unpack- or
// pack-only. Marks the run as on a RAM drive.
bool EnterRamDriveMode(RunState& s);

}  // namespace runtime

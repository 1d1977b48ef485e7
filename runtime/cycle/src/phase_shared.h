#pragma once
// What the unpacking and packing phases share: the archive's file name by
// type, archiver look-ups that end the run when the archiver is missing, the
// selective tail of PKUNZIP's command lines, and the state the phases leave
// for the steps after them.
//
// Private to the cycle room.

#include <cstdint>
#include <string>

#include "message_numbers.h"
#include "runtime_records.h"

namespace runtime {

// The archive's file: ArchivePath with ".ARJ", ".LZH" or ".ZIP" by type;
// empty for type NONE.
std::string archive_file_name(const RunState& s, std::uint8_t type);
// Finds an archiver (kind 0 ARJ, 2 LHA, 3 PKZIP, 4 PKUNZIP) in the
// configured directory, the home directory or along PATH, never in the
// current directory; sets path to the directory it was found in.
bool LocateArchiver(std::uint8_t kind, std::string& path);
void ClearFileAttributes(const std::string& name);
void MakeFileReadOnly(const std::string& name);

// LocateArchiver for kind (0 ARJ, 2 LHA, 3 PKZIP, 4 PKUNZIP) through its
// path key; ends the run with the message and cleanup kind when it is not
// found. The result is the directory to put before the program's name.
std::string locate_or_abort(std::uint8_t kind, MessageNumber message, std::uint8_t cleanup_kind);
// The outside archivers the program's type starts must lie outside the
// parent directory's tree: one inside it would be packed and removed with
// the program's files, and every later run would miss it. Ends the run
// with message 215 otherwise; an archiver not found is left to the phases.
void check_archivers_outside_tree(const RunState& s);
// Crush runs find the underlying archiver in the launcher's directory (the
// home directory) or along PATH; the current directory is never searched.
bool found_for_crush(const std::string& program);
// " @" + SXF with SelectiveExtraction, " -x@" + SCF with SelectiveExclusion,
// both, or nothing.
std::string selective_tail(const RunState& s);

// The phases' own steps (decompression_phase.cpp, compression_phase.cpp).
void ExtractArchive();
void ExtractWithCrush(std::uint8_t type);
void RunUncrush(const std::string& archive, std::uint8_t type);
void CreateArchiveSubdirectories();
void CreateCompressionSignal();
[[noreturn]] void CompressArchive();
[[noreturn]] void CompressWithCrush(std::uint8_t type);

}  // namespace runtime

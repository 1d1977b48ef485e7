#pragma once
// The launcher's side of the internal ZIP engine: measuring and unpacking an
// archive (zip_extract_glue.cpp), packing a tree, freshening it in update
// mode, the deletion pass and the update-mode lists (zip_pack_glue.cpp).
//
// Private to the cycle room.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime_records.h"
#include "zip/name_pool.h"

namespace runtime {

// List files hold whole names, however long.
constexpr std::size_t kLongestName = 4096;

// The space the archive's files take: every entry's size rounded up to whole
// clusters, clamped to 0x7FFFFFFF; 0 for an archive of only empty files. An
// archive whose directory cannot be opened or read ends the run here. Also
// sets the entry count of the percent-complete window.
std::uint32_t CalculateZipSize(CycleState& cycle, const std::string& archive,
                               std::uint32_t cluster_size);
// Unpacks every entry below the current directory. Returns only when every
// entry was extracted or deliberately left out; any entry that failed ends
// the run with the archive untouched. A file already on disk that is as its
// entry holds it is taken as it is; one that differs is the newer copy and
// stays, asked about only where somebody can answer and the tree was not
// left whole (tree_left_whole). The result is true when a file on disk was
// kept in place of a differing entry (the archive then holds a copy the
// tree does not, and is kept).
bool ExtractWithInternalZip(CycleState& cycle, const std::string& archive, bool tree_left_whole);
// The archive's entry names (in directory order) as the estimate or the
// unpack read them, shared with the cycle, while the archive is still the
// file they were read from; null when there are none such.
std::shared_ptr<const zip::NamePool> names_read_at_unpack(const CycleState& cycle,
                                                          const std::string& archive);
void forget_names_read(CycleState& cycle);

// Packs the tree below the current directory into the archive (full DOS
// path); outside update mode the packed files are then deleted.
void CompressWithInternalZip(CycleState& cycle, const std::string& archive);
// Update mode: freshens the archive, then deletes the packed files.
void UpdateWithInternalZip(CycleState& cycle, const std::string& archive);
// Deletes every file below the current directory that the archive holds,
// after the archive was read back whole.
void DeleteCompressedFiles(CycleState& cycle, const std::string& archive);
// The current directory in full DOS form without a trailing backslash ("C:"
// for a drive's root), ready to have "\" and a name appended.
std::string current_dos_directory();

// The archive hook the launcher installs: the engine's own line, naming the
// archive as the user knows it (a new archive is written under a temporary
// name until it is whole), and nothing while the launcher only reads the
// archive back to check it.
void show_archive_search(std::string_view archive_name, const std::uint8_t* comment,
                         std::uint16_t comment_length);

// Update-mode lists: the archive's names, and the files on disk.
void WriteOldFileList(CycleState& cycle);
void WriteNewFileList(CycleState& cycle);
// Removes from the archive the entries named in the deleted-file list.
void DeleteListedFromZip(CycleState& cycle, const std::string& archive);

}  // namespace runtime

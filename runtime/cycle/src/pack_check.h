#pragma once
// The read-back check that comes before a packed tree is deleted, and the
// deletion pass itself (pack_check.cpp).
//
// Private to the cycle room.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "runtime_records.h"
#include "zip/zip.h"

namespace runtime {

// Remembers what a file of the tree holds, as the launcher knows it from
// having read it whole (or from having unpacked it, its entry's CRC-32
// checked): the file's identity as it was looked at before the read (or
// after the unpack wrote it), and the CRC-32 of its bytes. Name relative to
// the tree's root, as the engine names it. Only a settled identity is kept.
void note_file_read(CycleState& cycle, const std::string& relative_name,
                    const platform::FileIdentity& identity, std::uint32_t crc);
void forget_file_read(CycleState& cycle, const std::string& relative_name);
// True with the CRC-32 of a file's bytes when the launcher knows them and
// the file is still the very file it knew (identity now as just looked at).
bool known_contents(const CycleState& cycle, const std::string& relative_name,
                    const platform::FileIdentity& now, std::uint32_t& crc);

// Notes that this run decoded an entry with these fields whose stored bytes
// have this CRC-32 (zip::LastEntryStoredCrc) and found its size and CRC-32
// sound: the unpack of an archive the pack will rewrite. The read-back
// check then takes the same stored bytes, copied unchanged into the new
// archive, as sound without decoding them again.
void note_stored_bytes_decoded(CycleState& cycle, const zip::ZipCentralRecord& entry,
                               std::uint32_t stored_crc);

// The CRC-32 of the next length bytes of an open file; false when they
// cannot all be read. Nothing beyond them is read: a file that grows
// meanwhile shows in its identity, which then no longer matches.
bool crc_of_open_file(platform::DosFile& file, std::uint64_t length, std::uint32_t& crc);

// The tree below root as the pack phase lists it: listed once, by the first
// step that needs it after the program ran, and taken by every later step
// (the new-file list, the file patterns, the freshen, the check and the
// deletion). None of them changes the tree's files, and each looks at a file
// again before it relies on it; a file that appears meanwhile is neither
// packed by the check nor deleted.
// A listing that failed leaves the tree empty (no folder, not even the
// root).
platform::FileTree& pack_tree(CycleState& cycle, const std::string& root);
// The folder whose failure left a listing of the tree below root empty, in
// full DOS form.
std::string unreadable_folder_of(const platform::FileTree& tree, const std::string& root);

// What reading the archive back found: the tree as it lies, the files of it
// that the archive holds whole, and what keeps the tree from being deleted.
struct PackCheck {
    platform::FileTree* tree = nullptr;
    struct Held {
        std::size_t file;  // index into tree.files()
        platform::FileIdentity identity;
        std::uint32_t crc;
    };
    std::vector<Held> held;
    std::vector<std::string> problems;
};

// Reads the archive back (every entry decoded, its size and CRC-32 checked),
// lists the tree below root and matches every file of it other than the
// archive with an entry of its name, size and CRC-32. A file the launcher
// knows (note_file_read) is taken as it knows it; the deletion then makes
// sure it still is that file.
void check_archive_holds_tree(CycleState& cycle, const std::string& archive,
                              const std::string& root, PackCheck& check);

// The number of files below root the deletion pass will look at, the
// archive included.
std::size_t files_in_check(const PackCheck& check);

// Deletes the files the check found held, each only while it is still the
// file the check read, with a line and the percentage for each.
void delete_held_files(const std::string& root, PackCheck& check);

// True for the archive itself among the tree's files: only a file of the
// archive's own name is resolved in full.
bool is_the_archive(const std::string& dir, const std::string& name, const std::string& archive);

// The path of a tree file as the engine stores it: relative to the root,
// "/" between the directories.
std::string stored_form(const std::string& relative_path);

}  // namespace runtime

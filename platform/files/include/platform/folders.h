#pragma once
// Folders of the DOS machine: the DOS directory search, a folder's entries
// in one read, and whole file trees walked without following links.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

// ---- Directory search ---------------------------------------------------------

struct SearchRecord {
    std::uint8_t attr = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;  // clamped to 0xFFFFFFFF
    std::string name;        // name as on disk (long names whole)
};

// Find-first/next: pattern "DIR\*.EXE" with DOS wildcards ("*.*" matches every
// name, a name without a dot included). Hidden, system and directory entries
// are returned only when attr asks for them. "." and ".." are returned for a
// directory search below the root, as DOS does.
class DirectorySearch {
  public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;
    [[nodiscard]] std::int16_t find_first(std::string_view pattern, std::uint8_t attr,
                                          SearchRecord& rec);
    [[nodiscard]] std::int16_t find_next(SearchRecord& rec);  // kDosNoMoreFiles at the end

  private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_unreadable;
};

// One entry of a folder: its name as on disk and what the entry itself is
// (a link is not followed).
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::missing;
};
// Every entry of a folder but "." and "..", in byte order of their names (the
// order of a search), hidden and system ones included, with kinds as the
// folder tells them: no look-up per entry where the file system keeps kinds.
// kDosPathNotFound when dos_folder is no folder or cannot be read.
[[nodiscard]] std::int16_t list_folder_entries(std::string_view dos_folder,
                                               std::vector<FolderEntry>& entries);

// ---- File trees -------------------------------------------------------------------

// The files of a folder and of every folder below it, listed in one walk the
// way a search of every entry (hidden, system and directories included) lists
// them: in each folder its files in byte order of their names, then each of
// its subfolders in that order, in turn. A file is any entry that is no
// folder (links to files, pipes and devices included); a symbolic link to a
// folder is neither listed nor entered, so nothing outside the tree is ever
// reached. Files are opened and deleted relative to the folders as they were
// listed: a folder replaced since (another folder or a link put in its
// place) is refused, never walked through.
class FileTree {
  public:
    struct File {
        std::uint32_t folder = 0;  // index into folders()
        std::string name;          // as on disk
        bool regular = false;      // a plain file, no link, pipe or device
    };

    FileTree();
    ~FileTree();
    FileTree(const FileTree&) = delete;
    FileTree& operator=(const FileTree&) = delete;

    // Lists the tree below dos_folder; kDosPathNotFound when it is no folder.
    // A folder of the tree that cannot be opened or read (no descriptor
    // left, no permission, an error of the disk) fails the whole listing
    // with its DOS error code and leaves the tree empty: unreadable_folder
    // then names that folder below the root ("" for the root itself).
    [[nodiscard]] std::int16_t list(std::string_view dos_folder);
    const std::string& unreadable_folder() const;
    // The folders below the root in walk order, "\" between levels; the
    // first is "" (the root itself).
    const std::vector<std::string>& folders() const;
    const std::vector<File>& files() const;
    // A file's path below the root ("SUB\NAME").
    std::string relative_path(std::size_t file) const;
    // What a listed file is now, without following a link.
    [[nodiscard]] std::int16_t identity(std::size_t file, FileIdentity& identity);
    // Opens a listed file for reading, never through a link, and says what
    // it is before anything is read.
    [[nodiscard]] std::int16_t open(std::size_t file, DosFile& handle, FileIdentity& identity);
    // Deletes a listed file, whatever its attributes, only while it is still
    // the file identity describes; kDosAccessDenied, and the file stays,
    // when it changed.
    [[nodiscard]] std::int16_t delete_if_unchanged(std::size_t file, const FileIdentity& identity);
    // The system's own work files found in the tree (is_system_work_file:
    // one a killed extraction left, say). They are no program's files and
    // are not in files(), so nothing packs or deletes them as such.
    const std::vector<File>& leftovers() const;
    std::string leftover_path(std::size_t leftover) const;
    // Removes a leftover once nobody can still be writing it: its lock is
    // free, and either locks reach every user of the drive or the caller
    // knows no other writer can be at work in the tree (writers_excluded).
    // True when it was removed.
    bool remove_leftover(std::size_t leftover, bool writers_excluded);

  private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_unreadable;
};

}  // namespace platform

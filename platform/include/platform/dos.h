#pragma once
// The DOS machine on Linux: drives, paths, files, directory search, attributes,
// dates and disk figures. Every DOS path text in the system passes through the
// one path mapper behind these calls; nothing above platform/ touches POSIX.
//
// Results follow DOS: an int16_t DOS error code, 0 for success.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS error codes as int 21h returns them.
enum DosError : std::int16_t {
    kDosOk = 0,
    kDosInvalidFunction = 1,
    kDosFileNotFound = 2,
    kDosPathNotFound = 3,
    kDosTooManyOpenFiles = 4,
    kDosAccessDenied = 5,
    kDosInvalidHandle = 6,
    kDosNotEnoughMemory = 8,
    kDosBadFormat = 11,
    kDosInvalidDrive = 15,
    kDosCurrentDirectory = 16,  // attempt to remove the current directory
    kDosNotSameDevice = 17,
    kDosNoMoreFiles = 18,
    kDosWriteFault = 29,  // also a full disk: the write could not be completed
    kDosReadFault = 30,
    kDosFileExists = 80,
};

// Maps a host errno onto the DOS error code (one table, used everywhere).
std::int16_t dos_error_from_errno(int err);

// DOS attribute bits.
enum DosAttr : std::uint8_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrVolume = 0x08,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrAnyFile = 0x3F,
};

// ---- Drives and current directories ---------------------------------------

enum class DriveClass { fixed, floppy, ram, network, cdrom };

// Reloads the drive map from TUVK_DRIVES (see ARCHITECTURE.md); resets every
// current directory to its drive's root and picks the start drive. Called
// lazily on first use; tests call it again after changing the environment.
void reset_drive_map();

bool drive_exists(char letter);                 // mapped letter (either case)
DriveClass drive_class(char letter);            // fixed for an unmapped letter
// True when letter is A or B, both are configured on one physical floppy, and
// the other letter addressed it last (the DOS "phantom drive").
bool is_phantom_drive(char letter);
std::string drive_host_root(char letter);       // empty for an unmapped letter

char current_drive();                           // 'A'..'Z'
std::int16_t set_current_drive(char letter);    // kDosInvalidDrive when unmapped
// The current directory of a drive (0 = current drive) in full DOS form,
// "C:\" or "C:\GAMES\DOOM" (no trailing backslash below the root).
std::string current_directory(char drive = 0);
// DOS chdir: "X:" alone changes nothing; "X:\DIR" changes drive X's directory
// without changing the current drive (as DOS does).
std::int16_t change_directory(std::string_view dos_path);

// ---- Path mapper -------------------------------------------------------------

struct MappedPath {
    std::int16_t error = kDosOk;  // kDosInvalidDrive, kDosPathNotFound, kDosFileNotFound ...
    char drive = 0;               // upper-case letter
    std::string dos;              // full DOS path, "C:\GAMES\DOOM.EXE", folded, case as on disk where it exists
    std::string host;             // host path; existing components take their on-disk case
    bool exists = false;          // the final component exists on disk
};

// Resolves a DOS path ("X:\A\B", "X:REL", "\ROOT", "REL", "/" separators too)
// against the per-drive current directories. "." and ".." fold, never above the
// drive root. Each existing component matches case-insensitively (exact match
// wins); a missing final component keeps the case given. A missing directory
// component gives kDosPathNotFound; characters DOS forbids give kDosPathNotFound
// (in a directory component) or kDosFileNotFound (in the last one).
MappedPath map_path(std::string_view dos_path);

// Full DOS form of a path without touching the disk beyond case matching.
std::string full_dos_path(std::string_view dos_path);

// The DOS form of a host path that lies under a mapped drive; empty otherwise.
std::string dos_path_from_host(std::string_view host_path);

// True when the folder outer is the folder inner or holds it, as the host
// resolves both (links followed, "." and ".." folded); false when either
// cannot be mapped.
bool folder_holds(std::string_view outer, std::string_view inner);

// ---- Files ---------------------------------------------------------------------

enum class OpenMode { read, write, read_write };

// What a directory entry is (entry_kind, open_regular_file).
enum class EntryKind { missing, regular, directory, symbolic_link, special };

// What an open file is, asked of its handle: no name is looked up again.
struct FileFacts {
    bool regular = false;    // a regular file (not a directory, pipe or device)
    std::int64_t size = 0;
    std::uint16_t date = 0;  // DOS packed date and time of the last change
    std::uint16_t time = 0;
    std::uint8_t attr = 0;   // DOS attributes, as get_attributes gives them
};

// What a file was when it was looked at: enough to tell later that it is
// still the same file with the same contents. Any write, truncation or
// replacement changes the change time, which no program can set.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    // False when the file changed so shortly before it was looked at that
    // another change could leave the identity as it was: file systems stamp
    // changes with a coarse clock (some in whole seconds).
    bool settled = false;
    // Same file, same stamps; settled is not compared.
    bool same_as(const FileIdentity& other) const;
};

// An open DOS file handle; closes on destruction. Never follows a symbolic link
// when created or opened for writing.
class DosFile {
public:
    DosFile() = default;
    ~DosFile();
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;

    bool is_open() const { return m_fd >= 0; }
    // Reads up to size bytes; got is how many arrived (0 at end of file).
    std::int16_t read(void* buffer, std::size_t size, std::size_t& got);
    // Reads up to size bytes at offset without moving the position; fewer
    // only at the end of the file.
    std::int16_t read_at(std::int64_t offset, void* buffer, std::size_t size,
                         std::size_t& got) const;
    // Writes all of size bytes or fails (a short write is kDosWriteFault).
    std::int16_t write(const void* buffer, std::size_t size);
    std::int16_t seek(std::int64_t offset);  // from the start
    std::int64_t position() const;
    std::int64_t size() const;               // -1 when unknown
    std::int16_t truncate_here();            // cut the file at the position
    std::int16_t set_date_time(std::uint16_t date, std::uint16_t time);
    std::int16_t get_date_time(std::uint16_t& date, std::uint16_t& time) const;
    // Size, date and time, attributes and kind in one question to the host.
    std::int16_t get_facts(FileFacts& facts) const;
    // DOS commit: the file's data reaches the disk before this returns.
    std::int16_t commit();
    // True when dos_path names the very file this handle has open (same
    // device and inode), under whatever name or link.
    bool is_same_file_as(std::string_view dos_path) const;
    // What the open file is now; look before reading it, so that a change
    // made while it is read shows.
    std::int16_t identity(FileIdentity& identity) const;
    // give_program_execute_bits for the file this handle has open (for
    // reading too), its first bytes read through the handle (or known from
    // what the handle wrote into the file it made); a file they show to be
    // no program answers kDosOk whatever kind of file it is.
    std::int16_t give_program_execute_bits();
    std::int16_t close();

private:
    friend class FileTree;
    friend std::int16_t open_file(std::string_view, OpenMode, DosFile&);
    friend std::int16_t open_regular_file(std::string_view, DosFile&, EntryKind&);
    friend std::int16_t create_file(std::string_view, DosFile&, std::uint8_t);
    friend std::int16_t create_new_file(std::string_view, DosFile&, std::uint8_t, bool);
    friend std::int16_t create_new_file_below(std::string_view, DosFile&);
    int m_fd = -1;
    std::int64_t m_set_mtime = -1;  // date set through the handle, kept again at close
    bool m_written = false;         // written or cut since the date was set
    // The file offset as this handle's own reads, writes and seeks left it
    // (nothing else moves it); -1 when unknown, then asked of the host.
    std::int64_t m_pos = -1;
    // The first bytes of a file this handle made empty, as its writes from
    // the start put them there; m_head_size is -1 when they are not known.
    char m_head[4] = {};
    std::int8_t m_head_size = -1;
};

std::int16_t open_file(std::string_view dos_path, OpenMode mode, DosFile& file);
// Opens an existing regular file for reading, never through a symbolic link
// at the end of its name, with one look-up of the name. kind tells what the
// name is; only a regular file is opened (anything else answers
// kDosAccessDenied, a missing name kDosFileNotFound or kDosPathNotFound).
std::int16_t open_regular_file(std::string_view dos_path, DosFile& file, EntryKind& kind);
// Creates or truncates (DOS create). attr kAttrReadOnly makes it read-only on close.
std::int16_t create_file(std::string_view dos_path, DosFile& file, std::uint8_t attr = 0);
// DOS create-new: fails with kDosFileExists when the name exists (O_EXCL,
// O_NOFOLLOW). private_mode gives mode 0600. While the handle is open it
// marks the file as in use by a living process, and a name of a work file's
// form is marked as the system's own work file (remove_abandoned_work_files).
std::int16_t create_new_file(std::string_view dos_path, DosFile& file, std::uint8_t attr = 0,
                             bool private_mode = false);
// create_new_file for a path below the current directory that neither
// leaves it (drive, leading separator, "..") nor passes a symbolic link on
// the way (as passes_symbolic_link tells): such a path is kDosAccessDenied.
// The path is mapped once for both. The file is a program's, never marked
// as a work file, whatever its name.
std::int16_t create_new_file_below(std::string_view relative_dos_path, DosFile& file);
// Removes the work files of a directory that a killed process left: names of
// eight hexadecimal digits, a dot and extension (any case), made by
// create-new under the name they still have, that no open handle of a living
// process marks. Nothing on a network drive, nor on a share mapped as an
// ordinary drive (a host file system whose locks may not reach every user).
// Returns how many were removed.
int remove_abandoned_work_files(std::string_view dos_directory, std::string_view extension);


// A marker file held for as long as this process, or a program it started,
// lives (a lock the kernel drops when the last of them ends, however it
// ends); see held_files.cpp. Closes without deleting on destruction.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool is_held() const { return m_fd >= 0; }

private:
    friend std::int16_t create_held_file(std::string_view, std::string_view, HeldFile&);
    friend std::int16_t delete_held_file(HeldFile&);
    int m_fd = -1;
    std::string m_host;
};
// Creates dos_path exclusively with content, read-only, and holds it. A file
// of that name that nobody alive holds is removed first. kDosFileExists when
// the name stays taken; kDosInvalidFunction, with nothing made, where a lock
// may not reach every user (a drive of class network, a host file system
// that is not a local one).
std::int16_t create_held_file(std::string_view dos_path, std::string_view content,
                              HeldFile& file);
// Removes dos_path when it is a regular file that nobody alive holds; true
// when it did. Never where a lock may not reach every user.
bool remove_abandoned_file(std::string_view dos_path);
// The same judgement, without removing anything.
bool is_abandoned_file(std::string_view dos_path);
// Deletes the name while it still stands for the held file, then lets go.
std::int16_t delete_held_file(HeldFile& file);

std::int16_t delete_file(std::string_view dos_path);
std::int16_t rename_file(std::string_view from, std::string_view to);  // same drive only
// Renames from over to in one step, so that to always names either its old
// file or the new one whole. to may be missing or a regular file that is not
// read-only (otherwise kDosAccessDenied, nothing changed); a file replaced
// passes its permission bits on to the new one. Same drive only.
std::int16_t replace_file(std::string_view from, std::string_view to);
std::int16_t make_directory(std::string_view dos_path);
std::int16_t remove_directory(std::string_view dos_path);
std::int16_t get_attributes(std::string_view dos_path, std::uint8_t& attr);
// Sets the attributes of the entry the name stands for; a symbolic link is
// never followed (clearing a link's attributes succeeds and changes nothing,
// setting read-only, hidden or system on it is refused with access denied).
std::int16_t set_attributes(std::string_view dos_path, std::uint8_t attr);
std::int16_t get_file_date_time(std::string_view dos_path, std::uint16_t& date,
                                std::uint16_t& time);
std::int16_t set_file_date_time(std::string_view dos_path, std::uint16_t date,
                                std::uint16_t time);
bool is_symbolic_link(std::string_view dos_path);
// True when a relative path, walked down from the current directory, meets
// a symbolic link among the levels that exist (the current directory's own
// path is not looked at). A path that could leave the current directory
// (drive, leading separator, "..") answers true.
bool passes_symbolic_link(std::string_view relative_dos_path);
// Makes every missing directory of a path in one walk, as one make-directory
// per missing level would; an existing directory is success, an existing
// file kDosAccessDenied.
std::int16_t make_directories(std::string_view dos_path);

// What a directory entry is, without following a link at its end.
EntryKind entry_kind(std::string_view dos_path);
// True when a name holds a character DOS refuses in a file name (below 32,
// " * ? < > | : \ or /).
bool has_forbidden_character(std::string_view name);

// Host mtime <-> DOS packed date and time (local time, 1980..2107, 2-second steps, clamped).
void dos_date_time_from_unix(std::int64_t unix_time, std::uint16_t& date, std::uint16_t& time);
std::int64_t unix_from_dos_date_time(std::uint16_t date, std::uint16_t time);
void current_dos_date_time(std::uint16_t& date, std::uint16_t& time);

// ---- Standard handles --------------------------------------------------------------

// DOS's device query on a standard handle (0 input, 1 output, 2 error): true
// when the handle is the console (a terminal), false for a file or a pipe.
bool handle_is_console(int handle);

// ---- Programs ----------------------------------------------------------------------

// Gives to the host execute bits that from has, so that a copied program stays
// a program the host can start. DOS attributes have no such bit.
std::int16_t copy_execute_bits(std::string_view from, std::string_view to);
// True when dos_path names the very file this program runs from.
bool is_running_program(std::string_view dos_path);
// Gives a regular file whose content is a program by the test run_program
// makes (an ELF header or a "#!" line) execute permission wherever it has
// read permission, under the umask, so that it runs from its own path. Any
// other file, and a symbolic link, is left as it is.
std::int16_t give_program_execute_bits(std::string_view dos_path);

// ---- Text files -------------------------------------------------------------------

// Reads a text file as lines: CR LF or LF line ends, stops at Ctrl-Z. A line
// longer than max_line is cut there, the rest of it dropped (as a 255-character
// string variable reads it).
std::int16_t read_text_lines(std::string_view dos_path, std::vector<std::string>& lines,
                             std::size_t max_line = 255);
// Writes lines, each ended by CR LF, to a temporary file in the same directory
// and renames it over dos_path, so a failed write never loses the old file.
std::int16_t write_text_file_atomically(std::string_view dos_path,
                                        const std::vector<std::string>& lines);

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
    std::int16_t find_first(std::string_view pattern, std::uint8_t attr, SearchRecord& rec);
    std::int16_t find_next(SearchRecord& rec);  // kDosNoMoreFiles at the end

private:
    struct State;
    std::unique_ptr<State> m_state;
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
std::int16_t list_folder_entries(std::string_view dos_folder, std::vector<FolderEntry>& entries);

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
    std::int16_t list(std::string_view dos_folder);
    // The folders below the root in walk order, "\" between levels; the
    // first is "" (the root itself).
    const std::vector<std::string>& folders() const;
    const std::vector<File>& files() const;
    // A file's path below the root ("SUB\NAME").
    std::string relative_path(std::size_t file) const;
    // What a listed file is now, without following a link.
    std::int16_t identity(std::size_t file, FileIdentity& identity);
    // Opens a listed file for reading, never through a link, and says what
    // it is before anything is read.
    std::int16_t open(std::size_t file, DosFile& handle, FileIdentity& identity);
    // Deletes a listed file, whatever its attributes, only while it is still
    // the file identity describes; kDosAccessDenied, and the file stays,
    // when it changed.
    std::int16_t delete_if_unchanged(std::size_t file, const FileIdentity& identity);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// DOS name matching of one name against one pattern with "*" and "?"
// (case-insensitive, "*.*" and "*" match everything).
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// ---- Disk figures ---------------------------------------------------------------

struct DiskFigures {
    std::uint16_t bytes_per_sector = 512;
    std::uint16_t sectors_per_cluster = 0;
    std::uint32_t total_clusters = 0;
    std::uint32_t free_clusters = 0;
};
// DOS get-free-disk-space; figures clamped so that no 32-bit byte count wraps.
std::int16_t get_disk_figures(char drive, DiskFigures& figures);

// ---- Environment ------------------------------------------------------------------

// TUVKPRO, COMSPEC and PATH in DOS form (see ARCHITECTURE.md); other names as
// the host has them. Empty when unset.
std::string get_environment(std::string_view name);
// DOS major*256+minor as the machine reports it (from TUVK_PROBES dos=, default 6.22).
std::uint16_t dos_version();

}  // namespace platform

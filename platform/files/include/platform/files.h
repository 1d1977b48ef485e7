#pragma once
// Files of the DOS machine on Linux: handles, names, attributes, dates and
// programs. Every DOS path given here passes through the path mapper
// (platform/drives.h).
//
// Results follow DOS: an int16_t DOS error code, 0 for success.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_errors.h"

namespace platform {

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

// ---- Files ---------------------------------------------------------------------

enum class OpenMode { read, write, read_write };

// What a directory entry is (entry_kind, open_regular_file).
enum class EntryKind { missing, regular, directory, symbolic_link, special };

// What an open file is, asked of its handle: no name is looked up again.
struct FileFacts {
    bool regular = false;  // a regular file (not a directory, pipe or device)
    std::int64_t size = 0;
    std::uint16_t date = 0;  // DOS packed date and time of the last change
    std::uint16_t time = 0;
    std::uint8_t attr = 0;  // DOS attributes, as get_attributes gives them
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
    // True when the file's last change lies so far before the moment the
    // change clock read `clock_ns` (change_clock_now) that any change made
    // at or after that moment would show as another identity.
    bool settled_before(std::int64_t clock_ns) const;
};

// The clock file systems stamp changes with (coarse, in nanoseconds): read
// before a file is read, and compared later with settled_before, it tells
// that nothing changed the file while it was read.
std::int64_t change_clock_now();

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
    [[nodiscard]] std::int16_t read(void* buffer, std::size_t size, std::size_t& got);
    // What one read of the host brings, up to size bytes: fewer is most
    // often the end of the file, but only 0 proves it.
    [[nodiscard]] std::int16_t read_some(void* buffer, std::size_t size, std::size_t& got);
    // Reads up to size bytes at offset without moving the position; fewer
    // only at the end of the file.
    [[nodiscard]] std::int16_t read_at(std::int64_t offset, void* buffer, std::size_t size,
                                       std::size_t& got) const;
    // Writes all of size bytes or fails (a short write is kDosWriteFault).
    [[nodiscard]] std::int16_t write(const void* buffer, std::size_t size);
    [[nodiscard]] std::int16_t seek(std::int64_t offset);  // from the start
    std::int64_t position() const;
    std::int64_t size() const;     // -1 when unknown
    [[nodiscard]] std::int16_t truncate_here();  // cut the file at the position
    [[nodiscard]] std::int16_t set_date_time(std::uint16_t date, std::uint16_t time);
    [[nodiscard]] std::int16_t get_date_time(std::uint16_t& date, std::uint16_t& time) const;
    // Size, date and time, attributes and kind in one question to the host.
    [[nodiscard]] std::int16_t get_facts(FileFacts& facts) const;
    // DOS commit: the file's data reaches the disk before this returns.
    [[nodiscard]] std::int16_t commit();
    // True when dos_path names the very file this handle has open (same
    // device and inode), under whatever name or link.
    bool is_same_file_as(std::string_view dos_path) const;
    // What the open file is now; look before reading it, so that a change
    // made while it is read shows.
    [[nodiscard]] std::int16_t identity(FileIdentity& identity) const;
    // get_facts and identity from one question to the host.
    [[nodiscard]] std::int16_t look(FileFacts& facts, FileIdentity& identity) const;
    // The hidden, system and archive bits of the open file, as get_facts
    // gives them (read from the file's extended attribute).
    std::uint8_t attribute_byte() const;
    // look, for a file whose attribute_byte, read through this handle at or
    // after the moment the change clock read `read_since`, was `byte`: when
    // the identity shows the file's last change before that moment
    // (settled_before), the byte is still the file's and is not asked
    // again; otherwise look asks it anew.
    [[nodiscard]] std::int16_t look_with_attribute_byte(std::uint8_t byte, std::int64_t read_since,
                                                        FileFacts& facts,
                                                        FileIdentity& identity) const;
    // give_program_execute_bits for the file this handle has open (for
    // reading too), its first bytes read through the handle (or known from
    // what the handle wrote into the file it made); a file they show to be
    // no program answers kDosOk whatever kind of file it is.
    [[nodiscard]] std::int16_t give_program_execute_bits();
    [[nodiscard]] std::int16_t close();

  private:
    friend class FileTree;
    friend std::int16_t open_file(std::string_view, OpenMode, DosFile&);
    friend std::int16_t open_regular_file(std::string_view, DosFile&, EntryKind&);
    friend std::int16_t open_listed_file(std::string_view, DosFile&, EntryKind&);
    friend std::int16_t create_file(std::string_view, DosFile&, std::uint8_t);
    friend std::int16_t create_new_file(std::string_view, DosFile&, std::uint8_t, bool);
    friend std::int16_t create_new_file_below(std::string_view, DosFile&);
    friend std::int16_t write_text_file_atomically(std::string_view,
                                                   const std::vector<std::string>&);
    friend class PendingFile;
    friend class PendingFolder;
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

[[nodiscard]] std::int16_t open_file(std::string_view dos_path, OpenMode mode, DosFile& file);
// Opens an existing regular file for reading, never through a symbolic link
// at the end of its name, with one look-up of the name. kind tells what the
// name is; only a regular file is opened (anything else answers
// kDosAccessDenied, a missing name kDosFileNotFound or kDosPathNotFound).
[[nodiscard]] std::int16_t open_regular_file(std::string_view dos_path, DosFile& file,
                                             EntryKind& kind);
// open_regular_file for a name that a listing of its folder (list_folder_entries)
// gave as a regular file, its last part exactly as the listing wrote it: the
// file is opened at once, without a look-up of that name first, never through
// a symbolic link (kind symbolic_link, kDosAccessDenied). What a name that was
// changed since holds shows in the handle's own look (get_facts): the caller
// asks it before it trusts the file to be a regular one. A name that cannot
// be opened that way (gone since, say) is opened as open_regular_file opens it.
[[nodiscard]] std::int16_t open_listed_file(std::string_view dos_path, DosFile& file,
                                            EntryKind& kind);
// Whether the last write, sync or close of a file that failed did so because
// the drive, or the user's share of it, was full: DOS reports that as a write
// fault like any other, and a message can then say what the user must do.
bool last_write_failed_for_space();
// Creates or truncates (DOS create). attr kAttrReadOnly makes it read-only on close.
[[nodiscard]] std::int16_t create_file(std::string_view dos_path, DosFile& file,
                                       std::uint8_t attr = 0);
// DOS create-new: fails with kDosFileExists when the name exists (O_EXCL,
// O_NOFOLLOW). private_mode gives mode 0600. While the handle is open it
// marks the file as in use by a living process, and a name of a work file's
// form is marked as the system's own work file (remove_abandoned_work_files).
[[nodiscard]] std::int16_t create_new_file(std::string_view dos_path, DosFile& file,
                                           std::uint8_t attr = 0, bool private_mode = false);
// Eight upper-case hexadecimal digits drawn from the kernel's random source:
// the name of a work file or work folder, before its extension.
std::string fresh_work_name();
// Makes a work file under a fresh name in dos_folder (empty for the current
// directory, else ending in "\" or ":"): dos_folder, fresh_work_name, a dot
// and extension, made by create_new_file (so locked and marked as a work
// file; private_mode gives mode 0600). A name that is taken is drawn again,
// up to 16 names, after which the answer is kDosFileExists; any other
// failure ends the tries. path receives the name made, or after a failure
// the last name tried.
[[nodiscard]] std::int16_t create_work_file(std::string_view dos_folder, std::string_view extension,
                                            DosFile& file, std::string& path,
                                            bool private_mode = false);
// create_new_file for a path below the current directory that neither
// leaves it (drive, leading separator, "..") nor passes a symbolic link on
// the way (as passes_symbolic_link tells): such a path is kDosAccessDenied.
// The path is mapped once for both. The file is a program's, never marked
// as a work file, whatever its name.
[[nodiscard]] std::int16_t create_new_file_below(std::string_view relative_dos_path, DosFile& file);
// A new file for a path below the current directory that takes its name
// only when the caller has it whole and sound (name), so that neither a kill
// nor a failure ever leaves a cut-short file under the name, and a file the
// name held stays exactly as it was until the new one replaces it in one
// step. Until then the file has no name (O_TMPFILE), or, where the file
// system cannot make a file without one, a work name of eight hexadecimal
// digits and ".$$$" in the same folder (marked as a work file where it can
// be). It is made, named and removed relative to a descriptor of its folder,
// so a folder swapped for a link meanwhile is never written through.
class PendingFile;

// The folder of a pending file, held open so that files for other names in
// it can be made ahead of their turn, on any thread: a file made here has
// no name, and a later PendingFile::create for a free name in this very
// folder may take it instead of making one (files_made_ahead_in).
class PendingFolder {
  public:
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;
    // Makes a file without a name in the folder, open for writing.
    [[nodiscard]] std::int16_t make_file(DosFile& file) const;

  private:
    friend class PendingFile;
    PendingFolder() = default;
    int m_fd = -1;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Makes the file for relative_dos_path as create_new_file_below checks
    // the path (kDosAccessDenied when it leaves the current directory or
    // passes a symbolic link), open for writing in file. A name that exists
    // is to be replaced: it must be a regular file that is not read-only
    // (else kDosAccessDenied), whose permission bits the new file takes.
    // final_size, when known (0 or more), is the size the file will have
    // when named: a work file then carries its mark even where the file
    // system keeps no extended attributes, and naming refuses a file
    // written past that size (kDosWriteFault).
    //
    // made_ahead, when given and open, is a file PendingFolder::make_file
    // made in made_in: it becomes the new file (its handle moves to file)
    // when the name is free and the path leads to that very folder, which
    // took_made_ahead then tells; otherwise a new file is made as without
    // it, and made_ahead is left as it was.
    [[nodiscard]] std::int16_t create(std::string_view relative_dos_path, DosFile& file,
                                      std::int64_t final_size = -1,
                                      DosFile* made_ahead = nullptr,
                                      const PendingFolder* made_in = nullptr);
    // True after create when the name held a file then.
    bool replaces() const { return m_replaces; }
    // True after create when it took the file made ahead.
    bool took_made_ahead() const { return m_took_made_ahead; }
    // After create: the folder, for files made ahead in it, when files
    // there are made without a name; null otherwise.
    std::shared_ptr<const PendingFolder> files_made_ahead_in() const;
    // Gives the file its name and closes it: a name that was free only while
    // it is still free (kDosFileExists otherwise), a file it held only while
    // that is still a regular file that is not read-only (kDosAccessDenied
    // otherwise). After any failure the file is gone and the name as it was,
    // except for the result of closing a file already named.
    [[nodiscard]] std::int16_t name(DosFile& file);
    // Closes and removes the file; the name stays as it was. A pending file
    // that is neither named nor discarded is removed when it goes.
    void discard(DosFile& file);

  private:
    void forget();
    int m_folder = -1;             // the folder, O_PATH
    bool m_owns_folder = false;    // else it is the folder kept for the next file
    bool m_shares_folder = false;  // a folder the path mapper keeps, shared with it
    std::string m_name;            // the name in the folder
    std::string m_work;            // the work name in the folder; empty for a file without a name
    std::string m_host;            // the host path of the name, for the folder listings
    bool m_folder_known = false;
    std::uint64_t m_folder_dev = 0;
    std::uint64_t m_folder_ino = 0;
    bool m_replaces = false;
    bool m_took_made_ahead = false;
    std::int64_t m_tail_at = -1;  // where the work file's tail mark lies, -1 for none
};

// Whether dos_path names one of the system's ".$$$" work files: a name of
// eight hexadecimal digits and ".$$$" that carries the system's mark of that
// very name (see remove_abandoned_work_files), such as a file a killed
// extraction was still writing on a drive without unnamed files. Such a file
// belongs to no program and is never packed; a file that only looks like one
// is an ordinary file.
bool is_system_work_file(std::string_view dos_path);

// Removes the work files of a directory that a killed process left: names of
// eight hexadecimal digits, a dot and extension (any case), made by
// create-new under the name they still have, that no open handle of a living
// process marks. Nothing on a network drive, nor on a share mapped as an
// ordinary drive (a host file system whose locks may not reach every user).
// Returns how many were removed.
int remove_abandoned_work_files(std::string_view dos_directory, std::string_view extension);
// True when a lock taken in the folder is seen by every process that can
// reach it (a local disk or memory on a drive not mapped as a network drive),
// so that a work file or folder whose lock is free belongs to no living run.
// False on a network drive, a network or FUSE host file system, and for a
// path that cannot be mapped.
bool work_locks_reach_every_user(std::string_view dos_folder);

[[nodiscard]] std::int16_t delete_file(std::string_view dos_path);
[[nodiscard]] std::int16_t rename_file(std::string_view from,
                                       std::string_view to);  // same drive only
// Renames from over to in one step, so that to always names either its old
// file or the new one whole. to may be missing or a regular file that is not
// read-only (otherwise kDosAccessDenied, nothing changed); a file replaced
// passes its permission bits on to the new one. Same drive only.
[[nodiscard]] std::int16_t replace_file(std::string_view from, std::string_view to);
[[nodiscard]] std::int16_t make_directory(std::string_view dos_path);
[[nodiscard]] std::int16_t remove_directory(std::string_view dos_path);
[[nodiscard]] std::int16_t get_attributes(std::string_view dos_path, std::uint8_t& attr);
// Sets the attributes of the entry the name stands for; a symbolic link is
// never followed (clearing a link's attributes succeeds and changes nothing,
// setting read-only, hidden or system on it is refused with access denied).
[[nodiscard]] std::int16_t set_attributes(std::string_view dos_path, std::uint8_t attr);
[[nodiscard]] std::int16_t get_file_date_time(std::string_view dos_path, std::uint16_t& date,
                                              std::uint16_t& time);
[[nodiscard]] std::int16_t set_file_date_time(std::string_view dos_path, std::uint16_t date,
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
[[nodiscard]] std::int16_t make_directories(std::string_view dos_path);

// What a directory entry is, without following a link at its end.
EntryKind entry_kind(std::string_view dos_path);
// Host mtime <-> DOS packed date and time (local time, 1980..2107, 2-second steps, clamped).
void dos_date_time_from_unix(std::int64_t unix_time, std::uint16_t& date, std::uint16_t& time);
std::int64_t unix_from_dos_date_time(std::uint16_t date, std::uint16_t time);
void current_dos_date_time(std::uint16_t& date, std::uint16_t& time);

// ---- Forcing to the disk -----------------------------------------------------------

// Forces the folder that holds dos_path to the disk (fsync of a descriptor of
// the folder), so that the names made, renamed or removed in it so far
// survive a power cut; a step that must not reach the disk before such a
// name does comes after it. A file system that cannot sync a folder answers
// kDosOk; a failed write kDosWriteFault.
[[nodiscard]] std::int16_t sync_folder_of(std::string_view dos_path);
// Forces every file and folder of the file system that holds dos_path (a
// folder, or a name in one) to the disk (syncfs on a descriptor of the
// folder): one call for a whole tree just written, bytes and names.
[[nodiscard]] std::int16_t sync_drive_of(std::string_view dos_path);

// ---- Standard handles --------------------------------------------------------------

// DOS's device query on a standard handle (0 input, 1 output, 2 error): true
// when the handle is the console (a terminal), false for a file or a pipe.
bool handle_is_console(int handle);

// ---- Processors --------------------------------------------------------------------

// The processors this program may run on: those online that its affinity
// mask allows (`taskset -c 0` gives 1), never fewer than 1.
unsigned usable_processors();

// ---- Programs ----------------------------------------------------------------------

// Gives to the host execute bits that from has, so that a copied program stays
// a program the host can start. DOS attributes have no such bit.
[[nodiscard]] std::int16_t copy_execute_bits(std::string_view from, std::string_view to);
// True when dos_path names the very file this program runs from.
bool is_running_program(std::string_view dos_path);
// Gives a regular file whose content is a program by the test run_program
// makes (an ELF header or a "#!" line) execute permission wherever it has
// read permission, under the umask, so that it runs from its own path. Any
// other file, and a symbolic link, is left as it is.
[[nodiscard]] std::int16_t give_program_execute_bits(std::string_view dos_path);

}  // namespace platform

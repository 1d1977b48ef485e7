#pragma once
// Internal header of the archiver adapters: one program installed under the
// names PKZIP.EXE, PKUNZIP.EXE, ARJ.EXE and LHA.EXE. Each name takes the
// command lines of the DOS archiver it stands for, does the work with a real
// Linux archiver (Info-ZIP zip and unzip, arj, lhasa and jlha) and answers with
// that archiver's exit codes, listings and list files.
//
// Arguments are DOS paths (archive names, "@" list files); the host working
// directory is the DOS current directory the launcher left us in, so the tree
// to pack or unpack is named relative to it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace archivers {

// ---- Archive directories read from the archive's own bytes ----------------

enum class Format { zip, arj, lha };

struct Entry {
    std::string name;  // stored name, "/" between directories ("\" turned to "/")
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    std::uint32_t crc = 0;  // CRC-32 (ZIP, ARJ) or CRC-16 (LHA)
    std::uint16_t dos_date = 0;
    std::uint16_t dos_time = 0;
    std::string method;  // "Deflated", "-lh5-", "4" ...
    bool directory = false;
    bool link = false;          // a symbolic link: never written out by us
    std::uint8_t dos_attr = 0;  // read-only 1, hidden 2, system 4, archive 20h as kept
};

enum class ReadResult { ok, missing, not_archive, damaged };

struct ArchiveIndex {
    ReadResult result = ReadResult::ok;
    std::string problem;  // what was wrong, for standard error
    std::vector<Entry> entries;
    Format format = Format::zip;
};

ArchiveIndex read_archive(Format format, const std::string& host_path);

// True when an entry name stays below the directory it is unpacked in: no
// absolute path, no drive letter, no ".." component.
bool name_stays_inside(const std::string& name);
// The first entry that must not be unpacked (a name climbing out, a link),
// with the reason; nullopt when every entry is safe.
std::optional<std::string> first_unsafe_entry(const ArchiveIndex& index);

// ---- Command lines ----------------------------------------------------------

// The words of a DOS command tail, split as the launcher split them.
using Words = std::vector<std::string>;

// The host path of a DOS path argument (empty when its drive or directory
// does not exist).
std::string host_path_of(const std::string& dos_path);
std::string upper(std::string text);
// Appends the default extension when the last component has none.
std::string with_extension(const std::string& dos_name, const char* extension);

// ---- The tree on disk ---------------------------------------------------------

struct TreeItem {
    std::string name;  // relative to the current directory, "/" separators; directories end in "/"
    std::uint64_t size = 0;
    bool directory = false;
};

// Walks the current directory: files whose name matches one of the DOS
// file specs (every file when specs is empty), in sorted order, each
// directory before its contents. recurse descends into subdirectories (and
// lists them, so empty ones are kept); the host paths in skip (the archive
// being written and its temporary) are left out. Hidden, system and dot
// files are ordinary files here. No link is followed: what would be packed
// but cannot be held as it is (a link, a pipe, socket or device, a name
// with a character DOS forbids) goes to refused, "NAME: reason", instead.
std::vector<TreeItem> walk_tree(const std::vector<std::string>& specs, bool recurse,
                                const std::vector<std::string>& skip,
                                std::vector<std::string>* refused = nullptr);
// Names each refused entry on standard error; true when there was one, and
// then nothing may be packed.
bool refuse_tree(const char* program, const std::vector<std::string>& refused);

// DOS file spec matching as the DOS archivers do it: a spec without a
// directory part matches the entry's last component in any directory; one
// with a directory part matches that directory (without regard to case) and
// the last component with wildcards.
bool spec_matches(const std::string& spec, const std::string& entry_name);

// Lines of a DOS text file named by a DOS path; false when it cannot be read.
bool read_list_file(const std::string& dos_path, std::vector<std::string>& lines);
// Writes lines with CR LF to a DOS path, through a temporary file.
bool write_list_file(const std::string& dos_path, const std::vector<std::string>& lines);

// ---- Running the real tools ---------------------------------------------------

struct ToolResult {
    bool started = false;
    int exit_code = 0;  // the tool's exit status; 128 + signal when it was killed
};

// Runs a Linux tool by name along the host PATH with argv (never through a
// shell). stdin_path, when given, becomes its standard input; otherwise it
// reads /dev/null. quiet sends its standard output to /dev/null.
ToolResult run_tool(const std::vector<std::string>& argv, const std::string& stdin_path = "",
                    bool quiet = false);

// ---- Safe packing -------------------------------------------------------------------

// Work directories are named by eight hexadecimal digits and this suffix, and
// marked with that name when they are made; the tree walk never packs one (a
// kill can leave one behind). A directory of that form without the mark of
// its name is an ordinary directory.
inline constexpr const char* kWorkSuffix = ".$AD";
bool is_work_directory(const std::string& path, const std::string& name);
void mark_work_directory(int fd, const std::string& name);

// A private directory beside the target archive, removed with what it holds
// when the object goes (the finished archive is renamed out of it first).
// While it exists its maker holds a lock on it, which the kernel drops when
// the maker ends however it ends; so a marked work directory whose lock is
// free was left by a killed run, and making a new one beside the same
// archive removes such leftovers first.
class WorkDirectory {
  public:
    explicit WorkDirectory(const std::string& target_host_path);
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
    int m_lock = -1;  // the directory, open and locked while it is in use
};

// Copies a file (the old archive, to be updated in the work directory).
bool copy_file(const std::string& from, const std::string& to);
// Makes the new archive durable and renames it over the target.
bool install_archive(const std::string& temporary, const std::string& target);
// Deletes the packed files whose contents the archive holds exactly (an
// entry of the name with the file's size and check value), then, when
// remove_directories is set, the packed directories left empty (deepest
// first). Files the archive does not hold so are kept. Nothing is deleted
// through a link: each path is walked down from the current directory
// without following one. Returns how many files were kept that should have
// gone.
std::size_t remove_packed(const std::vector<TreeItem>& packed, const ArchiveIndex& archive,
                          bool remove_directories);
// Free bytes of the file system that holds a host path (0 when unknown).
std::uint64_t free_bytes(const std::string& host_path);
// True when some item to unpack exists already as a file below the current
// directory (names as stored, "/" separators); fills existing.
bool existing_targets(const std::vector<const Entry*>& chosen, std::vector<std::string>& existing);

// ---- Walking a relative path without links -------------------------------------------

// What the walk does with the directory levels on the way to a name.
enum class Levels {
    existing,  // each is opened as it stands; a missing one ends the walk
    made,      // each must be a plain name (not empty, "." or ".."); a missing one is made
};
// Opens the directory that holds a relative name ("/" between levels),
// walking down from the current directory one level at a time without
// following a link; -1 when a level is no real directory or cannot be
// reached as levels asks. last receives the final component, which must be a
// plain name (not empty, "." or ".."). The caller closes the descriptor.
int open_holder(const std::string& rel, std::string& last, Levels levels);
// Removes the directory at path with everything in it, working only through
// descriptors and never following a link, and only while the name still
// stands for the directory open as held (-1: opened here without following
// a link).
void remove_directory_tree(const std::string& path, int held);

// ---- Putting unpacked files in place ------------------------------------------------

// True when a file unpacked into a work directory is a regular file with the
// entry's size and check value.
bool arrived_whole(const std::string& host_path, const Entry& entry, Format format);
enum class Placed { done, exists, failed };
// Renames an unpacked file to its name below the current directory ("/"
// between levels), making the directories on the way; never replaces a file
// and never passes through a link.
Placed place_file(const std::string& from_host_path, const std::string& to);
// Makes the directory levels of a relative name below the current directory,
// following no link; false when one is not a real directory.
bool make_directory_levels(const std::string& rel);

// What became of the files a tool unpacked into a work directory.
struct PlacedFiles {
    std::vector<Entry> placed;  // the entries, named as they were put in place
    bool left_out = false;      // an entry missing, cut short or damaged, or a file of none
    bool in_the_way = false;    // a name a file took in the meantime
    bool not_placed = false;    // a file that could not be put in place
};
// The name below the current directory that an entry is unpacked to.
using TargetName = std::function<std::string(const Entry&)>;
// Puts the files a tool unpacked into work in place below the current
// directory, each as its entry of wanted (files only) says it must be, and
// names on standard error each one left out. A file is matched to its entry
// by the name target gives it, else by that name in any case (a tool that
// writes names in small letters), else by its contents alone (a tool that
// converted the name's characters, whose name it then keeps). Attributes are
// given back to the files placed.
PlacedFiles place_unpacked(const char* program, const WorkDirectory& work,
                           const std::vector<const Entry*>& wanted, Format format,
                           const TargetName& target);

// ---- DOS attributes ---------------------------------------------------------------

// The DOS attribute bits an archive carries for a file: read-only, hidden,
// system and archive.
inline constexpr std::uint8_t kDosAttributes = 0x27;

// The CRC-32 of a file's bytes; nullopt when it cannot be read.
std::optional<std::uint32_t> file_crc32(const std::string& host_path);
// The check value an entry of the format keeps for the bytes of an open
// file: CRC-32 (ZIP, ARJ) or CRC-16 (LHA); nullopt when it cannot be read.
std::optional<std::uint32_t> contents_check(int fd, Format format);
// Read-only, hidden, system and archive bits of a file on disk.
std::uint8_t dos_attributes_of(const std::string& host_path);
// Puts the DOS attribute bits of the packed files into a new archive where its
// format keeps them, and for LHA their permission bits too; false when the
// archive could not be rewritten.
bool mark_attributes(Format format, const std::string& archive,
                     const std::vector<TreeItem>& packed);
// Gives unpacked files (names relative to the current directory) their bits back.
void restore_attributes(const std::vector<const Entry*>& unpacked);

// ---- Listings printed on standard output ---------------------------------------

void print_zip_listing(const std::vector<const Entry*>& entries);
void print_arj_listing(const std::string& archive_dos_name, const ArchiveIndex& index);
void print_lha_listing(const std::string& archive_dos_name, const ArchiveIndex& index);

// ---- The programs ---------------------------------------------------------------

int run_pkzip(const Words& words);
int run_pkunzip(const Words& words);
int run_arj(const Words& words);
int run_lha(const Words& words);

// Writes "NAME: message" on standard error.
void complain(const char* program, const std::string& message);

}  // namespace archivers

// The check before a packed tree is deleted, and the deletion.
//
// Nothing is deleted on the engine's word alone. The archive is read back:
// every entry is decoded and its size and CRC-32 checked. Then the tree is
// listed, and every file of it must have an entry of its name, size and
// CRC-32, the CRC-32 taken from the file's own bytes as the launcher read
// them; two names that differ only in case, or a file the archive lacks,
// keep the whole tree.
//
// An entry is decoded once at most in a run. In update mode the unpack
// decoded every entry of the archive and checked its size and CRC-32; the
// rewrite copies each entry it does not replace byte for byte. Of those
// stored bytes the unpack kept a CRC-32 (taken from the archive while it
// was provably unchanged since the extraction read it), and the check reads
// the new archive's stored bytes of each entry and compares: bytes found
// again, under the same method, flags and sizes, decode to what they
// decoded to before, so they need not be decoded again. Bytes a copy
// damaged show another CRC-32 (missed only as often as a damaged entry
// decodes to its own CRC-32) and are decoded as every other entry is.
//
// A file is read once at most. In update mode the unpack knows what every
// file it wrote holds (its entry, decoded and checked), and the freshen's
// comparison reads the files that may have changed; a new archive's add
// pass reads every file it packs, and the engine says what each file was
// as it began to read it. What is known so is kept with the file's
// identity (device, inode, size, modification and change times) as it was
// looked at before the read, and the check takes it as known. Every other
// file is read by the check itself.
//
// The deletion then removes only the files so found, each only while it is
// still the file known or read: a file written to since keeps its place,
// since the archive holds its older contents. A file whose last change lay
// so close to the look that a second change could have left its identity
// as it was is read once more just before it goes.

#include "pack_check.h"

#include <algorithm>
#include <array>
#include <vector>

#include "key_values.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "status_windows.h"
#include "update_mode.h"
#include "zip/entry_walk.h"
#include "zip/name_pool.h"
#include "zip/zip.h"

namespace runtime {

namespace {

// An entry's fields that decoding depends on, with the CRC-32 of its
// stored bytes.
CycleState::StoredBytes stored_bytes_key(const zip::ZipCentralRecord& entry,
                                         std::uint32_t stored_crc) {
    return {entry.version_needed,    entry.flags, entry.method, entry.crc32, entry.compressed_size,
            entry.uncompressed_size, stored_crc};
}

// The stored bytes the engine asks about while the check reads the archive
// back (its callback takes no context): those of the cycle being checked.
// Sorted.
const std::vector<CycleState::StoredBytes>* g_checked_stored_bytes = nullptr;

bool stored_bytes_known(const zip::ZipCentralRecord& entry, std::uint32_t stored_crc) {
    return g_checked_stored_bytes != nullptr &&
           std::binary_search(g_checked_stored_bytes->begin(), g_checked_stored_bytes->end(),
                              stored_bytes_key(entry, stored_crc));
}

}  // namespace

void note_stored_bytes_decoded(CycleState& cycle, const zip::ZipCentralRecord& entry,
                               std::uint32_t stored_crc) {
    cycle.stored_bytes_decoded.push_back(stored_bytes_key(entry, stored_crc));
}

bool crc_of_open_file(platform::DosFile& file, std::uint64_t length, std::uint32_t& crc) {
    std::uint32_t running = 0xFFFFFFFFu;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(length, 1), 256 * 1024)));
    for (std::uint64_t left = length; left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        std::size_t got = 0;
        if (file.read(buffer.data(), want, got) != platform::kDosOk || got != want) return false;
        running = AddBytesToCrc32(buffer.data(), got, running);
        left -= got;
    }
    crc = ComplementCrc32(running);
    return true;
}

namespace {

// Reads a listed file: true with its identity (as looked at before the
// read) when it can be read whole and its contents have crc and size.
bool read_and_match(platform::FileTree& tree, std::size_t file, std::uint32_t size,
                    std::uint32_t crc, platform::FileIdentity& identity) {
    platform::DosFile handle;
    if (tree.open(file, handle, identity) != platform::kDosOk) return false;
    std::uint32_t read_crc = 0;
    return identity.size == size && crc_of_open_file(handle, size, read_crc) && read_crc == crc;
}

std::string folder_of(const std::string& root, const std::string& relative_folder) {
    return relative_folder.empty() ? root : root + "\\" + relative_folder;
}

}  // namespace

platform::FileTree& pack_tree(CycleState& cycle, const std::string& root) {
    if (!cycle.pack_tree) cycle.pack_tree = std::make_unique<platform::FileTree>();
    platform::FileTree& tree = *cycle.pack_tree;
    if (cycle.pack_tree_root != root || tree.folders().empty()) {
        // An unfinished new archive that a killed run left beside the archive
        // is none of the program's files: it goes before the tree is listed
        // (the rewrite would remove it anyway, after the listing named it).
        const std::string& archive = run_state().paths.ArchivePath;
        const std::size_t cut = archive.find_last_of('\\');
        if (cut != std::string::npos) {
            const bool root_folder = cut == 2 && archive[1] == ':';
            platform::remove_abandoned_work_files(archive.substr(0, root_folder ? 3 : cut), "!!!");
        }
        // A listing that fails leaves the tree empty, which every caller
        // checks (folders().empty()) and reports with unreadable_folder.
        (void)tree.list(root);
        cycle.pack_tree_root = root;
    }
    return tree;
}

std::string unreadable_folder_of(const platform::FileTree& tree, const std::string& root) {
    const std::string& folder = tree.unreadable_folder();
    return folder.empty() ? root : root + "\\" + folder;
}

void note_file_read(CycleState& cycle, const std::string& relative_name,
                    const platform::FileIdentity& identity, std::uint32_t crc) {
    if (identity.settled) {
        cycle.known_files[upper(relative_name)] = {identity, crc};
    } else {
        cycle.known_files.erase(upper(relative_name));
    }
}

void forget_file_read(CycleState& cycle, const std::string& relative_name) {
    cycle.known_files.erase(upper(relative_name));
}

bool known_contents(const CycleState& cycle, const std::string& relative_name,
                    const platform::FileIdentity& now, std::uint32_t& crc) {
    const CycleState::KnownFile* known = cycle.known_files.find(upper(relative_name));
    if (known == nullptr || !now.same_as(known->identity)) return false;
    crc = known->crc;
    return true;
}

std::string stored_form(const std::string& relative_path) {
    std::string path = relative_path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

bool is_the_archive(const std::string& dir, const std::string& name, const std::string& archive) {
    const std::size_t cut = archive.find_last_of("\\:");
    const std::string archive_name = cut == std::string::npos ? archive : archive.substr(cut + 1);
    if (upper(name) != upper(archive_name)) return false;
    return upper(platform::full_dos_path(dir + "\\" + name)) ==
           upper(platform::full_dos_path(archive));
}

void check_archive_holds_tree(CycleState& cycle, const std::string& archive,
                              const std::string& root, PackCheck& check) {
    zip::FileSpecList all;
    zip::InitFileSpecList(all);
    // Entries whose data decodes to their size and CRC-32, by upper-cased
    // name (the last entry of a name counts), and whether a file of the tree
    // was matched with one. The directory is walked, never held whole: the
    // entries are tested a batch at a time, on every processor.
    struct Sound {
        std::uint32_t size = 0;
        std::uint32_t crc = 0;
        bool taken = false;
    };
    zip::NameMap<Sound> sound;
    std::vector<CycleState::StoredBytes>& decoded = cycle.stored_bytes_decoded;
    std::sort(decoded.begin(), decoded.end());
    decoded.erase(std::unique(decoded.begin(), decoded.end()), decoded.end());
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() == 0) {
        const zip::KnownStoredBytesProc known = decoded.empty() ? nullptr : stored_bytes_known;
        g_checked_stored_bytes = &decoded;
        zip::detail::VisitTestedEntries(all, known, [&](const zip::ZipCentralRecord& record,
                                                        std::string_view name,
                                                        std::uint16_t error) {
            if (error != 0) {
                check.problems.push_back(std::string(name) + ": damaged in the archive (error " +
                                         std::to_string(error) + ")");
            } else {
                sound[upper(name)] = {record.uncompressed_size, record.crc32, false};
            }
            return true;
        });
        g_checked_stored_bytes = nullptr;
    }
    const std::uint16_t open_error = zip::GetZipError();
    if (open_error != 0 && open_error != zip::kZipEmptyDirectory) {
        // A directory that cannot be read whole is the one problem named.
        check.problems.clear();
        check.problems.push_back(archive + " cannot be read back (error " +
                                 std::to_string(open_error) + ")");
    }
    zip::CloseZipArchive();
    if (!check.problems.empty()) return;

    check.tree = &pack_tree(cycle, root);
    if (check.tree->folders().empty()) {
        check.problems.push_back(unreadable_folder_of(*check.tree, root) + " cannot be listed");
        return;
    }
    const std::vector<platform::FileTree::File>& files = check.tree->files();
    const std::vector<std::string>& folders = check.tree->folders();
    // The upper-cased names of the files the archive lacks: with the entries
    // taken, every name met before, so that a second file of a name (one
    // differing only in case) is told apart from a missing one.
    zip::NameSet missing;
    check.held.reserve(files.size());
    // Any problem keeps the whole tree, so a file with one is simply not held.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const platform::FileTree::File& file = files[i];
        if (is_the_archive(folder_of(root, folders[file.folder]), file.name, archive)) continue;
        const std::string relative = check.tree->relative_path(i);
        const std::string name = stored_form(relative);
        const std::string key = upper(name);
        Sound* entry = sound.find(key);
        if (entry == nullptr) {
            check.problems.push_back(name +
                                     (missing.insert(key)
                                          ? ": not stored in the archive"
                                          : ": another file's name differs from it only in case"));
            continue;
        }
        if (entry->taken) {
            check.problems.push_back(name + ": another file's name differs from it only in case");
            continue;
        }
        entry->taken = true;
        const Sound want = *entry;
        // What the launcher knows of it already: the deletion looks at the
        // file again and removes it only while it is still the file known.
        const CycleState::KnownFile* known = cycle.known_files.find(upper(relative));
        if (known != nullptr && known->identity.size == want.size && known->crc == want.crc) {
            check.held.push_back({i, known->identity, want.crc});
            continue;
        }
        platform::FileIdentity identity;
        platform::DosFile handle;
        if (check.tree->open(i, handle, identity) != platform::kDosOk) {
            check.problems.push_back(name + ": stored with other contents");
            continue;
        }
        if (identity.size != want.size) {
            check.problems.push_back(name + ": stored with another size");
            continue;
        }
        std::uint32_t crc = 0;
        if (!crc_of_open_file(handle, want.size, crc) || crc != want.crc) {
            check.problems.push_back(name + ": stored with other contents");
            continue;
        }
        check.held.push_back({i, identity, want.crc});
    }
}

std::size_t files_in_check(const PackCheck& check) {
    return check.tree == nullptr ? 0 : check.tree->files().size();
}

void delete_held_files(const std::string& root, PackCheck& check) {
    const std::vector<platform::FileTree::File>& files = check.tree->files();
    const std::vector<std::string>& folders = check.tree->folders();
    for (PackCheck::Held& held : check.held) {
        const platform::FileTree::File& file = files[held.file];
        const std::string path = folder_of(root, folders[file.folder]) + "\\" + file.name;
        platform::console::write("Moving : " + path + "\r\n");
        platform::FileIdentity identity = held.identity;
        // Changed too close to the look to be sure: read again just before.
        bool sound = identity.settled ||
                     read_and_match(*check.tree, held.file,
                                    static_cast<std::uint32_t>(identity.size), held.crc, identity);
        // A file changed since the check, or one that cannot go, stays in
        // the tree: nothing is lost.
        if (sound) (void)check.tree->delete_if_unchanged(held.file, identity);
        ++progress_counters().files_done;
        ShowPercentComplete(kPercentDeletion);
    }
}

}  // namespace runtime

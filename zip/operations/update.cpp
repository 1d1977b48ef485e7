// The operations that change an archive: add, freshen and delete.
//
// Each one writes a new archive beside the old one (writer.h): the entries
// that stay are copied unchanged, recompressed (freshen) or left out
// (delete), new files are compressed in behind them (add), and the central
// directory is written last. Any failure leaves the old archive untouched.
//
// Names. A file is added under its path as the file search found it,
// relative to the current directory, in the case it has on disk; a name
// without an extension is stored without a dot. Whether a file is already
// in the archive is decided without regard to case, as DOS names compare.
// Freshen opens an entry's file under its name made safe the way extraction
// makes it (no drive, no leading separator, no "." or ".." parts), so an
// archive cannot point freshen at a file outside the tree.
//
// What cannot be added whole is refused, never dropped or changed: a
// symbolic link (dangling or not: its target may lie outside the tree, and
// DOS has no links to put back), a pipe, socket or device, and a file whose
// name differs from another one's only in case (DOS, and extraction, would
// make them one file). The add then fails with an error code of its own and
// the name of the file (GetZipErrorName), and the archive stays as it was.

#include <algorithm>
#include <new>
#include <vector>

#include "add_file.h"
#include "compress_ahead.h"
#include "extract.h"
#include "file_patterns.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "records.h"
#include "writer.h"
#include "zip/name_pool.h"

namespace zip {
namespace {

using detail::zip_state;

// The method a file gets in a compression mode; another mode keeps the
// method in use.
std::uint16_t method_for(std::uint8_t mode, std::uint16_t in_use) {
    switch (mode) {
        case 0:
        case 4:
            return 8;
        case 1:
            return 0;
        case 2:
            return 1;
        case 3:
            return 6;
        default:
            return in_use;
    }
}

// `ChooseMethod`: the method for the next file from the caller's mode.
void ChooseMethod() {
    auto& state = zip_state();
    state.MethodInUse = method_for(state.CompressionMode, state.MethodInUse);
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '/' ? '\\' : a[i];
        char y = b[i] == '/' ? '\\' : b[i];
        if (platform::ascii_upper(x) != platform::ascii_upper(y)) {
            return false;
        }
    }
    return true;
}

// The last part of a path: what follows its last separator or drive.
std::string_view last_part(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The files of this rewrite, known by device and inode: the archive read
// and the new archive written, whatever names reach them (another drive
// letter for the same folder, a link).
struct OwnFiles {
    std::vector<platform::FileIdentity> files;

    void take() {
        auto& state = zip_state();
        platform::FileIdentity id;
        if (state.ArchiveFile.is_open() && state.ArchiveFile.identity(id) == platform::kDosOk) {
            files.push_back(id);
        }
        if (state.OutputArchive.is_open() && state.OutputArchive.identity(id) == platform::kDosOk) {
            files.push_back(id);
        }
    }
    bool holds(const platform::FileIdentity& id) const {
        return std::any_of(files.begin(), files.end(), [&](const platform::FileIdentity& own) {
            return own.device == id.device && own.inode == id.inode;
        });
    }
};

// `IsArchiveItself`: the archive or the new archive of this rewrite. A name
// that is one of theirs (in full DOS form) is passed over before it is
// opened; any other file, once open, by what its handle holds (own).
bool IsArchiveItself(std::string_view file_name, const std::string& archive,
                     const std::string& temporary) {
    const std::string_view name = last_part(file_name);
    const bool maybe_archive = same_name(name, last_part(archive));
    const bool maybe_temporary = !temporary.empty() && same_name(name, last_part(temporary));
    if (!maybe_archive && !maybe_temporary) return false;
    const std::string full = platform::full_dos_path(file_name);
    return (maybe_archive && same_name(full, archive)) ||
           (maybe_temporary && same_name(full, temporary));
}

bool IsArchiveItself(const platform::FileIdentity& file, const OwnFiles& own) {
    return own.holds(file);
}

// A name as DOS compares it: upper case, "\\" separators.
std::string name_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        c = c == '/' ? '\\' : platform::ascii_upper(c);
    }
    return key;
}

// A name key as DOS reads it as a file, each part without its trailing dot
// ("README." is README, "D.\\F" is D\\F): two names on disk with one twin
// key would be extracted onto one file, as the extraction's twin check
// folds them the same way.
std::string twin_key(std::string_view key) {
    std::string twin;
    twin.reserve(key.size());
    for (;;) {
        const std::size_t cut = key.find('\\');
        twin.append(detail::without_trailing_dot(key.substr(0, cut)));
        if (cut == std::string_view::npos) return twin;
        twin.push_back('\\');
        key.remove_prefix(cut + 1);
    }
}

// The key under which the directory holds a name: an entry stored as
// "README." holds the file README, as extraction makes it that file.
std::string held_key(std::string_view name) {
    return twin_key(name_key(name));
}

// `FindOrAppendEntry`: null when the name is in the directory already (or
// when the entry cannot be held: ZipError tells). held holds the held_key
// of the names the directory had before the add; a name the add meets twice is
// refused as a twin before it gets here (names_on_disk), so the names it
// appends need no set of their own.
ZipDirectoryEntry* FindOrAppendEntry(ZipDirectory& directory, const NameSet& held,
                                     const std::string& file_name, const std::string& key) {
    auto& state = zip_state();
    if (held.contains(key)) return nullptr;
    if (directory.entries.size() >= detail::kMostEntries) {
        state.ZipError = kZipTooLarge;
        return nullptr;
    }
    if (!AppendDirectoryEntry(directory, ZipCentralRecord{}, {}, {}, file_name)) {
        state.ZipError = kZipNoMemory;
        return nullptr;
    }
    return &directory.entries.back();
}

// Whether a file found for adding can be stored whole, by what its name
// is and whether another name on disk is the same DOS file (differs from
// it only in case or by a trailing dot): 0, or the reason it cannot (the
// file's name is then the error's name).
std::uint16_t refusal_of(platform::EntryKind kind, const std::string& key, NameSet& names_on_disk) {
    switch (kind) {
        case platform::EntryKind::regular:
            break;
        case platform::EntryKind::missing:
            return platform::kDosFileNotFound;
        default:
            return kZipNotPlainFile;
    }
    if (!names_on_disk.insert(twin_key(key))) return kZipNameClash;
    return kZipOk;
}

// Opens a file found for adding as the SourceFile, with one look-up of its
// name (none when the listing gave it as a regular file: listed), when it
// can be stored whole: 0, or the reason it cannot, or the error of the
// open. A file the directory already holds is not opened: it is only
// checked as every file found is. A file opened ahead (handed, when open)
// is taken as it is, never opened again.
std::uint16_t open_found_file(const std::string& file_name, const std::string& key, bool held,
                              bool listed, NameSet& names_on_disk, platform::DosFile* handed) {
    auto& state = zip_state();
    if (held) return refusal_of(platform::entry_kind(file_name), key, names_on_disk);
    platform::EntryKind kind = platform::EntryKind::regular;
    std::int16_t rc = platform::kDosOk;
    if (handed != nullptr && handed->is_open()) {
        state.SourceFile = std::move(*handed);
    } else if (listed) {
        rc = platform::open_listed_file(file_name, state.SourceFile, kind);
    } else {
        rc = platform::open_regular_file(file_name, state.SourceFile, kind);
    }
    const std::uint16_t refusal = refusal_of(kind, key, names_on_disk);
    if (refusal != kZipOk) {
        (void)state.SourceFile.close();  // a source file, only read
        return refusal;
    }
    return static_cast<std::uint16_t>(rc);
}

// The answer of an AfterAddHook: true clears an error outside 100..163.
void after_add(const ZipDirectoryEntry& entry, std::string_view name) {
    auto& state = zip_state();
    if (state.AfterAddHook == nullptr) return;
    if (state.AfterAddHook(entry.record, name, state.ZipError) &&
        !(state.ZipError >= 100 && state.ZipError <= 163)) {
        state.ZipError = kZipOk;
    }
}

// Reads the old archive's whole directory with comments, extra fields and
// the archive comment.
void read_whole_directory(ZipDirectory& directory) {
    auto& state = zip_state();
    FileSpecList all;
    InitFileSpecList(all);
    const std::uint16_t saved = state.ZipOptions;
    state.ZipOptions |= kZipReadComments | kZipKeepExtras;
    ReadZipDirectory(directory, all);
    state.ZipOptions = saved;
}

// The path freshen opens for an entry: made safe as extraction makes it.
std::string freshen_path(std::string_view entry_name) {
    auto& state = zip_state();
    const std::uint16_t saved = state.ZipOptions;
    state.ZipOptions |= kZipKeepDirectories;
    std::string path = detail::MakeTargetPath(entry_name);
    state.ZipOptions = saved;
    return path;
}

// `CopyOrFreshenEntries`.
// What an update freshens: nothing when it adds; when it freshens, the
// entries `only` matches, or every entry when `only` is null.
struct Freshening {
    bool on = false;
    const FileSpecList* only = nullptr;
};

void CopyOrFreshenEntries(ZipDirectory& directory, const Freshening& freshen) {
    auto& state = zip_state();
    read_whole_directory(directory);
    if (state.ZipError != kZipOk) return;

    for (ZipDirectoryEntry& entry : directory.entries) {
        // The file freshen reads, and names to the hooks, is the entry's
        // name made safe; the entry keeps its name as stored.
        std::string name = detail::ToDiskSeparators(entry.name);
        bool opened = false;
        if (freshen.on && (freshen.only == nullptr || MatchFileSpecs(entry.name, *freshen.only))) {
            name = freshen_path(entry.name);
            // A file that turned into a link, pipe or device is refused as
            // adding refuses it, rather than read through.
            const platform::EntryKind kind =
                name.empty() ? platform::EntryKind::missing : platform::entry_kind(name);
            if (kind == platform::EntryKind::symbolic_link ||
                kind == platform::EntryKind::special) {
                state.ZipError = kZipNotPlainFile;
                state.ErrorName = name;
                return;
            }
            std::int16_t rc = platform::kDosFileNotFound;
            if (!name.empty() && name.back() != '\\') {
                rc = platform::open_file(name, platform::OpenMode::read, state.SourceFile);
            }
            if (rc != platform::kDosOk && rc != platform::kDosFileNotFound &&
                rc != platform::kDosPathNotFound && rc != platform::kDosAccessDenied &&
                rc != platform::kDosInvalidDrive) {
                state.ZipError = static_cast<std::uint16_t>(rc);
                state.ErrorName = name;
                return;
            }
            opened = rc == platform::kDosOk;
            ChooseMethod();
        }
        if (!opened || (state.ShouldUpdateHook != nullptr &&
                        !state.ShouldUpdateHook(name, name, entry.record))) {
            (void)state.SourceFile.close();  // a source file, only read
            detail::CopyEntryUnchanged(entry);
        } else {
            // Recompressed: the old header keeps what describes the entry
            // rather than its data.
            const ZipCentralRecord old = entry.record;
            detail::AddOneFile(entry);
            entry.record.version_made_by = old.version_made_by;
            entry.record.disk_number = old.disk_number;
            entry.record.internal_attributes = old.internal_attributes;
            entry.record.external_attributes = old.external_attributes;
            entry.record.comment_length = old.comment_length;
            after_add(entry, name);
            (void)state.SourceFile.close();  // a source file, only read
        }
        if (state.ZipError != kZipOk) return;
    }
}

// Whether the files found would take the directory past the most entries an
// archive holds. Without a hook that may turn a file away, every file found
// under a name the directory lacks (the archive itself left out) either
// becomes an entry or fails the add, save the own_files names that may turn
// out to be the archive's own files under other names: when they are too
// many even so, the add can only fail, and it fails before the first file is
// read rather than after thousands were compressed for nothing.
bool too_many_entries(const NamePool& expansion, const ZipDirectory& directory, const NameSet& held,
                      const std::string& archive, const std::string& temporary,
                      std::size_t own_files) {
    const std::size_t most = detail::kMostEntries + own_files;
    if (directory.entries.size() + expansion.size() <= most) return false;
    NameSet added;
    for (std::size_t i = 0; i < expansion.size(); ++i) {
        const std::string file_name(expansion[i]);
        if (IsArchiveItself(file_name, archive, temporary)) continue;
        const std::string key = name_key(file_name);
        if (!held.contains(held_key(file_name))) added.insert(key);
        if (directory.entries.size() + added.size() > most) return true;
    }
    return false;
}

// `AddNewFiles`; temporary_name is the new archive's name (empty when none).
void AddNewFiles(const FileSpecList& specs, ZipDirectory& directory,
                 const std::string& temporary_name) {
    auto& state = zip_state();
    // The files found, as names in one pool: a file spec of its own for each
    // (five strings) would cost several times the memory of the whole
    // directory being built.
    NamePool expansion;
    std::vector<bool> listed_regular;
    detail::ExpandFileNames(specs, expansion, &listed_regular);
    if (state.ZipError != kZipOk) return;

    const std::string archive = platform::full_dos_path(state.ArchiveName);
    const std::string temporary =
        temporary_name.empty() ? std::string() : platform::full_dos_path(temporary_name);
    try {
        directory.entries.reserve(directory.entries.size() + expansion.size());
    } catch (const std::bad_alloc&) {
        state.ZipError = kZipNoMemory;
        return;
    }
    // The keys of the entries the archive had, and of every file found on
    // disk (the twin check).
    NameSet held;
    for (const ZipDirectoryEntry& entry : directory.entries) held.insert(held_key(entry.name));
    NameSet names_on_disk;
    OwnFiles own;
    own.take();
    // The archive's own files may also be found under other names, which
    // are passed over once open: each may take one name from the count.
    if (state.ShouldUpdateHook == nullptr &&
        too_many_entries(expansion, directory, held, archive, temporary, own.files.size())) {
        state.ZipError = kZipTooLarge;
        return;
    }

    // Workers compress the files ahead of this loop (compress_ahead.h): the
    // files that are neither the archive nor held already, when they are
    // compressed at all.
    const std::uint16_t method = method_for(state.CompressionMode, state.MethodInUse);
    const unsigned threads = detail::compress_threads();
    std::unique_ptr<detail::CompressAhead> ahead;
    if (method != 0 && threads > 1 && expansion.size() > 1) {
        try {
            std::vector<std::string> names;
            names.reserve(expansion.size());
            for (std::size_t i = 0; i < expansion.size(); ++i) {
                std::string file_name(expansion[i]);
                if (IsArchiveItself(file_name, archive, temporary) ||
                    held.contains(held_key(file_name))) {
                    file_name.clear();
                }
                names.push_back(std::move(file_name));
            }
            const detail::AheadSettings settings{
                method, state.DeflateLevel,
                detail::ImplodeParams{state.ImplodeMatchLength, state.ImplodeRepetitions},
                state.CrcRoutine};
            ahead = std::make_unique<detail::CompressAhead>(std::move(names), listed_regular,
                                                            settings, threads);
        } catch (const std::bad_alloc&) {
            ahead.reset();  // the files are compressed here, one by one
        }
    }

    for (std::size_t index = 0; index < expansion.size(); ++index) {
        if (ahead != nullptr) ahead->open_ahead(index);
        const std::string file_name(expansion[index]);
        if (IsArchiveItself(file_name, archive, temporary)) continue;
        const std::string key = name_key(file_name);
        const std::string held_as = twin_key(key);
        const bool is_held = held.contains(held_as);
        std::unique_ptr<detail::PreparedEntry> prepared;
        if (ahead != nullptr && !is_held) prepared = ahead->take(index);
        // The SourceFile is then the handle the worker read.
        const bool handed = prepared != nullptr && prepared->file.is_open();
        state.ZipError =
            open_found_file(file_name, key, is_held, listed_regular[index], names_on_disk,
                            prepared != nullptr ? &prepared->file : nullptr);
        detail::SourceFileLook look;
        bool looked = false;
        if (state.ZipError == kZipOk && !is_held) {
            looked = detail::LookAtSourceFile(look, handed ? prepared.get() : nullptr) ==
                     platform::kDosOk;
        }
        if (looked && !look.facts.regular) {
            // Opened, but no regular file (the name changed since it was
            // listed): refused as its name would have been.
            (void)state.SourceFile.close();  // a source file, only read
            state.ZipError = kZipNotPlainFile;
        }
        if (state.ZipError != kZipOk) {
            state.ErrorName = file_name;
            return;
        }
        if (is_held) continue;
        // Looked at once; AddOneFile takes the same look.
        if (looked && IsArchiveItself(look.identity, own)) {
            (void)state.SourceFile.close();  // a source file, only read
            names_on_disk.erase(twin_key(key));
            continue;
        }
        ZipDirectoryEntry* entry = FindOrAppendEntry(directory, held, file_name, held_as);
        if (state.ZipError != kZipOk) return;
        if (entry == nullptr) continue;

        ChooseMethod();
        if (state.ShouldUpdateHook != nullptr &&
            !state.ShouldUpdateHook(file_name, "", entry->record)) {
            (void)state.SourceFile.close();  // a source file, only read
            RemoveDirectoryEntry(directory, entry);
            continue;
        }
        entry->name = detail::NormaliseStoredName(file_name);
        detail::AddOneFile(*entry, looked ? &look : nullptr, prepared.get());
        if (ahead != nullptr) ahead->recycle(std::move(prepared));
        entry->record.version_made_by = 20;
        entry->record.comment_length = 0;
        entry->record.disk_number = 0;
        entry->record.internal_attributes = state.TextFlag;
        (void)state.SourceFile.close();  // a source file, only read
        after_add(*entry, file_name);
        if (state.EntryCommentHook != nullptr) {
            std::vector<std::uint8_t> comment;
            if (state.EntryCommentHook(entry->record, entry->name, comment) && !comment.empty()) {
                entry->comment = std::move(comment);
            }
        }
        if (state.ZipError != kZipOk) return;
    }
}

// Adds the files specs name, or freshens (freshen), in one rewrite.
void UpdateZipArchive(const FileSpecList& specs, const Freshening& freshen) {
    auto& state = zip_state();
    state.ZipError = kZipOk;
    state.ErrorName.clear();
    state.ZipOptions |= kZipUpdateDisplay;
    state.ZipOptions &= static_cast<std::uint16_t>(~kZipDeleteDisplay);

    ZipDirectory directory;
    InitZipDirectory(directory);
    detail::Rewrite rewrite;
    detail::BackUpArchive(rewrite);
    if (state.ZipError == kZipOk) {
        if (state.NewArchive) {
            if (state.ArchiveCommentHook != nullptr)
                state.ArchiveCommentHook(state.ArchiveName, nullptr, 0);
            state.ArchiveComment.clear();
            state.EndRecord.comment_length = 0;
        } else {
            CopyOrFreshenEntries(directory, freshen);
        }
    }
    if (state.ZipError == kZipOk && !freshen.on) AddNewFiles(specs, directory, rewrite.temporary);
    if (state.ZipError == kZipOk) detail::WriteCentralDirectory(directory);
    FreeZipDirectory(directory);
    (void)state.SourceFile.close();  // a source file, only read
    if (state.ZipError != kZipOk) {
        detail::RestoreArchive(rewrite);
    } else {
        detail::CommitRewrite(rewrite);
    }
}

}  // namespace

void AddToZipArchive(const FileSpecList& specs) {
    UpdateZipArchive(specs, Freshening{});
}

void FreshenZipArchive() {
    FileSpecList none;
    InitFileSpecList(none);
    UpdateZipArchive(none, Freshening{true, nullptr});
}

void FreshenZipEntries(const FileSpecList& specs) {
    FileSpecList none;
    InitFileSpecList(none);
    UpdateZipArchive(none, Freshening{true, &specs});
}

void DeleteZipEntries(const FileSpecList& specs) {
    auto& state = zip_state();
    state.ZipError = kZipOk;
    state.ErrorName.clear();
    state.ZipOptions &= static_cast<std::uint16_t>(~kZipUpdateDisplay);
    state.ZipOptions |= kZipDeleteDisplay;

    ZipDirectory directory;
    InitZipDirectory(directory);
    detail::Rewrite rewrite;
    detail::BackUpArchive(rewrite);
    if (state.ZipError == kZipOk) read_whole_directory(directory);
    if (state.ZipError == kZipOk) {
        // The entries that stay move up over the ones left out, in one pass.
        std::vector<ZipDirectoryEntry>& entries = directory.entries;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size() && state.ZipError == kZipOk; ++i) {
            ZipDirectoryEntry& entry = entries[i];
            if (MatchFileSpecs(entry.name, specs)) {
                if (state.ZipActionHook != nullptr) state.ZipActionHook(1, entry.name);
                continue;
            }
            detail::CopyEntryUnchanged(entry);
            if (kept != i) entries[kept] = std::move(entry);
            ++kept;
        }
        if (state.ZipError == kZipOk) entries.resize(kept);
    }
    if (state.ZipError == kZipOk) detail::WriteCentralDirectory(directory);
    FreeZipDirectory(directory);
    if (state.ZipError != kZipOk) {
        detail::RestoreArchive(rewrite);
    } else {
        detail::CommitRewrite(rewrite);
    }
}

}  // namespace zip

// The launcher's side of packing with the internal ZIP engine: the program's
// tree is listed as file patterns, packed (or, in update mode, added
// to and freshened), and then its files are deleted; the update-mode lists
// are written from the archive and from the disk, and the entries of deleted
// files leave the archive.
//
// Nothing is deleted on the engine's word alone: the archive is read back
// and every file of the tree matched with an entry first (pack_check.cpp).
// A tree the archive cannot hold as it is (two names that differ only in
// case, a file the engine skipped or could not read) fails the pack with the
// names shown, and the tree stays unpacked; an archive this run created for
// it is removed again, since the tree still holds every file.
//
// The tree is listed in one walk for each step that needs it, never through
// a symbolic link to a directory: a link could lead out of the tree, and the
// deletion pass must never reach files outside it.
//
// An archive that already exists (update mode, or one the unpack kept) is
// rewritten once: when the tree holds no file the archive lacks, the add
// pass, which would only copy every entry, is left out and the freshen pass
// alone takes the changed files.

#include <memory>
#include <string>
#include <vector>

#include "error_path.h"
#include "exit_path.h"
#include "full_drive.h"
#include "key_values.h"
#include "pack_check.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/lifetime.h"
#include "platform/screen.h"
#include "platform/text_files.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"
#include "status_windows.h"
#include "update_mode.h"
#include "zip/entry_walk.h"
#include "zip/name_pool.h"
#include "zip/zip.h"
#include "zip_glue.h"

namespace runtime {

namespace {

// The file an engine error concerns and why, as lines to follow the error
// text; empty when the engine named no file.
std::string refused_file_text(std::uint16_t error) {
    const std::string name(zip::GetZipErrorName());
    if (name.empty()) return {};
    std::string why;
    switch (error) {
        case zip::kZipNotPlainFile:
            why = "a symbolic link, pipe or device, which the archive cannot hold";
            break;
        case zip::kZipNameClash:
            why = "its name differs from another file's only in case or by a trailing dot";
            break;
        case zip::kZipBadName:
            why = "its name holds a character DOS forbids";
            break;
        default:
            why = "it could not be packed";
            break;
    }
    return "\r\r" + name + ": " + why + ".\r\rThe program's files were left unpacked.";
}

[[noreturn]] void fail_pack(const std::string& text) {
    if (text.find('\r') == std::string::npos) {
        show_message_box(" Error! ", text);
    } else {
        ShowBannerWindow();
        show_text_box(" Error! ", text);
        ResetScreen();
    }
    DeleteCompressionSignal();
    run_state().exit_code = 2;
    CleanupAndExit(kExitNormal);
}

[[noreturn]] void fail_pack_with_code(const std::string& text, std::uint16_t code) {
    fail_pack(text + std::to_string(code) + full_drive_text(code));
}

// The tree below root as the pack lists it; a tree with a folder that
// cannot be read is not packed at all (part of it would pass for the whole,
// and update mode would count the rest as deleted): the pack fails, naming
// the folder, and the tree stays.
platform::FileTree& listed_pack_tree(CycleState& cycle, const std::string& root) {
    platform::FileTree& tree = pack_tree(cycle, root);
    if (tree.folders().empty()) {
        fail_pack("\r\r" + unreadable_folder_of(tree, root) +
                  ": this folder could not be read.\r\rThe program's files were left unpacked.");
    }
    return tree;
}

std::string folder_path(const std::string& root, const std::string& relative_folder) {
    return relative_folder.empty() ? root : root + "\\" + relative_folder;
}

bool is_archive_file(const platform::FileTree& tree, std::size_t file, const std::string& root,
                     const std::string& archive) {
    const platform::FileTree::File& f = tree.files()[file];
    return is_the_archive(folder_path(root, tree.folders()[f.folder]), f.name, archive);
}

// The program directory's add patterns, made from a listing of the
// tree: a pattern for every folder that holds a file ("*.*" for the
// root itself, else the folder's path followed by "\*.*"), and every file
// counted.
void AddProgramDirectorySpecs(const platform::FileTree& tree, zip::FileSpecList& specs) {
    std::vector<bool> has_file(tree.folders().size(), false);
    for (const platform::FileTree::File& file : tree.files()) {
        has_file[file.folder] = true;
        ++progress_counters().entry_count;
    }
    for (std::size_t i = 0; i < has_file.size(); ++i) {
        if (!has_file[i]) continue;
        const std::string& folder = tree.folders()[i];
        const std::string spec = folder.empty() ? "*.*" : folder + "\\*.*";
        if (!zip::AddFileSpec(spec, specs)) fail_pack("Insufficient Memory!");
    }
}

// `ReportAddedFile`: the after-add hook of a new archive. The engine looked
// at the file before it read it: while the file is still as it was then, it
// holds the bytes whose CRC-32 the entry carries, and the check before the
// tree is deleted need not read it again.
// The engine's hooks take no context: they work on the run's cycle.
bool ReportAddedFile(const zip::ZipCentralRecord& entry, std::string_view name,
                     std::uint16_t error) {
    platform::FileIdentity identity;
    if (error == 0 && zip::LastAddedFileIdentity(identity)) {
        note_file_read(run_state().cycle, std::string(name), identity, entry.crc32);
    }
    const bool answer = zip::ShowAddResult(entry, name, error);
    ++progress_counters().files_done;
    ShowPercentComplete(kPercentCompression);
    return answer;
}

// The should-update hook. The engine's own decision recompresses a file
// only when its time is later than its entry's; DOS times step by two
// seconds, so a file the program rewrote within the same two seconds would
// keep its old entry, and its tree copy would then be deleted. A file whose
// time equals its entry's is therefore compared by size and CRC-32 too, and
// one whose time is earlier (an older version put back) is taken as well.
// What that comparison read is kept for the check before the tree is
// deleted, which then need not read the file again; a file taken on its
// time or size alone is read by the check.
bool decide_update(std::string_view file_name, std::string_view entry_name,
                   const zip::ZipCentralRecord& entry) {
    CycleState& cycle = run_state().cycle;
    const std::string name(file_name);
    if (zip::DecideAddOrUpdate(file_name, entry_name, entry)) {
        forget_file_read(cycle, name);
        return true;
    }
    if (file_name != entry_name) return false;
    // The engine wrote nothing for the file it turned down: a file taken
    // here gets the line the engine would have begun.
    const auto taken = [&](bool take) {
        if (take) zip::ShowAddOrUpdate(file_name, true);
        return take;
    };
    platform::DosFile file;
    if (platform::open_file(name, platform::OpenMode::read, file) != platform::kDosOk) return false;
    platform::FileIdentity identity;
    if (file.identity(identity) != platform::kDosOk) return false;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    platform::dos_date_time_from_unix(
        identity.modified_ns / 1000000000 - (identity.modified_ns % 1000000000 < 0 ? 1 : 0), date,
        time);
    if (date != entry.date || time != entry.time || identity.size != entry.uncompressed_size) {
        forget_file_read(cycle, name);
        return taken(true);
    }
    std::uint32_t crc = 0;
    if (known_contents(cycle, name, identity, crc)) return taken(crc != entry.crc32);
    if (!crc_of_open_file(file, identity.size, crc)) return false;
    note_file_read(cycle, name, identity, crc);
    return taken(crc != entry.crc32);
}

[[noreturn]] void fail_check(const CycleState& cycle, const std::string& archive,
                             const PackCheck& check) {
    std::string text = "The program's files were left unpacked, since " + archive +
                       " does not hold them all as they are:\r";
    for (const std::string& problem : check.problems) text += "\r" + problem;
    ShowBannerWindow();
    show_text_box(" Error! ", text);
    ResetScreen();
    // An archive made by this run holds nothing the tree lacks.
    if (cycle.created_archive) shared::DeleteFileIfPresent(archive);
    DeleteCompressionSignal();
    run_state().exit_code = 2;
    CleanupAndExit(kExitNormal);
}

void freshen_kept_archive(const std::string& archive) {
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        fail_pack_with_code("Error opening ZIP File.  Error Number = ", zip::GetZipError());
    }
    zip::FreshenZipArchive();
    const std::uint16_t error = zip::GetZipError();
    zip::CloseZipArchive();
    if (error != 0) fail_pack_with_code("Error updating ZIP file.  Error Number = ", error % 10000);
}

// True when the tree holds a file other than the archive.
bool tree_has_file(const platform::FileTree& tree, const std::string& root,
                   const std::string& archive) {
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        if (!is_archive_file(tree, i, root, archive)) return true;
    }
    return false;
}

// The most entries an archive holds.
constexpr std::size_t kMostArchiveEntries = 65535;

// True when the tree holds more plain files (the archive left out) than an
// archive can hold: the add could only fail on them, after compressing as
// many as fit.
bool too_many_files(const platform::FileTree& tree, const std::string& root,
                    const std::string& archive) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        if (tree.files()[i].regular && !is_archive_file(tree, i, root, archive)) ++count;
    }
    return count > kMostArchiveEntries;
}

// True when the open archive already holds every file of the tree under its
// name (the archive itself left out), each a plain file, no two of them with
// names that differ only in case: an add pass would then add nothing and
// only copy the archive as it is. Anything else (a new file, a link, a name
// clash) is left to the add pass, which takes or refuses it.
bool holds_every_file(const CycleState& cycle, const platform::FileTree& tree,
                      const std::string& root, const std::string& archive) {
    zip::NameSet entries;
    if (cycle.listed_archive == archive && cycle.listed_names != nullptr) {
        const zip::NamePool& names = *cycle.listed_names;
        for (std::size_t i = 0; i < names.size(); ++i) {
            entries.insert(upper(stored_form(std::string(names[i]))));
        }
    } else {
        zip::FileSpecList all;
        zip::InitFileSpecList(all);
        zip::detail::VisitZipDirectory(all,
                                       [&](const zip::ZipCentralRecord&, std::string_view name) {
                                           entries.insert(upper(stored_form(std::string(name))));
                                           return true;
                                       });
        if (zip::GetZipError() != 0) return false;
    }
    zip::NameSet seen;
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        if (is_archive_file(tree, i, root, archive)) continue;
        if (!tree.files()[i].regular) return false;
        const std::string key = upper(stored_form(tree.relative_path(i)));
        if (!seen.insert(key) || !entries.contains(key)) return false;
    }
    return true;
}

// True for a sound archive whose directory holds no entry; false for one
// with entries, and for a file that cannot be read as an archive (that may
// be anything, and stays).
bool archive_holds_no_entry(const std::string& archive) {
    if (!file_exists(archive)) return false;
    zip::FileSpecList all;
    zip::InitFileSpecList(all);
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) return false;
    // The first entry settles it.
    zip::detail::VisitZipDirectory(
        all, [](const zip::ZipCentralRecord&, std::string_view) { return false; });
    const bool empty = zip::GetZipError() == zip::kZipEmptyDirectory;
    zip::CloseZipArchive();
    return empty;
}

// Freshening names up to this many files; beyond, every entry is compared
// (the named freshen matches each entry with every name).
constexpr std::size_t kMostNamedFreshens = 64;

// The files of the tree below the current directory (the archive left out)
// that may differ from what the launcher knows them to hold, as names for
// the engine; returns how many there are.
std::size_t files_maybe_changed(CycleState& cycle, const std::string& archive,
                                zip::FileSpecList& names) {
    const std::string root = current_dos_directory();
    platform::FileTree& tree = listed_pack_tree(cycle, root);
    std::size_t count = 0;
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        if (is_archive_file(tree, i, root, archive)) continue;
        const std::string relative = tree.relative_path(i);
        platform::FileIdentity now;
        std::uint32_t crc = 0;
        if (tree.identity(i, now) == platform::kDosOk &&
            known_contents(cycle, relative, now, crc)) {
            continue;
        }
        ++count;
        if (count <= kMostNamedFreshens && !zip::AddPlainFileSpec(stored_form(relative), names)) {
            count = kMostNamedFreshens + 1;  // compare every entry instead
        }
    }
    return count;
}

// Creates an empty archive under a free random name in the archive's own
// directory and returns that name; the engine's error tells whether it worked.
std::string create_new_archive_beside(const std::string& archive) {
    const std::size_t slash = archive.find_last_of("\\:");
    return zip::CreateZipWorkArchive(slash == std::string::npos ? ""
                                                                : archive.substr(0, slash + 1));
}

}  // namespace

void show_archive_search(std::string_view archive_name, const std::uint8_t* comment,
                         std::uint16_t comment_length) {
    const std::string& shown = run_state().cycle.shown_archive;
    zip::ShowArchiveSearch(shown.empty() ? archive_name : shown, comment, comment_length);
}

std::string current_dos_directory() {
    std::string dir = platform::current_directory();
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir;
}

void CompressWithInternalZip(CycleState& cycle, const std::string& archive) {
    RunState& s = run_state();
    ProgressCounters& counters = progress_counters();
    zip::FileSpecList specs;
    zip::InitFileSpecList(specs);
    counters.entry_count = 0;
    const std::string root = current_dos_directory();
    platform::FileTree& tree = listed_pack_tree(cycle, root);
    AddProgramDirectorySpecs(tree, specs);
    if (!tree_has_file(tree, root, archive)) {
        // A tree without a file (the program removed its own) has nothing to
        // pack. No archive is made for it, and one that update mode has left
        // without an entry goes: every later unpack would refuse an archive
        // without entries, and it holds nothing.
        if (archive_holds_no_entry(archive)) shared::DeleteFileIfPresent(archive);
        if (!file_exists(archive)) return;
    }

    // Refused at once, with the add's own error, before an archive is made
    // or a file compressed.
    if (too_many_files(tree, root, archive)) {
        fail_pack("Error compressing ZIP file.  Error Number = " +
                  std::to_string(zip::kZipTooLarge % 10000));
    }

    cycle.created_archive = false;
    zip::OpenZipArchive(archive);
    const bool is_new = zip::GetZipError() != 0;
    // A new archive is built under a name of its own beside the archive's and
    // takes the archive's name only once it is whole, so a run killed while it
    // packs leaves no fragment under that name for every later run to trip on.
    std::string target = archive;
    bool add = true;
    if (is_new) {
        target = create_new_archive_beside(archive);
        cycle.created_archive = zip::GetZipError() == 0;
        cycle.shown_archive = archive;
        if (zip::GetZipError() != 0) {
            fail_pack_with_code("Error creating ZIP file.  Error Number = ", zip::GetZipError());
        }
    } else {
        // Read quietly: the engine names the archive once, as it rewrites it.
        zip::SetArchiveCommentHook(nullptr);
        add = !holds_every_file(cycle, tree, root, archive);
    }
    zip::SetZipActionHook(zip::ShowZipAction);
    zip::SetZipProgressHook(zip::ShowZipPercent);
    zip::SetArchiveCommentHook(show_archive_search);
    zip::SetZipCompressionMode(s.info.IntZipCompressionMode);
    zip::SetImplodeParameters(static_cast<std::int16_t>(s.info.IntZipMatchLength),
                              static_cast<std::int16_t>(s.info.IntZipRepetitions));
    zip::SetDeflateLevel(s.info.IntZipDeflateLevel);
    zip::SetShouldUpdateHook(decide_update);
    if (is_new) {
        OpenProgressWindow("Compressing program using Internal ZIP.  Please wait!", true);
        zip::SetAfterAddHook(ReportAddedFile);
        zip::NoteSourceIdentities(true);
    } else {
        OpenProgressWindow("Compressing program using Internal ZIP.  Please wait!", false);
        zip::SetAfterAddHook(zip::ShowAddResult);
    }
    counters.files_done = 0;
    // A tree without a file gives the engine nothing to match: there is
    // nothing to pack, which is no failure.
    std::uint16_t error = 0;
    if (add && !specs.specs.empty()) {
        zip::AddToZipArchive(specs);
        error = zip::GetZipError();
    }
    zip::FreeFileSpecList(specs);
    zip::CloseZipArchive();
    cycle.shown_archive.clear();
    if (error != 0) {
        const std::string named = refused_file_text(error);
        if (cycle.created_archive) shared::DeleteFileIfPresent(target);
        fail_pack("Error compressing ZIP file.  Error Number = " + std::to_string(error % 10000) +
                  named + full_drive_text(error));
    }
    if (is_new) {
        // Never replaces a file that took the archive's name meanwhile.
        const std::int16_t moved = platform::rename_file(target, archive);
        if (moved != platform::kDosOk) {
            shared::DeleteFileIfPresent(target);
            cycle.created_archive = false;
            fail_pack_with_code("Error creating ZIP file.  Error Number = ",
                                static_cast<std::uint16_t>(moved));
        }
        // The name reaches the disk before the first file of the tree is
        // deleted; a name that cannot be forced keeps the tree.
        const std::int16_t named = platform::sync_folder_of(archive);
        if (named != platform::kDosOk) {
            fail_pack_with_code("Error creating ZIP file.  Error Number = ",
                                static_cast<std::uint16_t>(named));
        }
    }
    if (s.info.UpdateOption) return;
    // An archive the unpack kept (an entry the user chose not to extract, a
    // selective or floppy program) already holds the files the program did
    // not add: adding skips those, so the changed ones are freshened too
    // before the tree goes.
    if (!is_new) freshen_kept_archive(archive);
    DeleteCompressedFiles(cycle, archive);
}

void UpdateWithInternalZip(CycleState& cycle, const std::string& archive) {
    if (!file_exists(archive)) return;  // an empty tree, which left no archive
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        show_message_box(" Error! ", "Error opening ZIP File.  Error Number = " +
                                         std::to_string(zip::GetZipError()));
        AbortRun(23, 0, kCleanupNone, kExitNormal);
    }
    OpenProgressWindow("Updating archive using Internal ZIP.  Please wait!", false);
    // Files still as the unpack wrote them hold their entries' data: only
    // the others are compared, and none at all leaves the archive as it is.
    // An archive this run has just built from the tree holds every file as
    // it was read a moment ago (and the check knows each file read so).
    zip::FileSpecList changed;
    zip::InitFileSpecList(changed);
    const std::size_t count =
        cycle.created_archive ? 0 : files_maybe_changed(cycle, archive, changed);
    std::uint16_t error = 0;
    if (count > kMostNamedFreshens) {
        zip::FreshenZipArchive();
        error = zip::GetZipError();
    } else if (count > 0) {
        zip::FreshenZipEntries(changed);
        error = zip::GetZipError();
    }
    zip::FreeFileSpecList(changed);
    zip::CloseZipArchive();
    if (error != 0) {
        // The archive keeps what it held; the tree stays as it is.
        fail_pack_with_code("Error updating ZIP file.  Error Number = ", error % 10000);
    }
    DeleteCompressedFiles(cycle, archive);
}

void DeleteCompressedFiles(CycleState& cycle, const std::string& archive) {
    ProgressCounters& counters = progress_counters();
    const std::string root = platform::current_directory();
    if (root.size() <= 3) {
        show_message_box(" Error! ", "Attempt made to delete all files.  Request ignored.");
        shared::StopProgram(1);
    }
    PackCheck check;
    // The engine's lines say nothing of the archive while it is read back.
    zip::SetArchiveCommentHook(nullptr);
    check_archive_holds_tree(cycle, archive, root, check);
    zip::SetArchiveCommentHook(show_archive_search);
    cycle.known_files.clear();
    if (!check.problems.empty()) fail_check(cycle, archive, check);
    counters.files_to_move = static_cast<std::int32_t>(files_in_check(check));
    counters.files_done = 0;
    OpenProgressWindow("Moving files.  Please wait.", true);
    delete_held_files(root, check);
}

void WriteOldFileList(CycleState& cycle) {
    const RunState& s = run_state();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    // The unpack of this run read the archive's names; read again only when
    // the archive changed since.
    if (std::shared_ptr<const zip::NamePool> read = names_read_at_unpack(cycle, archive)) {
        write_list_file(s.paths.SignalBase + ".OFL", *read);
        cycle.listed_archive = archive;
        cycle.listed_names = std::move(read);
        return;
    }
    zip::FileSpecList all;
    zip::InitFileSpecList(all);
    zip::OpenZipArchive(archive);
    std::uint16_t error = zip::GetZipError();
    if (error != 0) {
        show_message_box(" Error! ",
                         "Error opening ZIP file.  Error Number = " + std::to_string(error));
        AbortRun(19, 0, kCleanupNone, kExitNormal);
    }
    OpenProgressWindow("Creating file lists.  Please wait!", false);
    auto names = std::make_shared<zip::NamePool>();
    zip::detail::VisitZipDirectory(all, [&](const zip::ZipCentralRecord&, std::string_view name) {
        names->add(name);
        return true;
    });
    error = zip::GetZipError();
    if (error != 0) {
        zip::CloseZipArchive();
        show_message_box(" Error! ",
                         "Error building file list.  Error Number = " + std::to_string(error));
        AbortRun(19, 0, kCleanupNone, kExitNormal);
    }
    write_list_file(s.paths.SignalBase + ".OFL", *names);
    cycle.listed_archive = archive;
    cycle.listed_names = std::move(names);
    zip::CloseZipArchive();
    zip::FreeFileSpecList(all);
}

void WriteNewFileList(CycleState& cycle) {
    const RunState& s = run_state();
    const std::string root = current_dos_directory();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    platform::FileTree& tree = listed_pack_tree(cycle, root);
    zip::NamePool names;
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        if (is_archive_file(tree, i, root, archive)) continue;
        names.add(stored_form(tree.relative_path(i)));
    }
    write_list_file(s.paths.SignalBase + ".NFL", names);
}

void DeleteListedFromZip(CycleState& cycle, const std::string& archive) {
    const RunState& s = run_state();
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        show_message_box(" Error! ", "Error opening ZIP File.  Error Number = " +
                                         std::to_string(zip::GetZipError()));
        AbortRun(23, 0, kCleanupNone, kExitNormal);
    }
    zip::FileSpecList listed;
    zip::InitFileSpecList(listed);
    std::vector<std::string> lines;
    const std::int16_t error =
        platform::read_text_lines(s.paths.SignalBase + ".DFL", lines, kLongestName);
    if (error != platform::kDosOk) platform::run_time_error(error);
    for (const std::string& line : lines) {
        // Exactly the listed name: no pattern is made of it.
        if (!zip::AddPlainFileSpec(line, listed)) {
            show_message_box(" Error! ", "Insufficient Memory!");
            AbortRun(0, 0, kCleanupNone, kExitNormal);
        }
    }
    if (!lines.empty()) {
        OpenProgressWindow("Updating archive using Internal ZIP.  Please wait!", false);
        zip::DeleteZipEntries(listed);
        cycle.listed_archive.clear();
        cycle.listed_names.reset();
        forget_names_read(cycle);
    }
    zip::FreeFileSpecList(listed);
    zip::CloseZipArchive();
}

}  // namespace runtime

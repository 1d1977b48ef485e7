// The launcher's side of packing with the internal ZIP engine: the program's
// tree is listed as file specifications, packed (or, in update mode, added
// to and freshened), and then its files are deleted; the update-mode lists
// are written from the archive and from the disk, and the entries of deleted
// files leave the archive.
//
// Nothing is deleted on the engine's word alone. Once the engine reports
// success the archive is closed and read back: every entry is decoded and
// its size and CRC-32 checked, and every file of the tree must have an
// entry of its name, size and CRC-32. Only then does the deletion pass run, and it
// deletes only the files so found. A tree the archive cannot hold as it is
// (two names that differ only in case, a file the engine skipped or could
// not read) fails the pack with the names shown, and the tree stays
// unpacked; an archive this run created for it is removed again, since the
// tree still holds every file.
//
// The tree is walked without following symbolic links to directories: a
// link could lead out of the tree, and the deletion pass must never reach
// files outside it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "directories.h"
#include "error_path.h"
#include "exit_path.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"
#include "status_windows.h"
#include "text_rules.h"
#include "update_mode.h"
#include "zip/zip.h"
#include "zip_glue.h"

namespace runtime {

namespace {

constexpr std::uint8_t kEveryFile = platform::kAttrReadOnly | platform::kAttrHidden |
                                    platform::kAttrSystem | platform::kAttrArchive;
constexpr std::uint8_t kEveryEntry = kEveryFile | platform::kAttrDirectory;

zip::FileSpecList g_specs;
zip::ZipDirectory g_directory;
// True while the archive being packed was created by this run.
bool g_created_archive = false;
// The archive's own name while a new one is built under a temporary name;
// empty otherwise.
std::string g_shown_archive;
// True while the archive is read back to check it: the engine's lines then
// say nothing of it.
bool g_checking = false;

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
            why = "its name differs from another file's only in case";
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
    fail_pack(text + std::to_string(code));
}

bool is_dot_entry(const std::string& name) {
    return name == "." || name == "..";
}

// Visits the files of the tree below dir (directories first searched, then
// recursed into, as DOS lists them), never through a symbolic link.
template <typename Visit>
void walk_tree(const std::string& dir, Visit&& visit) {
    std::vector<std::string> subdirectories;
    platform::DirectorySearch search;
    platform::SearchRecord found;
    std::int16_t error = search.find_first(dir + "\\*.*", kEveryEntry, found);
    while (error == platform::kDosOk) {
        if (found.attr & platform::kAttrDirectory) {
            if (!is_dot_entry(found.name) && !platform::is_symbolic_link(dir + "\\" + found.name)) {
                subdirectories.push_back(found.name);
            }
        } else if (!(found.attr & platform::kAttrVolume)) {
            visit(dir, found);
        }
        error = search.find_next(found);
    }
    for (const std::string& name : subdirectories) walk_tree(dir + "\\" + name, visit);
}

// The path of a file of the tree relative to its root, "/" between the
// directories, as the engine stores it.
std::string stored_form(const std::string& root, const std::string& dir, const std::string& name) {
    std::string path = dir + "\\" + name;
    const std::string prefix = root + "\\";
    if (path.compare(0, prefix.size(), prefix) == 0) path.erase(0, prefix.size());
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// True for the archive itself. Only a file of the archive's own name is
// resolved in full: resolving every file would read its directory again.
bool same_file(const std::string& dir, const std::string& name, const std::string& archive) {
    const std::size_t cut = archive.find_last_of("\\:");
    const std::string archive_name = cut == std::string::npos ? archive : archive.substr(cut + 1);
    if (upper(name) != upper(archive_name)) return false;
    return upper(platform::full_dos_path(dir + "\\" + name)) ==
           upper(platform::full_dos_path(archive));
}

// `AddProgramDirectorySpecs`.
void AddProgramDirectorySpecs(const std::string& dir, const std::string& root) {
    const std::string rest = shared::RemoveSubstring(dir, root);
    const std::string spec = rest.empty() ? "*.*" : rest.substr(1) + "\\*.*";
    bool has_file = false;
    std::vector<std::string> subdirectories;
    platform::DirectorySearch search;
    platform::SearchRecord found;
    std::int16_t error = search.find_first(dir + "\\*.*", kEveryEntry, found);
    while (error == platform::kDosOk) {
        if (found.attr & platform::kAttrDirectory) {
            if (!is_dot_entry(found.name) && !platform::is_symbolic_link(dir + "\\" + found.name)) {
                subdirectories.push_back(found.name);
            }
        } else {
            has_file = true;
            ++progress_counters().entry_count;
        }
        error = search.find_next(found);
    }
    if (has_file && !zip::AddFileSpec(spec, g_specs)) fail_pack("Insufficient Memory!");
    for (const std::string& name : subdirectories) {
        AddProgramDirectorySpecs(dir + "\\" + name, root);
    }
}

// `ReportAddedFile`: the after-add hook of a new archive.
bool ReportAddedFile(const zip::ZipCentralRecord& entry, std::string_view name,
                     std::uint16_t error) {
    const bool answer = zip::ShowAddResult(entry, name, error);
    ++progress_counters().files_done;
    ShowPercentComplete(kPercentCompression);
    return answer;
}

// The CRC-32 of a file's bytes; false when it cannot be read.
bool file_crc32(const std::string& name, std::uint32_t& crc) {
    platform::DosFile file;
    if (platform::open_file(name, platform::OpenMode::read, file) != platform::kDosOk) {
        return false;
    }
    std::uint32_t running = 0xFFFFFFFFu;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer.data(), buffer.size(), got) != platform::kDosOk) return false;
        if (got == 0) break;
        running = AddBytesToCrc32(buffer.data(), got, running);
    }
    crc = ComplementCrc32(running);
    return true;
}

// The should-update hook. The engine's own decision recompresses a file
// only when its time is later than its entry's; DOS times step by two
// seconds, so a file the program rewrote within the same two seconds would
// keep its old entry, and its tree copy would then be deleted. A file whose
// time equals its entry's is therefore compared by size and CRC-32 too, and
// one whose time is earlier (an older version put back) is taken as well.
bool decide_update(std::string_view file_name, std::string_view entry_name,
                   const zip::ZipCentralRecord& entry) {
    if (zip::DecideAddOrUpdate(file_name, entry_name, entry)) return true;
    if (file_name != entry_name) return false;
    const std::string name(file_name);
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    if (platform::get_file_date_time(name, date, time) != platform::kDosOk) return false;
    if (date != entry.date || time != entry.time) return true;
    platform::DosFile file;
    if (platform::open_file(name, platform::OpenMode::read, file) != platform::kDosOk) return false;
    if (file.size() != static_cast<std::int64_t>(entry.uncompressed_size)) return true;
    file.close();
    std::uint32_t crc = 0;
    return file_crc32(name, crc) && crc != entry.crc32;
}

// What reading the archive back found: the tree's files it holds whole, and
// what keeps the tree from being deleted.
struct PackCheck {
    std::set<std::string> held;  // upper-cased stored names of files safe to delete
    std::vector<std::string> problems;
};

PackCheck check_archive_holds_tree(const std::string& archive, const std::string& root) {
    PackCheck check;
    zip::FileSpecList all;
    zip::InitFileSpecList(all);
    zip::ZipDirectory directory;
    g_checking = true;
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() == 0) zip::ReadZipDirectory(directory, all);
    g_checking = false;
    const std::uint16_t open_error = zip::GetZipError();
    // Entries whose data decodes to its size and CRC-32, by upper-cased name.
    struct Held {
        std::uint32_t size;
        std::uint32_t crc;
    };
    std::map<std::string, Held> sound;
    if (open_error != 0 && open_error != zip::kZipEmptyDirectory) {
        check.problems.push_back(archive + " cannot be read back (error " +
                                 std::to_string(open_error) + ")");
    } else {
        for (const zip::ZipDirectoryEntry& entry : directory.entries) {
            const std::uint16_t error = zip::TestZipEntry(entry.record);
            if (error != 0) {
                check.problems.push_back(entry.name + ": damaged in the archive (error " +
                                         std::to_string(error) + ")");
            } else {
                sound[upper(entry.name)] = {entry.record.uncompressed_size, entry.record.crc32};
            }
        }
    }
    zip::FreeZipDirectory(directory);
    zip::CloseZipArchive();
    if (!check.problems.empty()) return check;

    std::set<std::string> seen;
    walk_tree(root, [&](const std::string& dir, const platform::SearchRecord& file) {
        if (same_file(dir, file.name, archive)) return;
        const std::string name = stored_form(root, dir, file.name);
        const std::string key = upper(name);
        if (!seen.insert(key).second) {
            check.problems.push_back(name + ": another file's name differs from it only in case");
            check.held.erase(key);
            return;
        }
        const auto entry = sound.find(key);
        if (entry == sound.end()) {
            check.problems.push_back(name + ": not stored in the archive");
        } else if (entry->second.size != file.size) {
            check.problems.push_back(name + ": stored with another size");
        } else {
            std::uint32_t crc = 0;
            if (!file_crc32(dir + "\\" + file.name, crc) || crc != entry->second.crc) {
                check.problems.push_back(name + ": stored with other contents");
            } else {
                check.held.insert(key);
            }
        }
    });
    return check;
}

[[noreturn]] void fail_check(const std::string& archive, const PackCheck& check) {
    std::string text = "The program's files were left unpacked, since " + archive +
                       " does not hold them all as they are:\r";
    for (const std::string& problem : check.problems) text += "\r" + problem;
    ShowBannerWindow();
    show_text_box(" Error! ", text);
    ResetScreen();
    // An archive made by this run holds nothing the tree lacks.
    if (g_created_archive) shared::DeleteFileIfPresent(archive);
    DeleteCompressionSignal();
    run_state().exit_code = 2;
    CleanupAndExit(kExitNormal);
}

// `DeleteTreeFiles` in its two modes: count, or delete what the check found.
void count_tree_files(const std::string& dir) {
    walk_tree(dir, [](const std::string&, const platform::SearchRecord&) {
        ++progress_counters().files_to_move;
    });
}

void delete_tree_files(const std::string& root, const std::string& archive,
                       const std::set<std::string>& held) {
    walk_tree(root, [&](const std::string& dir, const platform::SearchRecord& file) {
        if (same_file(dir, file.name, archive)) return;
        if (held.count(upper(stored_form(root, dir, file.name))) == 0) return;
        const std::string path = dir + "\\" + file.name;
        platform::console::write("Moving : " + path + "\r\n");
        shared::DeleteFileIfPresent(path);
        ++progress_counters().files_done;
        ShowPercentComplete(kPercentDeletion);
    });
}

void write_list(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    platform::DosFile file;
    std::int16_t error = platform::create_file(name, file, 0);
    if (error == platform::kDosOk) error = file.write(text.data(), text.size());
    if (error == platform::kDosOk) error = file.close();
    if (error != platform::kDosOk) platform::run_time_error(error);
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
bool tree_has_file(const std::string& root, const std::string& archive) {
    bool found = false;
    walk_tree(root, [&](const std::string& dir, const platform::SearchRecord& file) {
        if (!same_file(dir, file.name, archive)) found = true;
    });
    return found;
}

// True for a sound archive whose directory holds no entry; false for one
// with entries, and for a file that cannot be read as an archive (that may
// be anything, and stays).
bool archive_holds_no_entry(const std::string& archive) {
    if (!file_exists(archive)) return false;
    zip::FileSpecList all;
    zip::InitFileSpecList(all);
    zip::ZipDirectory directory;
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) return false;
    zip::ReadZipDirectory(directory, all);
    const bool empty = zip::GetZipError() == zip::kZipEmptyDirectory;
    zip::FreeZipDirectory(directory);
    zip::CloseZipArchive();
    return empty;
}

// Creates an empty archive under a free random name in the archive's own
// directory and returns that name; the engine's error tells whether it worked.
std::string create_new_archive_beside(const std::string& archive) {
    const std::size_t slash = archive.find_last_of("\\:");
    const std::string directory = slash == std::string::npos ? "" : archive.substr(0, slash + 1);
    std::string name;
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = directory + MakeRandomName() + ".!!!";
        zip::CreateZipArchive(name);
        if (zip::GetZipError() != zip::kZipArchiveExists) break;
    }
    return name;
}

}  // namespace

void show_archive_search(std::string_view archive_name, const std::uint8_t* comment,
                         std::uint16_t comment_length) {
    if (g_checking) return;
    zip::ShowArchiveSearch(g_shown_archive.empty() ? archive_name : g_shown_archive, comment,
                           comment_length);
}

std::string current_dos_directory() {
    std::string dir = platform::current_directory();
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir;
}

void CompressWithInternalZip(const std::string& archive) {
    RunState& s = run_state();
    ProgressCounters& counters = progress_counters();
    zip::FreeFileSpecList(g_specs);
    counters.entry_count = 0;
    const std::string root = current_dos_directory();
    AddProgramDirectorySpecs(root, root);
    if (!tree_has_file(root, archive)) {
        // A tree without a file (the program removed its own) has nothing to
        // pack. No archive is made for it, and one that update mode has left
        // without an entry goes: every later unpack would refuse an archive
        // without entries, and it holds nothing.
        if (archive_holds_no_entry(archive)) shared::DeleteFileIfPresent(archive);
        if (!file_exists(archive)) return;
    }

    g_created_archive = false;
    zip::OpenZipArchive(archive);
    const bool is_new = zip::GetZipError() != 0;
    // A new archive is built under a name of its own beside the archive's and
    // takes the archive's name only once it is whole, so a run killed while it
    // packs leaves no fragment under that name for every later run to trip on.
    std::string target = archive;
    if (is_new) {
        target = create_new_archive_beside(archive);
        g_created_archive = zip::GetZipError() == 0;
        g_shown_archive = archive;
    }
    if (zip::GetZipError() != 0) {
        fail_pack_with_code("Error creating ZIP file.  Error Number = ", zip::GetZipError());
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
    } else {
        OpenProgressWindow("Compressing program using Internal ZIP.  Please wait!", false);
        zip::SetAfterAddHook(zip::ShowAddResult);
    }
    counters.files_done = 0;
    // A tree without a file gives the engine nothing to match: there is
    // nothing to pack, which is no failure.
    if (!g_specs.specs.empty()) zip::AddToZipArchive(g_specs);
    const std::uint16_t error = zip::GetZipError();
    zip::FreeFileSpecList(g_specs);
    zip::CloseZipArchive();
    g_shown_archive.clear();
    if (error != 0) {
        const std::string named = refused_file_text(error);
        if (g_created_archive) shared::DeleteFileIfPresent(target);
        fail_pack("Error compressing ZIP file.  Error Number = " + std::to_string(error % 10000) +
                  named);
    }
    if (is_new) {
        // Never replaces a file that took the archive's name meanwhile.
        const std::int16_t moved = platform::rename_file(target, archive);
        if (moved != platform::kDosOk) {
            shared::DeleteFileIfPresent(target);
            g_created_archive = false;
            fail_pack_with_code("Error creating ZIP file.  Error Number = ",
                                static_cast<std::uint16_t>(moved));
        }
    }
    if (s.info.UpdateOption) return;
    // An archive the unpack kept (an entry the user chose not to extract, a
    // selective or floppy program) already holds the files the program did
    // not add: adding skips those, so the changed ones are freshened too
    // before the tree goes.
    if (!is_new) freshen_kept_archive(archive);
    DeleteCompressedFiles(archive);
}

void UpdateWithInternalZip(const std::string& archive) {
    if (!file_exists(archive)) return;  // an empty tree, which left no archive
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        show_message_box(" Error! ", "Error opening ZIP File.  Error Number = " +
                                         std::to_string(zip::GetZipError()));
        AbortRun(23, 0, kCleanupNone, kExitNormal);
    }
    OpenProgressWindow("Updating archive using Internal ZIP.  Please wait!", false);
    zip::FreshenZipArchive();
    const std::uint16_t error = zip::GetZipError();
    zip::CloseZipArchive();
    if (error != 0) {
        // The archive keeps what it held; the tree stays as it is.
        fail_pack_with_code("Error updating ZIP file.  Error Number = ", error % 10000);
    }
    DeleteCompressedFiles(archive);
}

void DeleteCompressedFiles(const std::string& archive) {
    ProgressCounters& counters = progress_counters();
    const std::string root = platform::current_directory();
    if (root.size() <= 3) {
        show_message_box(" Error! ", "Attempt made to delete all files.  Request ignored.");
        shared::StopProgram(1);
    }
    const PackCheck check = check_archive_holds_tree(archive, root);
    if (!check.problems.empty()) fail_check(archive, check);
    counters.files_to_move = 0;
    count_tree_files(root);
    counters.files_done = 0;
    OpenProgressWindow("Moving files.  Please wait.", true);
    delete_tree_files(root, archive, check.held);
}

void WriteOldFileList() {
    const RunState& s = run_state();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    zip::FreeFileSpecList(g_specs);
    zip::FreeZipDirectory(g_directory);
    zip::OpenZipArchive(archive);
    std::uint16_t error = zip::GetZipError();
    if (error != 0) {
        show_message_box(" Error! ",
                         "Error opening ZIP file.  Error Number = " + std::to_string(error));
        AbortRun(19, 0, kCleanupNone, kExitNormal);
    }
    OpenProgressWindow("Creating file lists.  Please wait!", false);
    zip::ReadZipDirectory(g_directory, g_specs);
    error = zip::GetZipError();
    if (error != 0) {
        zip::CloseZipArchive();
        show_message_box(" Error! ",
                         "Error building file list.  Error Number = " + std::to_string(error));
        AbortRun(19, 0, kCleanupNone, kExitNormal);
    }
    std::vector<std::string> names;
    for (const zip::ZipDirectoryEntry& entry : g_directory.entries) names.push_back(entry.name);
    write_list(s.paths.SignalBase + ".OFL", names);
    zip::CloseZipArchive();
    zip::FreeZipDirectory(g_directory);
    zip::FreeFileSpecList(g_specs);
}

void WriteNewFileList() {
    const RunState& s = run_state();
    const std::string root = current_dos_directory();
    const std::string archive = s.paths.ArchivePath + ".ZIP";
    std::vector<std::string> names;
    walk_tree(root, [&](const std::string& dir, const platform::SearchRecord& file) {
        if (same_file(dir, file.name, archive)) return;
        names.push_back(stored_form(root, dir, file.name));
    });
    write_list(s.paths.SignalBase + ".NFL", names);
}

void DeleteListedFromZip(const std::string& archive) {
    const RunState& s = run_state();
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        show_message_box(" Error! ", "Error opening ZIP File.  Error Number = " +
                                         std::to_string(zip::GetZipError()));
        AbortRun(23, 0, kCleanupNone, kExitNormal);
    }
    zip::FreeFileSpecList(g_specs);
    std::vector<std::string> lines;
    const std::int16_t error =
        platform::read_text_lines(s.paths.SignalBase + ".DFL", lines, kLongestName);
    if (error != platform::kDosOk) platform::run_time_error(error);
    for (const std::string& line : lines) {
        // Exactly the listed name: no pattern is made of it.
        if (!zip::AddPlainFileSpec(line, g_specs)) {
            show_message_box(" Error! ", "Insufficient Memory!");
            AbortRun(0, 0, kCleanupNone, kExitNormal);
        }
    }
    if (!lines.empty()) {
        OpenProgressWindow("Updating archive using Internal ZIP.  Please wait!", false);
        zip::DeleteZipEntries(g_specs);
    }
    zip::FreeFileSpecList(g_specs);
    zip::CloseZipArchive();
}

}  // namespace runtime

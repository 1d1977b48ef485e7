// The launcher's side of unpacking with the internal ZIP engine: the size an
// archive's files need on disk, and the extraction itself under the
// launcher's hooks, which create each entry's directories, ask before an
// existing file is overwritten and advance the percent-complete window.
//
// The archive is deleted by the decompression phase only after an unpack in
// which every entry arrived. The after-extract hook therefore keeps the name
// of every entry the engine could not write (an unknown method, encryption,
// a CRC mismatch, a file that could not be created, a damaged header): the
// engine goes on with the other entries, and the run then stops, names them
// and leaves the archive as it was. An entry the user chose not to extract
// over an existing file is remembered too, so that the archive, which then
// holds the only copy of that entry, is kept.
//
// A file already on disk where an entry would go is never replaced on a
// default answer. The engine names a file only once it is whole and its
// CRC-32 matched, so a tree file was either written whole by an earlier
// unpack or changed since by a program; a run killed at any moment, or a
// tree left for other users, leaves nothing else. A file that is as the
// archive holds it (size and CRC-32) is taken as it is, without a question;
// one that differs is the newer copy and stays. Only where the program file
// is not yet in the tree (stray files beside a fresh archive) and somebody
// can answer is the user asked, with the answer that keeps the newer file
// as the default. So the next run after a kill goes on by itself, and a
// headless run never waits on a per-file question.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error_path.h"
#include "exit_path.h"
#include "key_values.h"
#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "pack_check.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_files.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/window_colors.h"
#include "shared/window_frames.h"
#include "signal_files.h"
#include "status_windows.h"
#include "zip/entry_walk.h"
#include "zip/name_pool.h"
#include "zip/zip.h"
#include "zip_glue.h"

namespace runtime {

namespace {

// The largest size the estimate reports, as the disk figures are clamped.
constexpr std::uint64_t kLargestSize = 0x7FFFFFFF;

using DirectoryRead = CycleState::DirectoryRead;
using Extraction = CycleState::Extraction;

bool identity_of_archive(const std::string& archive, platform::FileIdentity& identity) {
    platform::DosFile file;
    return platform::open_file(archive, platform::OpenMode::read, file) == platform::kDosOk &&
           file.identity(identity) == platform::kDosOk;
}

// True while the cycle holds the directory of this archive as it still is.
bool directory_still_read(const CycleState& cycle, const std::string& archive) {
    const DirectoryRead& read = cycle.directory;
    if (read.archive.empty() || read.archive != archive) return false;
    platform::FileIdentity now;
    const platform::FileIdentity& then = read.identity;
    return identity_of_archive(archive, now) && now.device == then.device &&
           now.inode == then.inode && now.size == then.size && now.modified_ns == then.modified_ns;
}

// Reads the directory of the open archive into the cycle, handing each
// entry's size to each_size as it goes (when given); the engine's error
// code, and nothing kept unless it is 0.
std::uint16_t read_directory(CycleState& cycle, const std::string& archive,
                             const std::function<void(std::uint32_t)>& each_size = {}) {
    DirectoryRead& read = cycle.directory;
    read = DirectoryRead{};
    platform::FileIdentity identity;
    const bool known = identity_of_archive(archive, identity);
    zip::FileSpecList all;
    zip::InitFileSpecList(all);
    auto names = std::make_shared<zip::NamePool>();
    zip::detail::VisitZipDirectory(all,
                                   [&](const zip::ZipCentralRecord& record, std::string_view name) {
                                       names->add(name);
                                       if (each_size) each_size(record.uncompressed_size);
                                       return true;
                                   });
    const std::uint16_t error = zip::GetZipError();
    if (error == 0) {
        read.names = std::move(names);
        // Kept for later steps only where the archive's identity tells
        // whether it changed.
        if (known && platform::on_local_file_system(archive)) {
            read.archive = archive;
            read.identity = identity;
        }
    }
    return error;
}

// Notes a folder and the folders above it (relative path, "\" between
// levels); true when it was not known yet.
bool note_folder(Extraction& extraction, const std::string& relative) {
    const std::string key = upper(relative);
    if (extraction.folders.contains(key)) return false;
    for (std::size_t cut = key.find('\\'); cut != std::string::npos;
         cut = key.find('\\', cut + 1)) {
        extraction.folders.insert(std::string_view(key).substr(0, cut));
    }
    extraction.folders.insert(key);
    return true;
}

// Notes the files and folders below the current directory. A listing that
// fails lists nothing: the extraction then looks for each target on the
// disk, as an empty listing would otherwise let it write over every file
// already there without looking at what it holds.
//
// Work files a killed extraction left in the tree (on a drive without
// unnamed files) go here when nobody can still be writing them: their lock
// is free where locks reach every user, or this run holds the unpacking
// signal, which no other run's unpack holds meanwhile.
void note_existing_files(Extraction& extraction) {
    platform::FileTree tree;
    if (tree.list(current_dos_directory()) != platform::kDosOk) {
        extraction.existing_known = false;
        return;
    }
    const bool unpack_alone = holding_unpack_signal();
    for (std::size_t i = 0; i < tree.leftovers().size(); ++i) {
        (void)tree.remove_leftover(i, unpack_alone);  // one that stays is never packed
    }
    for (const std::string& folder : tree.folders()) {
        if (!folder.empty()) extraction.folders.insert(upper(folder));
    }
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        extraction.existing.insert(upper(tree.relative_path(i)));
    }
}

// In update mode the files the unpack wrote are remembered with what they
// hold, so that the pack need not read a file the program left alone. Only
// where this machine sees every write to the tree: through a network or FUSE
// file system another client's write need not change the file's identity
// as seen from here, so the pack compares every file's bytes there.
void remember_written_files(CycleState& cycle) {
    const std::string root = current_dos_directory();
    if (!platform::on_local_file_system(root)) return;
    // A listing that fails remembers nothing: the pack then reads every
    // file, as it does for any file it does not know.
    platform::FileTree tree;
    if (tree.list(root) != platform::kDosOk) return;
    for (std::size_t i = 0; i < tree.files().size(); ++i) {
        const std::string relative = tree.relative_path(i);
        const Extraction::Written* written = cycle.extraction.written.find(upper(relative));
        if (written == nullptr) continue;
        platform::FileIdentity identity;
        if (tree.identity(i, identity) == platform::kDosOk && identity.size == written->size) {
            note_file_read(cycle, relative, identity, written->crc);
        }
    }
}

[[noreturn]] void fail_unpack(const std::string& text, std::uint16_t code) {
    show_message_box(" Error! ", text + std::to_string(code));
    DeleteDecompressionSignal();
    run_state().exit_code = 2;
    CleanupAndExit(kExitNormal);
}

std::string pad_right(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string pad_left(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// "###,###,###,###": digits in groups of three, blanks in front.
std::string size_picture(std::uint32_t value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        grouped += digits[i];
        if ((n - i - 1) % 3 == 0 && i + 1 < n) grouped += ',';
    }
    return pad_left(grouped, 15);
}

std::string two_digits(unsigned value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

std::string time_text(std::uint16_t dos_time) {
    return two_digits(dos_time >> 11) + ":" + two_digits((dos_time >> 5) & 63) + ":" +
           two_digits((dos_time & 31) * 2);
}

std::string duplicate_line(const char* where, const std::string& name, std::uint32_t size,
                           std::uint16_t time) {
    const std::string shown = name.size() > 20 ? ".." + name.substr(name.size() - 18) : name;
    return pad_right(where, 16) + pad_right(shown, 20) + size_picture(size) + "     " +
           time_text(time);
}

void count_entry_done() {
    ++progress_counters().files_done;
    ShowPercentComplete(kPercentExtraction);
}

// The " Duplicate File Detected " dialog: true extracts over the file.
// The user chose the archive's version: a read-only file on disk (one a
// killed run left behind while it removed the packed files, say) is given up
// like any other, or every later unpack would stop at it. Its other
// attributes stay until the entry's own are set.
void allow_replacing(const std::string& name) {
    std::uint8_t attributes = 0;
    if (platform::get_attributes(name, attributes) != platform::kDosOk) return;
    if ((attributes & platform::kAttrReadOnly) == 0) return;
    // A failure shows when the extraction finds the file still read-only.
    (void)platform::set_attributes(
        name, static_cast<std::uint8_t>(attributes & ~platform::kAttrReadOnly));
}

// True when the file at name is a plain file with the entry's size and
// CRC-32: what the unpack would write there.
bool file_holds_entry(const std::string& name, const zip::ZipCentralRecord& entry) {
    platform::DosFile file;
    platform::EntryKind kind = platform::EntryKind::missing;
    if (platform::open_regular_file(name, file, kind) != platform::kDosOk) return false;
    platform::FileIdentity identity;
    std::uint32_t crc = 0;
    return file.identity(identity) == platform::kDosOk &&
           identity.size == entry.uncompressed_size && crc_of_open_file(file, identity.size, crc) &&
           crc == entry.crc32;
}

// True when the disk shows no file at name (its folder may be missing
// too); a look that fails says nothing, and the target counts as taken.
bool target_is_free(const std::string& name) {
    const platform::MappedPath m = platform::map_path(name);
    if (m.error == platform::kDosOk) return !m.exists;
    return m.error == platform::kDosFileNotFound || m.error == platform::kDosPathNotFound;
}

bool ask_overwrite(Extraction& extraction, const std::string& name,
                   const zip::ZipCentralRecord& entry) {
    platform::SearchRecord on_disk;
    platform::DirectorySearch search;
    // Only the figures shown for the copy on disk come from it: zero should
    // the file have gone meanwhile, and the question still stands.
    (void)search.find_first(name, platform::kAttrAnyFile & ~platform::kAttrDirectory, on_disk);

    kit::Dialog dialog;
    shared::CreateDialogBox(dialog, 7, 7, 72, 18, shared::MainColors, " Duplicate File Detected ",
                            true, 3, true, true);
    const kit::ColorPair text = dialog.static_text_colors();
    const std::string header = pad_right("Location", 16) + pad_right("Filename", 20) +
                               pad_left("File Size", 15) + "   " + pad_right("Time Stamp", 10);
    dialog.add_control(std::make_unique<kit::StaticText>(2, 2, header, text));
    dialog.add_control(std::make_unique<kit::StaticText>(
        4, 2, duplicate_line("On disk... ", name, on_disk.size, on_disk.time), text));
    dialog.add_control(std::make_unique<kit::StaticText>(
        6, 2, duplicate_line("In archive... ", name, entry.uncompressed_size, entry.time), text));
    dialog.add_control(
        std::make_unique<kit::StaticText>(8, 2, "File exists on disk.  Extract anyway?", text));
    dialog.add_control(std::make_unique<kit::StaticText>(
        9, 2, "The copy on disk differs from the archive's and is the newer one.", text));
    dialog.add_control(std::make_unique<kit::PushButton>("&Yes", 11, 24, 8, 201, false));
    // No keeps the newer copy, and is what Enter answers.
    const int keep =
        dialog.add_control(std::make_unique<kit::PushButton>("&No", 11, 35, 8, 202, true));
    dialog.focus_control(keep);
    for (;;) {
        dialog.process();
        const std::uint16_t command = dialog.last_command();
        // The close box ends the dialog as a cancel, told apart from Esc by
        // its hot-spot code.
        const bool close_box = (command == kit::kCmdHotSpot || command == kit::kCmdCancel) &&
                               dialog.hot_spot_code() == shared::kHotSpotClose;
        if (command == 201 || command == kit::kCmdQuit || close_box) {
            dialog.erase();
            allow_replacing(name);
            return true;
        }
        if (command == 202) {
            dialog.erase();
            extraction.kept_existing = true;
            count_entry_done();
            return false;
        }
        // Esc and every other command ask again.
    }
}

// `ConfirmEntryExtraction`: the select-entry hook.
// The engine's hooks take no context: they work on the run's cycle.
bool ConfirmEntryExtraction(const zip::ZipCentralRecord& entry, std::string_view target_path) {
    Extraction& extraction = run_state().cycle.extraction;
    const std::string name(target_path);
    const std::size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) {
        const std::string folder = name.substr(0, slash);
        if (note_folder(extraction, folder))
            shared::MakeDirectoryPath(current_dos_directory() + "\\" + folder);
        if (slash + 1 == name.size()) {
            count_entry_done();
            return false;
        }
    }
    if (extraction.existing_known ? extraction.existing.insert(upper(name))
                                  : target_is_free(name)) {
        return true;
    }
    if (file_holds_entry(name, entry)) {
        // What the entry holds already (an earlier unpack wrote it, or a
        // pack was cut short while it removed the packed files): taken as
        // it is, and known to hold the entry's data, as a written file is.
        if (run_state().info.UpdateOption) {
            extraction.written[upper(name)] = {entry.crc32, entry.uncompressed_size};
        }
        count_entry_done();
        return false;
    }
    if (extraction.tree_left_whole || !platform::keys_can_answer()) {
        // The newer copy stays; the archive keeps the older one.
        extraction.kept_existing = true;
        count_entry_done();
        return false;
    }
    return ask_overwrite(extraction, name, entry);
}

// `ReportExtractedFile`: the after-extract hook.
bool ReportExtractedFile(const zip::ZipCentralRecord& entry, std::string_view name,
                         std::uint16_t error) {
    CycleState& cycle = run_state().cycle;
    const bool answer = zip::ShowExtractResult(entry, name, error);
    if (error != 0) {
        cycle.extraction.failed.emplace_back(name);
    } else {
        // Only update mode's pack asks what the unpack wrote.
        if (run_state().info.UpdateOption) {
            cycle.extraction.written[upper(name)] = {entry.crc32, entry.uncompressed_size};
        }
        // The CRC-32 of the stored bytes just decoded, for the check after
        // the pack's rewrite (update mode only).
        std::uint32_t stored_crc = 0;
        if (zip::LastEntryStoredCrc(stored_crc))
            note_stored_bytes_decoded(cycle, entry, stored_crc);
        // The engine restores only the date and time; the program gets its
        // files back with the attributes they were packed with.
        const std::uint8_t attributes =
            entry.external_attributes & (platform::kAttrReadOnly | platform::kAttrHidden |
                                         platform::kAttrSystem | platform::kAttrArchive);
        // Where the drive keeps no extended attributes the attribute byte
        // is skipped without an error; a drive that keeps no permission bits
        // refuses read-only, and the file, whole, keeps the drive's own.
        if (attributes != 0) (void)platform::set_attributes(name, attributes);
    }
    count_entry_done();
    return answer;
}

// Names the entries that did not arrive; the archive stays as it was.
[[noreturn]] void fail_with_entries(const Extraction& extraction, const std::string& archive) {
    std::string text =
        "These files could not be unpacked from " + archive + ", which was left as it was:\r";
    for (const std::string& name : extraction.failed) text += "\r" + name;
    ShowBannerWindow();
    show_text_box(" Error! ", text);
    ResetScreen();
    DeleteDecompressionSignal();
    run_state().exit_code = 2;
    CleanupAndExit(kExitNormal);
}

// Ends the run, with the archive untouched and nothing written, when a name
// of the archive's directory (read unless the estimate just read it; the
// archive is open) leaves the tree: it climbs out ("..") or starts at a root
// or a drive. The engine would make such a name safe by writing the entry
// somewhere else than its name says; the program's files must come back
// where they were packed, so such an archive is not unpacked at all.
void refuse_names_that_leave_the_tree(CycleState& cycle, const std::string& archive) {
    if (!directory_still_read(cycle, archive)) read_directory(cycle, archive);
    std::vector<std::string>& failed = cycle.extraction.failed;
    if (cycle.directory.names != nullptr) {
        const zip::NamePool& names = *cycle.directory.names;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string name(names[i]);
            if (platform::path_climbs_out(name)) failed.push_back(name);
        }
    }
    if (failed.empty()) return;
    zip::CloseZipArchive();
    std::string text = "Nothing was unpacked from " + archive +
                       ": these names lead out of the program's directory:\r";
    for (const std::string& name : failed) text += "\r" + name;
    ShowBannerWindow();
    show_text_box(" Error! ", text);
    ResetScreen();
    DeleteDecompressionSignal();
    run_state().exit_code = 2;
    CleanupAndExit(kExitNormal);
}

}  // namespace

std::shared_ptr<const zip::NamePool> names_read_at_unpack(const CycleState& cycle,
                                                          const std::string& archive) {
    if (!directory_still_read(cycle, archive)) return nullptr;
    return cycle.directory.names;
}

void forget_names_read(CycleState& cycle) {
    cycle.directory = DirectoryRead{};
}

std::uint32_t CalculateZipSize(CycleState& cycle, const std::string& archive,
                               std::uint32_t cluster_size) {
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        fail_unpack("Error calculating file sizes.  Error Number = ", zip::GetZipError());
    }
    // Summed wide and clamped as the disk figures are: archives whose files
    // add up to 4 GiB or more must not read as a small need.
    std::uint64_t clusters = 0;
    std::uint64_t bytes = 0;
    std::int32_t& count = progress_counters().entry_count;
    count = 0;
    const std::uint16_t error = read_directory(cycle, archive, [&](std::uint32_t size) {
        if (cluster_size == 0) {
            // No cluster size to round to: the bytes themselves.
            bytes += size;
        } else {
            clusters += size / cluster_size + (size % cluster_size != 0 ? 1 : 0);
        }
        ++count;
    });
    if (error != 0) {
        zip::CloseZipArchive();
        fail_unpack("Error building file list.  Error Number = ", error);
    }
    zip::CloseZipArchive();
    const std::uint64_t total = cluster_size == 0 ? bytes : clusters * cluster_size;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, kLargestSize));
}

bool ExtractWithInternalZip(CycleState& cycle, const std::string& archive, bool tree_left_whole) {
    Extraction& extraction = cycle.extraction;
    extraction = Extraction{};
    extraction.tree_left_whole = tree_left_whole;
    zip::FileSpecList every_entry;
    zip::InitFileSpecList(every_entry);
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != 0) {
        fail_unpack("Error opening ZIP File.  Error Number = ", zip::GetZipError());
    }
    refuse_names_that_leave_the_tree(cycle, archive);
    zip::SetSelectEntryHook(ConfirmEntryExtraction);
    zip::SetArchiveCommentHook(show_archive_search);
    zip::SetZipActionHook(zip::ShowZipAction);
    zip::SetAfterExtractHook(ReportExtractedFile);
    zip::SetZipProgressHook(zip::ShowZipPercent);
    zip::SetZipOption(zip::kZipStripDrive);
    zip::SetZipOption(zip::kZipKeepDirectories);
    OpenProgressWindow("Decompressing program using Internal ZIP.  Do NOT interrupt!", true);
    progress_counters().files_done = 0;
    cycle.known_files.clear();
    note_existing_files(extraction);
    cycle.stored_bytes_decoded.clear();
    // In update mode the pack rewrites this archive, copying every entry it
    // does not replace as it is: what the extraction decodes is noted, so
    // that the check after the rewrite need not decode it again.
    zip::NoteStoredCrcs(run_state().info.UpdateOption);
    zip::ExtractZipEntries(every_entry);
    zip::NoteStoredCrcs(false);
    extraction.existing.clear();
    extraction.folders.clear();
    const std::uint16_t error = zip::GetZipError();
    zip::CloseZipArchive();
    zip::FreeFileSpecList(every_entry);
    if (error != 0) fail_unpack("Error decompressing ZIP File.  Error Number = ", error);
    if (!extraction.failed.empty()) fail_with_entries(extraction, archive);
    if (run_state().info.UpdateOption) {
        remember_written_files(cycle);
    } else {
        // Only update mode's old-file list reads the names again.
        forget_names_read(cycle);
    }
    extraction.written.clear();
    return extraction.kept_existing;
}

}  // namespace runtime

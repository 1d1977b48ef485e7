// The write commands: add, freshen and delete.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "zip/zip.h"
#include "ziptool.h"

namespace ziptool {

namespace {

// Makes a host directory the engine's current directory, so that the names
// it adds or freshens are relative to it. 0 or a DOS error.
[[nodiscard]] std::uint16_t enter_directory(const std::string& host_dir) {
    const std::string dir = dos_path_of(host_dir);
    if (dir.empty()) return platform::kDosPathNotFound;
    std::int16_t rc = platform::set_current_drive(dir[0]);
    if (rc == platform::kDosOk) rc = platform::change_directory(dir);
    return static_cast<std::uint16_t>(rc);
}

// One "*.*" pattern per directory of the tree below the current
// directory that holds at least one file ("" for the top, "SUB\" below), in
// the order of a walk of the tree: the tree is listed in one walk of its
// folders, with no look-up per file. A linked directory is not followed: it
// may lead back up the tree. 0, or the error of a folder that cannot be read
// (unreadable names it) or kZipNoMemory: part of a tree is never added as if
// it were the whole.
std::uint16_t collect_specs(zip::FileSpecList& specs, std::string& unreadable) {
    platform::FileTree tree;
    const std::int16_t listed = tree.list(".");
    if (listed != platform::kDosOk) {
        unreadable = tree.unreadable_folder();
        for (char& c : unreadable) {
            if (c == '\\') c = '/';
        }
        return static_cast<std::uint16_t>(listed);
    }
    std::vector<bool> has_file(tree.folders().size(), false);
    for (const platform::FileTree::File& file : tree.files()) has_file[file.folder] = true;
    for (std::size_t i = 0; i < has_file.size(); ++i) {
        if (!has_file[i]) continue;
        const std::string& folder = tree.folders()[i];
        if (!zip::AddFileSpec(folder.empty() ? "*.*" : folder + "\\*.*", specs)) {
            return zip::kZipNoMemory;
        }
    }
    return 0;
}

// Freshen replaces an entry only when its file is newer.
bool file_is_newer(std::string_view file_name, std::string_view entry_name,
                   const zip::ZipCentralRecord& entry) {
    if (entry_name.empty()) return true;  // a new file
    std::uint16_t date = 0, time = 0;
    if (platform::get_file_date_time(file_name, date, time) != platform::kDosOk) return true;
    return date > entry.date || (date == entry.date && time > entry.time);
}

// Opens the archive, or creates it when it does not exist.
std::uint16_t open_or_create(const std::string& archive, bool create) {
    zip::OpenZipArchive(archive);
    std::uint16_t error = zip::GetZipError();
    if (create && error == platform::kDosFileNotFound) {
        zip::CreateZipArchive(archive);
        error = zip::GetZipError();
    }
    return error;
}

int finish(const std::string& what, std::uint16_t error) {
    // The engine names the file an add refuses or cannot read.
    const std::string_view named = zip::GetZipErrorName();
    if (error != 0) report_error(named.empty() ? what : std::string(named), error);
    zip::CloseZipArchive();
    return exit_code_for(error);
}

// A whole decimal number in low..high; false for anything else.
bool parse_number(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= low && value <= high;
}

// "MATCH,REPS" of -i: both numbers, in 4..288 and 4..960. On failure, why
// names the part that is wrong.
bool parse_implode(const std::string& value, int& match, int& reps, std::string& why) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        why = "needs MATCH,REPS";
        return false;
    }
    long m = 0;
    long r = 0;
    if (!parse_number(value.substr(0, comma).c_str(), 4, 288, m)) {
        why = "the match length must be a number from 4 to 288";
        return false;
    }
    if (!parse_number(value.c_str() + comma + 1, 4, 960, r)) {
        why = "the repetitions must be a number from 4 to 960";
        return false;
    }
    match = static_cast<int>(m);
    reps = static_cast<int>(r);
    return true;
}

// "ziptool: add: -l 0: why", then the usage.
int bad_option(const std::string& option, const std::string& value, const std::string& why,
               const char* usage) {
    std::fprintf(stderr, "ziptool: add: %s %s: %s\n", option.c_str(), value.c_str(), why.c_str());
    std::fputs(usage, stderr);
    return kExitUsage;
}

}  // namespace

int run_add(const std::vector<std::string>& args) {
    static const char* kUsage =
        "usage: ziptool add [-m best|store|shrink|implode|deflate] [-l 1..9] [-i MATCH,REPS] "
        "ARCHIVE DIR\n"
        "  -i  implode's match length 4..288 and repetitions 4..960 (the engine takes\n"
        "      match lengths above 28 as 28)\n";
    std::uint8_t mode = 0;
    int level = 5;
    int match = 4;
    int reps = 4;
    std::size_t i = 0;
    while (i + 1 < args.size() && (args[i] == "-m" || args[i] == "-l" || args[i] == "-i")) {
        const std::string& value = args[i + 1];
        if (args[i] == "-m") {
            static const char* kModes[] = {"best", "store", "shrink", "implode", "deflate"};
            bool known = false;
            for (std::uint8_t m = 0; m < 5; ++m) {
                if (value == kModes[m]) {
                    mode = m;
                    known = true;
                }
            }
            if (!known) {
                return bad_option(args[i], value,
                                  "the method must be best, store, shrink, implode or deflate",
                                  kUsage);
            }
        } else if (args[i] == "-i") {
            std::string why;
            if (!parse_implode(value, match, reps, why)) {
                return bad_option(args[i], value, why, kUsage);
            }
        } else {
            long number = 0;
            if (!parse_number(value.c_str(), 1, 9, number)) {
                return bad_option(args[i], value, "the level must be a number from 1 to 9", kUsage);
            }
            level = static_cast<int>(number);
        }
        i += 2;
    }
    if (args.size() - i != 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string archive = dos_path_of(args[i]);
    if (archive.empty()) return finish(args[i], platform::kDosPathNotFound);
    const std::uint16_t dir_error = enter_directory(args[i + 1]);
    if (dir_error != 0) return finish(args[i + 1], dir_error);

    zip::FileSpecList specs;
    zip::InitFileSpecList(specs);
    std::string unreadable;
    const std::uint16_t listed = collect_specs(specs, unreadable);
    if (listed != 0) {
        return finish(unreadable.empty() ? args[i + 1] : args[i + 1] + "/" + unreadable, listed);
    }

    const std::uint16_t open_error = open_or_create(archive, true);
    if (open_error != 0) return finish(args[i], open_error);
    zip::SetZipCompressionMode(mode);
    zip::SetDeflateLevel(static_cast<std::uint8_t>(level));
    zip::SetImplodeParameters(static_cast<std::int16_t>(match), static_cast<std::int16_t>(reps));
    // A tree without files gives a new archive without entries.
    zip::AddToZipArchive(specs);
    return finish(args[i], zip::GetZipError());
}

int run_freshen(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fputs("usage: ziptool freshen ARCHIVE DIR\n", stderr);
        return kExitUsage;
    }
    const std::string archive = dos_path_of(args[0]);
    if (archive.empty()) return finish(args[0], platform::kDosPathNotFound);
    const std::uint16_t dir_error = enter_directory(args[1]);
    if (dir_error != 0) return finish(args[1], dir_error);
    const std::uint16_t open_error = open_or_create(archive, false);
    if (open_error != 0) return finish(args[0], open_error);
    zip::SetShouldUpdateHook(file_is_newer);
    zip::FreshenZipArchive();
    return finish(args[0], zip::GetZipError());
}

int run_delete(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fputs("usage: ziptool delete ARCHIVE NAME...\n", stderr);
        return kExitUsage;
    }
    const std::string archive = dos_path_of(args[0]);
    if (archive.empty()) return finish(args[0], platform::kDosPathNotFound);
    zip::FileSpecList specs;
    zip::InitFileSpecList(specs);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!zip::AddPlainFileSpec(args[i], specs)) return finish(args[i], zip::kZipNoMemory);
    }
    const std::uint16_t open_error = open_or_create(archive, false);
    if (open_error != 0) return finish(args[0], open_error);
    // Every name must match an entry: deleting what is not there is a
    // mistake to report, not a silent success. Nothing is changed then.
    zip::ZipDirectory directory;
    zip::FileSpecList all;
    zip::ReadZipDirectory(directory, all);
    if (zip::GetZipError() != 0) return finish(args[0], zip::GetZipError());
    bool missing = false;
    for (const zip::FileSpec& spec : specs.specs) {
        zip::FileSpecList one;
        one.specs.push_back(spec);
        bool found = false;
        for (const zip::ZipDirectoryEntry& entry : directory.entries) {
            if (zip::MatchFileSpecs(entry.name, one)) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::fprintf(stderr, "ziptool: %s: not in the archive\n", spec.text.c_str());
            missing = true;
        }
    }
    zip::FreeZipDirectory(directory);
    if (missing) {
        zip::CloseZipArchive();
        return kExitNameMissing;
    }
    zip::DeleteZipEntries(specs);
    return finish(args[0], zip::GetZipError());
}

}  // namespace ziptool

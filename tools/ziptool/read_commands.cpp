// The read commands: list, test and extract.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "zip/crc32.h"
#include "zip/entry_walk.h"
#include "zip/zip.h"
#include "ziptool.h"

namespace ziptool {

namespace {

const char* method_name(std::uint16_t method) {
    switch (method) {
        case 0:
            return "stored";
        case 1:
            return "shrunk";
        case 2:
            return "reduced1";
        case 3:
            return "reduced2";
        case 4:
            return "reduced3";
        case 5:
            return "reduced4";
        case 6:
            return "imploded";
        case 7:
            return "tokenized";
        case 8:
            return "deflated";
        case 9:
            return "deflate64";
        default:
            return "unknown";
    }
}

// What the commands see of an entry.
struct DirectoryEntry {
    const zip::ZipCentralRecord& record;
    const std::string& name;
};

// Walks the whole directory of the open archive, entry by entry, without
// holding it: the directory of 50,000 entries costs what one of ten does.
// The walk ends where visit answers false; the last error says why a walk
// ended early otherwise.
template <typename Visit>
void walk_directory(Visit visit) {
    zip::FileSpecList all;
    zip::detail::WalkZipDirectory(all, [&](const zip::ZipCentralRecord& record, std::string& name,
                                           std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) {
        return visit(DirectoryEntry{record, name});
    });
}

// Opens the archive named by a host path and walks its whole directory once
// to find every fault it has, so that a damaged directory is reported
// before anything is listed or tested. Answers 0 or the engine's error
// (reported on stderr; the archive is closed then).
[[nodiscard]] std::uint16_t open_and_check(const std::string& host_archive) {
    const std::string archive = dos_path_of(host_archive);
    if (archive.empty()) {
        report_error(host_archive, platform::kDosPathNotFound);
        return platform::kDosPathNotFound;
    }
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != zip::kZipOk) {
        report_error(host_archive, zip::GetZipError());
        return zip::GetZipError();
    }
    zip::detail::LocateZipDirectory();
    if (zip::GetZipError() == zip::kZipOk) {
        walk_directory([](const DirectoryEntry&) { return true; });
    }
    const std::uint16_t error = zip::GetZipError();
    if (error != zip::kZipOk) {
        report_error(host_archive, error);
        zip::CloseZipArchive();
    }
    return error;
}

bool usage_ok(const std::vector<std::string>& args, std::size_t count, const char* usage) {
    if (args.size() == count) return true;
    std::fprintf(stderr, "usage: ziptool %s\n", usage);
    return false;
}

// Extraction hooks: directory entries are made here (the engine extracts
// files), and the first error is kept for the exit code. The engine's hooks
// take no context, so what they share with run_extract is this one object.
struct ExtractRun {
    std::uint16_t first_error = 0;
    bool overwrite = false;  // -o: files that exist are replaced whatever they hold
};
ExtractRun g_extract;

// True when the file at target holds exactly the entry's data (its size and
// CRC-32), so replacing it loses nothing.
bool holds_entry_data(const zip::ZipCentralRecord& entry, const std::string& target) {
    platform::DosFile file;
    if (platform::open_file(target, platform::OpenMode::read, file) != platform::kDosOk) {
        return false;
    }
    if (file.size() != static_cast<std::int64_t>(entry.uncompressed_size)) return false;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer.data(), buffer.size(), got) != platform::kDosOk) return false;
        if (got == 0) break;
        zip::detail::UpdateCrc32(crc, buffer.data(), got);
    }
    return ~crc == entry.crc32;
}

bool select_entry(const zip::ZipCentralRecord& entry, std::string_view target) {
    if (target.empty() || target.back() != '\\') {
        // A file that exists and holds something else is the user's: it is
        // replaced only when -o says so, as unzip asks first.
        const std::string name(target);
        std::uint8_t attr = 0;
        if (g_extract.overwrite || platform::get_attributes(name, attr) != platform::kDosOk ||
            (attr & platform::kAttrDirectory) || holds_entry_data(entry, name)) {
            return true;
        }
        report_error(name, platform::kDosFileExists);
        if (g_extract.first_error == 0) g_extract.first_error = platform::kDosFileExists;
        return false;
    }
    std::string directory(target.substr(0, target.size() - 1));
    if (!make_directories(directory, true)) {
        report_error(directory, zip::kZipCannotCreate);
        if (g_extract.first_error == 0) g_extract.first_error = zip::kZipCannotCreate;
    }
    return false;
}

bool after_extract(const zip::ZipCentralRecord&, std::string_view name, std::uint16_t error) {
    if (error == 0) return true;
    report_error(std::string(name), error);
    if (g_extract.first_error == 0) g_extract.first_error = error;
    // Entries the engine refuses or cannot create are skipped; anything
    // else (a read or write failure) ends the run.
    const int code = error % 10000;
    return code >= 9960 && code <= 9963;
}

}  // namespace

int run_list(const std::vector<std::string>& args) {
    if (!usage_ok(args, 1, "list ARCHIVE")) return kExitUsage;
    const std::uint16_t error = open_and_check(args[0]);
    if (error != 0) return exit_code_for(error);
    std::printf("%-9s %10s %10s %-8s %s\n", "Method", "Size", "Packed", "CRC-32", "Name");
    walk_directory([](const DirectoryEntry& entry) {
        std::printf("%-9s %10u %10u %08x %s\n", method_name(entry.record.method),
                    static_cast<unsigned>(entry.record.uncompressed_size),
                    static_cast<unsigned>(entry.record.compressed_size),
                    static_cast<unsigned>(entry.record.crc32), entry.name.c_str());
        return true;
    });
    std::uint16_t first = zip::GetZipError();
    if (first != 0) report_error(args[0], first);
    zip::CloseZipArchive();
    return exit_code_for(first);
}

int run_test(const std::vector<std::string>& args) {
    if (!usage_ok(args, 1, "test ARCHIVE")) return kExitUsage;
    std::uint16_t first = open_and_check(args[0]);
    if (first != 0) return exit_code_for(first);
    std::size_t sound = 0;
    std::size_t count = 0;
    walk_directory([&](const DirectoryEntry& entry) {
        ++count;
        std::uint32_t crc = 0;
        const std::uint16_t error = zip::detail::test_entry(entry.record, crc);
        if (error == 0) {
            ++sound;
            // One line per sound entry, as printf would write it (the name up
            // to a NUL byte it may hold), without the cost of a format.
            std::fputs("OK     ", stdout);
            std::fputs(entry.name.c_str(), stdout);
            std::fputc('\n', stdout);
        } else {
            // What the engine cannot decode says so; damage is a failure.
            const char* verdict = error == zip::kZipUnsupported ? "UNSUPPORTED"
                                  : error == zip::kZipEncrypted ? "ENCRYPTED"
                                                                : "FAILED";
            std::printf("%-6s %s (%u: %s)\n", verdict, entry.name.c_str(),
                        static_cast<unsigned>(error), error_meaning(error));
            if (first == 0) first = error;
        }
        return true;
    });
    // The directory was whole a moment ago; a read of it failing now is
    // an error of its own.
    const std::uint16_t walk_error = zip::GetZipError();
    if (walk_error != 0) {
        report_error(args[0], walk_error);
        if (first == 0) first = walk_error;
    }
    std::printf("%zu of %zu entries sound\n", sound, count);
    zip::CloseZipArchive();
    return exit_code_for(first);
}

int run_extract(const std::vector<std::string>& all_args) {
    std::vector<std::string> args = all_args;
    g_extract.overwrite = !args.empty() && args[0] == "-o";
    if (g_extract.overwrite) args.erase(args.begin());
    if (!usage_ok(args, 2, "extract [-o] ARCHIVE DIR")) return kExitUsage;
    const std::string archive = dos_path_of(args[0]);
    const std::string target = dos_path_of(args[1]);
    if (archive.empty() || target.empty()) {
        report_error(archive.empty() ? args[0] : args[1], platform::kDosPathNotFound);
        return exit_code_for(platform::kDosPathNotFound);
    }
    if (!make_directories(target, false)) {
        report_error(args[1], zip::kZipCannotCreate);
        return exit_code_for(zip::kZipCannotCreate);
    }
    std::int16_t rc = platform::set_current_drive(target[0]);
    if (rc == platform::kDosOk) rc = platform::change_directory(target);
    if (rc != platform::kDosOk) {
        report_error(args[1], static_cast<std::uint16_t>(rc));
        return exit_code_for(static_cast<std::uint16_t>(rc));
    }
    zip::OpenZipArchive(archive);
    if (zip::GetZipError() != zip::kZipOk) {
        report_error(args[0], zip::GetZipError());
        return exit_code_for(zip::GetZipError());
    }
    zip::SetZipOption(zip::kZipKeepDirectories);
    zip::SetSelectEntryHook(select_entry);
    zip::SetAfterExtractHook(after_extract);
    g_extract.first_error = 0;
    zip::FileSpecList all;
    zip::ExtractZipEntries(all);
    std::uint16_t error = zip::GetZipError();
    if (error != 0 && g_extract.first_error == 0) report_error(args[0], error);
    if (g_extract.first_error != 0) error = g_extract.first_error;
    zip::CloseZipArchive();
    return exit_code_for(error);
}

}  // namespace ziptool

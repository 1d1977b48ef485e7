#include "file_commands.h"

// The file and directory commands, through the DOS file calls of the
// platform, with DOS's names, wildcards and messages.
//
// Arguments: names and switches, split at blanks, commas and semicolons; a
// switch starts at "/" even when glued to a name ("DIR/W", "COPY A B/Y"), and
// double quotes keep a name with blanks together (they are taken off).
//
// Wildcards name the files of one directory. A name that is a directory
// stands for every file in it ("DEL GAMES", "COPY GAMES A:"), as DOS takes
// it. A target with wildcards maps each source name onto it the DOS way: "?"
// keeps the source's character at that place, "*" the rest of the source's
// name or extension, other characters replace ("COPY *.TXT *.BAK").
//
// COPY never leaves a half-written target: it writes a new file under a
// temporary name beside the target and only then puts it in the target's
// place, in one step, so a failed or killed copy (a full disk, a read error,
// a signal) leaves the old target as it was. Files copied one to one keep their date and time;
// several files copied onto one target are joined into it (as "A+B" asks), bytes as they are. DOS's
// /Y is the only way it works: an existing target is replaced without asking, as in a batch file.

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace command::detail {

namespace {

void write_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void write_line(std::string_view text) {
    write_out(std::string(text) + "\r\n");
}

bool fail(std::string_view message) {
    std::string line(message);
    line += "\r\n";
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
}

struct Arguments {
    std::vector<std::string> names;
    std::vector<std::string> switches;  // upper case, without the "/"
    std::vector<bool> joined;           // per name: "+" stood before it
};

bool is_separator(char c) {
    return is_blank(c) || c == ',' || c == ';';
}

Arguments parse_arguments(std::string_view text) {
    Arguments out;
    std::string word;
    bool quoted = false;
    bool in_switch = false;
    bool plus = false;
    auto finish = [&] {
        if (word.empty()) return;
        if (in_switch) {
            out.switches.push_back(upper_ascii(word));
        } else {
            out.names.push_back(word);
            out.joined.push_back(plus);
            plus = false;
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (is_separator(c) || c == '/' || c == '+')) {
            finish();
            in_switch = c == '/';
            if (c == '+') plus = true;
            continue;
        }
        word += c;
    }
    finish();
    return out;
}

// Checks the switches against those a command knows; DOS's message otherwise.
bool known_switches(const Arguments& args, std::initializer_list<std::string_view> known) {
    for (const std::string& s : args.switches) {
        bool found = false;
        for (std::string_view k : known) found = found || s == k;
        if (!found) return fail("Invalid switch - /" + s);
    }
    return true;
}

bool has_switch(const Arguments& args, std::string_view name) {
    for (const std::string& s : args.switches) {
        if (s == name) return true;
    }
    return false;
}

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool is_directory(const std::string& dos_path) {
    std::uint8_t attr = 0;
    return platform::get_attributes(dos_path, attr) == platform::kDosOk &&
           (attr & platform::kAttrDirectory) != 0;
}

bool ends_in_directory_mark(std::string_view name) {
    return name.empty() || name.back() == '\\' || name.back() == ':';
}

// The directory part of a name, with its separator ("C:\GAMES\", "D:", "").
std::string directory_part(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\:");
    return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

std::string join(const std::string& directory, std::string_view name) {
    if (ends_in_directory_mark(directory)) return directory + std::string(name);
    return directory + "\\" + std::string(name);
}

// The search pattern for a name that may be a directory: its files then.
std::string file_pattern(const std::string& name) {
    if (ends_in_directory_mark(name)) return name + "*.*";
    if (!has_wildcards(name) && is_directory(name)) return name + "\\*.*";
    return name;
}

// The ordinary files (read-only and archived ones too) that match a pattern.
std::vector<platform::SearchRecord> matching_files(const std::string& pattern) {
    std::vector<platform::SearchRecord> found;
    platform::DirectorySearch search;
    platform::SearchRecord record;
    std::int16_t error =
        search.find_first(pattern, platform::kAttrReadOnly | platform::kAttrArchive, record);
    while (error == platform::kDosOk) {
        found.push_back(record);
        error = search.find_next(record);
    }
    return found;
}

// One name mapped onto a part of a wildcard target ("?" and "*").
std::string map_part(std::string_view source, std::string_view target) {
    std::string out;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '*') {
            if (i < source.size()) out += source.substr(i);
            break;
        }
        if (target[i] == '?') {
            if (i < source.size()) out += source[i];
        } else {
            out += target[i];
        }
    }
    return out;
}

std::string map_wildcard_name(std::string_view source, std::string_view target) {
    const std::size_t source_dot = source.rfind('.');
    const std::size_t target_dot = target.rfind('.');
    const std::string_view source_name = source.substr(0, source_dot);
    const std::string_view source_ext =
        source_dot == std::string_view::npos ? std::string_view() : source.substr(source_dot + 1);
    std::string out = map_part(source_name, target.substr(0, target_dot));
    if (target_dot != std::string_view::npos) {
        const std::string ext = map_part(source_ext, target.substr(target_dot + 1));
        if (!ext.empty()) out += "." + ext;
    }
    return out;
}

std::string same_file_key(std::string_view name) {
    return upper_ascii(platform::full_dos_path(name));
}

std::string thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

std::string right(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string left(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// ---- COPY ---------------------------------------------------------------------

const char* copy_error_text(std::int16_t error) {
    switch (error) {
        case platform::kDosPathNotFound:
        case platform::kDosInvalidDrive:
            return "Path not found";
        case platform::kDosWriteFault:
            return "Insufficient disk space";
        case platform::kDosReadFault:
            return "Read fault";
        default:
            return "Access denied";
    }
}

// A free temporary name in the directory of target.
[[nodiscard]] std::int16_t create_temporary(const std::string& target, std::string& name,
                                            platform::DosFile& file) {
    const std::string directory = directory_part(target);
    for (unsigned n = 0; n < 1000; ++n) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "~COPY%03u.$$$", n);
        name = directory + buffer;
        const std::int16_t error = platform::create_new_file(name, file);
        if (error != platform::kDosFileExists) return error;
    }
    return platform::kDosAccessDenied;
}

[[nodiscard]] std::int16_t append_file(const std::string& source, platform::DosFile& out,
                                       bool keep_date) {
    platform::DosFile in;
    std::int16_t error = platform::open_file(source, platform::OpenMode::read, in);
    if (error != platform::kDosOk) return error;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::size_t got = 0;
        error = in.read(buffer.data(), buffer.size(), got);
        if (error != platform::kDosOk) return platform::kDosReadFault;
        if (got == 0) break;
        error = out.write(buffer.data(), got);
        if (error != platform::kDosOk) return error;
    }
    if (keep_date) {
        std::uint16_t date = 0, time = 0;
        if (in.get_date_time(date, time) == platform::kDosOk) {
            (void)out.set_date_time(date, time);  // as COPY: the copy stands without the date
        }
    }
    return platform::kDosOk;
}

// Writes the sources, joined, to target: first under a temporary name, then
// in the target's place. The old target goes only once the new one is whole.
[[nodiscard]] std::int16_t copy_into(const std::vector<std::string>& sources,
                                     const std::string& target) {
    std::uint8_t attr = 0;
    const bool exists = platform::get_attributes(target, attr) == platform::kDosOk;
    if (exists && (attr & (platform::kAttrReadOnly | platform::kAttrDirectory)) != 0) {
        return platform::kDosAccessDenied;
    }
    std::string temporary;
    platform::DosFile out;
    std::int16_t error = create_temporary(target, temporary, out);
    if (error != platform::kDosOk) return error;
    for (const std::string& source : sources) {
        error = append_file(source, out, sources.size() == 1);
        if (error != platform::kDosOk) break;
    }
    if (error == platform::kDosOk) error = out.close();
    if (error != platform::kDosOk) {
        // The first failure is the one reported; the temporary is cleared
        // as far as it can be.
        (void)out.close();
        (void)platform::delete_file(temporary);
        return error;
    }
    // An existing target keeps the name it has on disk.
    const std::string final_name = exists ? platform::map_path(target).dos : target;
    error = platform::replace_file(temporary, final_name);
    // The failure reported is the rename's; the temporary goes as far as it can.
    if (error != platform::kDosOk) (void)platform::delete_file(temporary);
    return error;
}

void report_copied(int count) {
    write_line(right(std::to_string(count), 9) + " file(s) copied");
}

}  // namespace

bool copy_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {"Y", "-Y", "V", "A", "B"})) return false;
    if (args.names.empty()) return fail("Required parameter missing");

    // "A+B+C [TARGET]" joins; otherwise "SOURCE [TARGET]".
    std::size_t source_count = 1;
    while (source_count < args.names.size() && args.joined[source_count]) ++source_count;
    if (args.names.size() > source_count + 1) {
        return fail("Too many parameters - " + args.names[source_count + 1]);
    }
    std::string target = source_count < args.names.size() ? args.names.back() : std::string();
    const bool plus = source_count > 1;
    if (plus && target.empty()) target = args.names[0];  // "COPY A+B" appends B to A

    struct Source {
        std::string path;  // DOS path
        std::string name;  // name as on disk
    };
    std::vector<Source> sources;
    bool wild = false;
    for (std::size_t i = 0; i < source_count; ++i) {
        const std::string pattern = file_pattern(args.names[i]);
        wild = wild || pattern != args.names[i] || has_wildcards(args.names[i]);
        const std::vector<platform::SearchRecord> found = matching_files(pattern);
        if (found.empty()) {
            fail("File not found - " + args.names[i]);
            report_copied(0);
            return false;
        }
        for (const platform::SearchRecord& r : found) {
            sources.push_back({join(directory_part(pattern), r.name), r.name});
        }
    }

    // One target file (joined, or a single file copied to a file name), or
    // one file per source (into a directory, or through a wildcard target).
    const bool into_directory =
        target.empty() || ends_in_directory_mark(target) || is_directory(target);
    const bool mapped = !into_directory && has_wildcards(target);
    const bool joined = !into_directory && !mapped && (plus || sources.size() > 1);
    if (target.empty()) target = ".";

    if (joined) {
        std::vector<std::string> paths;
        for (const Source& s : sources) {
            write_line(platform::full_dos_path(s.path));
            paths.push_back(s.path);
        }
        if (paths.size() == 1 && same_file_key(paths[0]) == same_file_key(target)) {
            fail("File cannot be copied onto itself");
            report_copied(0);
            return false;
        }
        const std::int16_t error = copy_into(paths, target);
        const bool ok = error == platform::kDosOk || fail(copy_error_text(error));
        report_copied(ok ? 1 : 0);
        return ok;
    }
    int copied = 0;
    bool ok = true;
    const std::string target_directory = directory_part(target);
    const std::string target_name = target.substr(target_directory.size());
    for (const Source& source : sources) {
        const std::string destination =
            into_directory ? join(target, source.name)
            : mapped       ? target_directory + map_wildcard_name(source.name, target_name)
                           : target;
        if (wild || sources.size() > 1) write_line(platform::full_dos_path(source.path));
        if (same_file_key(source.path) == same_file_key(destination)) {
            ok = fail("File cannot be copied onto itself");
            continue;
        }
        const std::int16_t error = copy_into({source.path}, destination);
        if (error != platform::kDosOk) {
            ok = fail(copy_error_text(error));
            // A missing target directory fails for every file alike.
            if (error == platform::kDosPathNotFound || error == platform::kDosInvalidDrive) break;
            continue;
        }
        ++copied;
    }
    report_copied(copied);
    return ok;
}

// ---- DEL and ERASE ------------------------------------------------------------

bool delete_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {"P"})) return false;
    if (args.names.empty()) return fail("Required parameter missing");
    if (args.names.size() > 1) return fail("Too many parameters - " + args.names[1]);
    const std::string pattern = file_pattern(args.names[0]);
    const std::string last = pattern.substr(directory_part(pattern).size());
    const bool prompt_each = has_switch(args, "P");
    if (!prompt_each && (last == "*.*" || last == "*")) {
        write_out("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
        const int answer = std::getchar();
        int c = answer;
        while (c != '\n' && c != EOF) c = std::getchar();
        write_out("\r\n");
        if (answer != 'Y' && answer != 'y') return true;
    }
    const std::vector<platform::SearchRecord> found = matching_files(pattern);
    if (found.empty()) return fail("File not found");
    bool ok = true;
    for (const platform::SearchRecord& r : found) {
        const std::string path = join(directory_part(pattern), r.name);
        if (prompt_each) {
            write_out(platform::full_dos_path(path) + ",    Delete (Y/N)?");
            const int answer = std::getchar();
            int c = answer;
            while (c != '\n' && c != EOF) c = std::getchar();
            write_out("\r\n");
            if (answer != 'Y' && answer != 'y') continue;
        }
        if (platform::delete_file(path) != platform::kDosOk) ok = fail("Access denied");
    }
    return ok;
}

// ---- TYPE -----------------------------------------------------------------------

bool type_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {})) return false;
    if (args.names.empty()) return fail("Required parameter missing");
    if (args.names.size() > 1) return fail("Too many parameters - " + args.names[1]);
    const std::string& name = args.names[0];
    if (has_wildcards(name)) return fail("Invalid filename or file not found");
    platform::DosFile file;
    const std::int16_t error = platform::open_file(name, platform::OpenMode::read, file);
    if (error == platform::kDosFileNotFound || error == platform::kDosPathNotFound) {
        return fail("File not found - " + name);
    }
    if (error != platform::kDosOk || is_directory(name)) return fail("Access denied");
    // The text ends at its first Ctrl-Z, as DOS shows a text file.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::size_t got = 0;
        if (file.read(buffer.data(), buffer.size(), got) != platform::kDosOk) {
            return fail("Read fault");
        }
        if (got == 0) break;
        const std::string_view part(buffer.data(), got);
        const std::size_t end = part.find('\x1A');
        write_out(part.substr(0, end));
        if (end != std::string_view::npos) break;
    }
    return true;
}

// ---- MD and RD ----------------------------------------------------------------

bool make_directory_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {})) return false;
    if (args.names.empty()) return fail("Required parameter missing");
    if (args.names.size() > 1) return fail("Too many parameters - " + args.names[1]);
    if (platform::make_directory(args.names[0]) != platform::kDosOk) {
        return fail("Unable to create directory");
    }
    return true;
}

bool remove_directory_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {})) return false;
    if (args.names.empty()) return fail("Required parameter missing");
    if (args.names.size() > 1) return fail("Too many parameters - " + args.names[1]);
    const std::string& name = args.names[0];
    const std::int16_t error = platform::remove_directory(name);
    if (error == platform::kDosCurrentDirectory) {
        return fail("Attempt to remove current directory - " + name);
    }
    if (error != platform::kDosOk) {
        return fail("Invalid path, not directory,\r\nor directory not empty");
    }
    return true;
}

// ---- REN and RENAME -------------------------------------------------------------

bool rename_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {})) return false;
    if (args.names.size() < 2) return fail("Required parameter missing");
    if (args.names.size() > 2) return fail("Too many parameters - " + args.names[2]);
    const std::string& source = args.names[0];
    const std::string& target = args.names[1];
    // The new name is a name only: it stays in the source's directory.
    if (target.find_first_of("\\:") != std::string::npos) return fail("Invalid parameter");
    const std::string directory = directory_part(source);
    const std::vector<platform::SearchRecord> found = matching_files(source);
    if (found.empty()) return fail("Duplicate file name or file not found");
    bool ok = true;
    for (const platform::SearchRecord& r : found) {
        const std::string to = has_wildcards(target) ? map_wildcard_name(r.name, target) : target;
        if (to.empty() || platform::rename_file(join(directory, r.name), join(directory, to)) !=
                              platform::kDosOk) {
            ok = fail("Duplicate file name or file not found");
        }
    }
    return ok;
}

// ---- DIR --------------------------------------------------------------------------

namespace {

std::string date_text(std::uint16_t date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u-%02u-%02u", (date >> 5) & 0x0Fu, date & 0x1Fu,
                  (1980u + (date >> 9)) % 100u);
    return buffer;
}

std::string time_text(std::uint16_t time) {
    unsigned hour = time >> 11;
    const unsigned minute = (time >> 5) & 0x3Fu;
    const char half = hour >= 12 ? 'p' : 'a';
    hour %= 12;
    if (hour == 0) hour = 12;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%2u:%02u%c", hour, minute, half);
    return buffer;
}

// "NAME     EXT" for an 8.3 name; a longer name whole, padded to the same width.
std::string listed_name(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const bool dotted = dot != std::string::npos && dot != 0;
    const std::string base = dotted ? name.substr(0, dot) : name;
    const std::string ext = dotted ? name.substr(dot + 1) : std::string();
    if (name == "." || name == ".." || (base.size() <= 8 && ext.size() <= 3)) {
        return left(name == "." || name == ".." ? name : base, 8) + " " + left(ext, 3);
    }
    return left(name, 12);
}

}  // namespace

bool directory_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {"W", "B", "P"})) return false;
    if (args.names.size() > 1) return fail("Too many parameters - " + args.names[1]);
    std::string pattern = args.names.empty() ? std::string("*.*") : file_pattern(args.names[0]);
    std::string last = pattern.substr(directory_part(pattern).size());
    if (last.find('.') == std::string::npos && last != "*") pattern += ".*";
    const std::string directory = directory_part(pattern);

    std::vector<platform::SearchRecord> found;
    {
        platform::DirectorySearch search;
        platform::SearchRecord record;
        std::int16_t error = search.find_first(
            pattern, platform::kAttrReadOnly | platform::kAttrArchive | platform::kAttrDirectory,
            record);
        if (error == platform::kDosPathNotFound || error == platform::kDosInvalidDrive) {
            return fail("Invalid directory");
        }
        while (error == platform::kDosOk) {
            found.push_back(record);
            error = search.find_next(record);
        }
    }
    const bool bare = has_switch(args, "B");
    const bool wide = has_switch(args, "W");
    if (bare) {
        for (const platform::SearchRecord& r : found) {
            if (r.name != "." && r.name != "..") write_line(r.name);
        }
        return found.empty() ? fail("File not found") : true;
    }

    const std::string full = platform::full_dos_path(directory.empty() ? "." : directory);
    const char drive = full.empty() ? platform::current_drive() : full[0];
    write_line(std::string(" Volume in drive ") + drive + " has no label");
    std::string shown = full;
    if (shown.size() > 3 && shown.back() == '\\') shown.pop_back();
    write_line(" Directory of " + shown);
    write_line("");
    if (found.empty()) return fail("File not found");

    std::uint64_t bytes = 0;
    int files = 0;
    std::string row;
    int in_row = 0;
    for (const platform::SearchRecord& r : found) {
        const bool is_dir = (r.attr & platform::kAttrDirectory) != 0;
        if (!is_dir) {
            ++files;
            bytes += r.size;
        }
        if (wide) {
            row += left(is_dir ? "[" + r.name + "]" : r.name, 16);
            if (++in_row == 5) {
                write_line(row.substr(0, row.find_last_not_of(' ') + 1));
                row.clear();
                in_row = 0;
            }
            continue;
        }
        const std::string size = is_dir ? " <DIR>        " : right(thousands(r.size), 14);
        write_line(listed_name(r.name) + size + " " + date_text(r.date) + "  " + time_text(r.time));
    }
    if (!row.empty()) write_line(row.substr(0, row.find_last_not_of(' ') + 1));
    write_line(right(std::to_string(files), 9) + " file(s)" + right(thousands(bytes), 15) +
               " bytes");
    platform::DiskFigures figures;
    std::uint64_t free_bytes = 0;
    if (platform::get_disk_figures(drive, figures) == platform::kDosOk) {
        free_bytes = std::uint64_t{figures.free_clusters} * figures.sectors_per_cluster *
                     figures.bytes_per_sector;
    }
    write_line(right(thousands(free_bytes), 32) + " bytes free");
    return true;
}

// ---- VER ----------------------------------------------------------------------------

bool version_command(std::string_view arguments) {
    const Arguments args = parse_arguments(arguments);
    if (!known_switches(args, {})) return false;
    const std::uint16_t version = platform::dos_version();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "DOS Version %u.%02u", version >> 8, version & 0xFFu);
    write_line("");
    write_line(buffer);
    write_line("");
    return true;
}

}  // namespace command::detail

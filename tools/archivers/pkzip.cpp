// PKZIP.EXE over Info-ZIP zip. Command lines:
//
//   PKZIP [-m | -m-] [-r] [-p] [-u] [-e?] [-&??[v]] ARCHIVE [spec...]   pack
//   PKZIP ARCHIVE -@OUT [-r] [-p] [spec...]   names that packing would store, into OUT
//   PKZIP ARCHIVE -d @LIST                   remove the listed entries
//
// Packing writes a new archive in a work directory beside the target (from a
// copy of the old one, when there is one), tests it with unzip, renames it
// over the target, and only then, with -m, deletes the packed files whose
// contents the archive holds exactly and the packed directories left empty;
// -m- deletes the files and keeps the directories. -u packs only the files
// whose size or CRC-32 differs from their entry's, or that have none. A tree
// with a link, a pipe or a name DOS forbids is refused whole, each one
// named (exit code 1). The archive itself is never packed. Exit codes are PKZIP's:
// 3 archive error, 12 nothing to do, 13 archive not found, 14 disk full,
// 15 archive cannot be written, 16 bad switch, 18 a file cannot be opened.

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>

#include "adapter.h"

namespace archivers {
namespace {

constexpr const char* kName = "PKZIP";

// zip's exit codes follow PKZIP's; the few of its own map onto the nearest
// PKZIP meaning.
int from_zip(const ToolResult& r) {
    if (!r.started) return 127;
    const int c = r.exit_code;
    switch (c) {
        case 5:
        case 6:
        case 8:
            return 3;  // format errors, entry too large, test failed
        case 7:
        case 19:
            return 16;
        case 9:
            return 255;
        case 10:
            return 15;
        case 11:
            return 18;
        default:
            break;
    }
    if (c <= 4 || (c >= 12 && c <= 18)) return c;
    return 255;
}

// The packed files whose contents the old archive does not hold exactly:
// no entry of the name, or one of another size or CRC-32. Dates decide
// nothing, so a file put back with an older date (a copy from a backup) and
// one rewritten within the two seconds of its entry's time both count.
std::vector<std::string> changed_files(const std::vector<TreeItem>& items,
                                       const std::string& archive) {
    const ArchiveIndex old = read_archive(Format::zip, archive);
    std::unordered_map<std::string, const Entry*> entries;
    for (const Entry& e : old.entries) entries.emplace(e.name, &e);
    std::vector<std::string> changed;
    for (const TreeItem& item : items) {
        const auto it = entries.find(item.name);
        if (it == entries.end()) {
            changed.push_back(item.name);
            continue;
        }
        if (item.directory) continue;
        const Entry& e = *it->second;
        if (e.size != item.size || file_crc32(item.name) != std::optional<std::uint32_t>(e.crc))
            changed.push_back(item.name);
    }
    return changed;
}

bool write_names(const std::string& host_path, const std::vector<std::string>& names) {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    for (const std::string& n : names) out << n << '\n';
    out.flush();
    return static_cast<bool>(out);
}

struct Options {
    bool move = false, keep_directories = false, recurse = false, paths = false, update = false;
    bool remove = false;
    std::string level;       // zip's "-0".."-9"
    std::string names_file;  // -@OUT
    std::string archive;
    std::vector<std::string> specs;
    std::vector<std::string> list_files;  // @LIST
};

// One switch word; false for one PKZIP does not know here.
bool take_switch(const std::string& u, Options& o) {
    if (u == "-M") return o.move = true;
    if (u == "-M-") return o.move = o.keep_directories = true;
    if (u == "-U") return o.update = true;
    if (u == "-D") return o.remove = true;
    if (u == "-EX") return !(o.level = "-9").empty();
    if (u == "-EN") return !(o.level = "-6").empty();
    if (u == "-EF") return !(o.level = "-3").empty();
    if (u == "-ES") return !(o.level = "-1").empty();
    if (u == "-E0") return !(o.level = "-0").empty();
    if (u.rfind("-&", 0) == 0) {
        // Spanning switches of a diskette archive: the diskette is a directory
        // here, so the archive is written whole; verifying is the test that
        // every packing run makes. Nothing is formatted or wiped.
        std::string kind = u.substr(2);
        if (!kind.empty() && kind.back() == 'V') kind.pop_back();
        return kind == "W" || kind == "F" || kind == "U" || kind == "FL" || kind == "UL";
    }
    if (u.size() >= 2 && u.find_first_not_of("RP", 1) == std::string::npos) {
        for (char c : u.substr(1)) (c == 'R' ? o.recurse : o.paths) = true;
        return true;
    }
    return false;
}

int write_name_list(const Options& o, const std::string& target) {
    std::vector<std::string> names;
    for (const TreeItem& item : walk_tree(o.specs, o.recurse, {target})) {
        if (item.directory && !o.paths) continue;
        names.push_back(item.name);
    }
    if (!write_list_file(o.names_file, names)) {
        complain(kName, "cannot write " + o.names_file);
        return 14;
    }
    return 0;
}

// Runs the test and installs the new archive; 0 or an exit code.
int test_and_install(const std::string& temporary, const std::string& target, ArchiveIndex& index) {
    const ToolResult test = run_tool({"unzip", "-X", "-tqq", temporary}, "", true);
    if (!test.started) return 127;
    index = read_archive(Format::zip, temporary);
    if (test.exit_code != 0 || index.result != ReadResult::ok) {
        complain(kName, "the new archive failed its test; nothing was changed");
        return 3;
    }
    if (!install_archive(temporary, target)) {
        complain(kName, "the new archive could not be put in place; nothing was changed");
        return 14;
    }
    return 0;
}

int remove_entries(const Options& o, const std::string& target) {
    std::vector<std::string> names;
    for (const std::string& list : o.list_files) {
        std::vector<std::string> lines;
        if (!read_list_file(list, lines)) {
            complain(kName, "cannot read the list " + list);
            return 18;
        }
        names.insert(names.end(), lines.begin(), lines.end());
    }
    names.insert(names.end(), o.specs.begin(), o.specs.end());
    if (names.empty()) return 12;
    WorkDirectory work(target);
    const std::string temporary = work.file("NEW.ZIP");
    if (!work.ok() || !copy_file(target, temporary) || !write_names(work.file("NAMES"), names))
        return 14;
    const int code =
        from_zip(run_tool({"zip", "-X", "-q", "-d", "-nw", temporary, "-@"}, work.file("NAMES")));
    if (code != 0) return code;
    ArchiveIndex index;
    return test_and_install(temporary, target, index);
}

int pack(const Options& o, const std::string& target) {
    std::vector<std::string> refused;
    const std::vector<TreeItem> items = walk_tree(o.specs, o.recurse, {target}, &refused);
    if (refuse_tree(kName, refused)) return 1;
    std::vector<TreeItem> packed;
    bool any_file = false;
    for (const TreeItem& item : items) {
        if (item.directory && !o.paths) continue;
        any_file = any_file || !item.directory;
        packed.push_back(item);
    }
    const bool old_exists = access(target.c_str(), F_OK) == 0;
    if (!any_file && !(o.update && old_exists)) {
        complain(kName, "nothing to pack");
        return 12;
    }
    if (old_exists && access(target.c_str(), W_OK) != 0) {
        complain(kName, "the archive is read-only");
        return 15;
    }
    // An update packs only what the archive does not hold exactly already.
    std::vector<std::string> names;
    if (o.update && old_exists) {
        names = changed_files(packed, target);
    } else {
        for (const TreeItem& item : packed) names.push_back(item.name);
    }
    WorkDirectory work(target);
    if (!work.ok()) return 15;
    const std::string temporary = work.file("NEW.ZIP");
    // Packing adds to an archive that exists: entries of files not packed
    // now (never unpacked, or already moved by a run that was cut short)
    // stay in it.
    if (old_exists && !copy_file(target, temporary)) return 14;
    if (!names.empty()) {
        if (!write_names(work.file("NAMES"), names)) return 14;
        std::vector<std::string> argv{"zip", "-X", "-q", "-nw"};
        if (!o.level.empty()) argv.push_back(o.level);
        if (!o.paths) argv.push_back("-j");
        argv.insert(argv.end(), {temporary, "-@"});
        const int code = from_zip(run_tool(argv, work.file("NAMES")));
        if (code != 0) return code;
    }
    if (!mark_attributes(Format::zip, temporary, items)) return 3;
    ArchiveIndex index;
    if (const int failed = test_and_install(temporary, target, index); failed != 0) return failed;
    if (!o.move) return 0;
    const std::size_t kept = remove_packed(items, index, !o.keep_directories);
    if (kept != 0) {
        complain(kName, std::to_string(kept) + " packed file(s) changed or could not be deleted");
        return 18;
    }
    return 0;
}

}  // namespace

int run_pkzip(const Words& words) {
    Options o;
    for (const std::string& w : words) {
        const std::string u = upper(w);
        if (u.rfind("-@", 0) == 0 && u.size() > 2) {
            o.names_file = w.substr(2);
        } else if (u[0] == '@' && u.size() > 1) {
            o.list_files.push_back(w.substr(1));
        } else if (u[0] == '-' || u[0] == '/') {
            if (!take_switch(u, o)) {
                complain(kName, "unknown switch " + w);
                return 16;
            }
        } else if (o.archive.empty()) {
            o.archive = w;
        } else {
            o.specs.push_back(w);
        }
    }
    if (o.archive.empty()) {
        complain(kName, "no archive named");
        return 16;
    }
    const std::string dos_archive = with_extension(o.archive, ".ZIP");
    const std::string target = host_path_of(dos_archive);
    if (target.empty()) {
        complain(kName, dos_archive + ": the directory does not exist");
        return 15;
    }
    if (!o.names_file.empty()) return write_name_list(o, target);
    if (o.remove) {
        if (access(target.c_str(), F_OK) != 0) {
            complain(kName, dos_archive + ": the archive does not exist");
            return 13;
        }
        return remove_entries(o, target);
    }
    if (!o.list_files.empty()) {
        complain(kName, "list files are taken only with -d");
        return 16;
    }
    return pack(o, target);
}

}  // namespace archivers

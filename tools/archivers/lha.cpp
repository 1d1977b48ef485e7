// LHA.EXE over lhasa (unpacking, testing) and jlha (packing, lh5). Command
// lines, switches written "/" or "-" and grouped ("/r2x1z2"):
//
//   LHA x ARCHIVE                       unpack with directories
//   LHA m [/r2] [/x1] [/z2] ARCHIVE [spec...]   pack and move
//   LHA l ARCHIVE                       listing on stdout
//   LHA t ARCHIVE                       test
//
// Packing writes the new archive in a work directory beside the target, tests
// it with lhasa, renames it over the target and only then deletes the packed
// files whose contents the archive holds exactly (directories stay). A tree
// with a link, a pipe, a name DOS forbids, two names of a folder that differ
// only in case or a name beyond ASCII is refused unchanged, each file named
// (exit code 1). Unpacking never
// overwrites: a file that holds exactly what the archive holds (an earlier
// unpack that was killed put it there) counts as unpacked; any other is kept
// and the exit code is 1. Exit codes are LHA's: 1 error (a file in the way,
// a tree that cannot be held as it is), 2 fatal error (missing or damaged
// archive or entry, bad switch), 3 the disk is full.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>

#include "adapter.h"

namespace archivers {
namespace {

constexpr const char* kName = "LHA";

// Below this much free space a failed write counts as a full disk.
constexpr std::uint64_t kNearlyFull = 64 * 1024;

int write_failure(const std::string& host_path) {
    return free_bytes(host_path) < kNearlyFull ? 3 : 2;
}

// One switch group: letters r, x and z, each with an optional digit.
bool known_switches(const std::string& group, bool& recurse) {
    if (group.empty()) return false;
    for (std::size_t i = 0; i < group.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(group[i])));
        if (c != 'r' && c != 'x' && c != 'z') return false;
        char digit = 0;
        if (i + 1 < group.size() && std::isdigit(static_cast<unsigned char>(group[i + 1])))
            digit = group[++i];
        if (digit > '2') return false;
        if (c == 'r') recurse = digit != '0';
    }
    return true;
}

// The name lhasa unpacks a stored name to: one without a small letter (a
// DOS name) is written in small letters.
std::string unpacked_form(std::string name) {
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }))
        return name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Adds to refused the names to pack that lhasa would unpack onto one file
// (README.TXT and readme.txt): only one of them could come back.
void refuse_folded_names(const std::vector<TreeItem>& items, std::vector<std::string>& refused) {
    // Folders folded onto one are one folder in the work directory, which
    // loses nothing; files folded onto one lose all but one.
    std::map<std::string, std::vector<std::string>> by_form;
    for (const TreeItem& item : items) {
        if (!item.directory) by_form[unpacked_form(item.name)].push_back(item.name);
    }
    for (const auto& [form, names] : by_form) {
        if (names.size() < 2) continue;
        for (const std::string& name : names)
            refused.push_back(name +
                              ": another name differs from it only in case, and LHA "
                              "would unpack both as " +
                              form);
    }
}

int extract(const std::string& dos_archive, const std::string& host, const ArchiveIndex& index) {
    if (auto bad = first_unsafe_entry(index)) {
        complain(kName, dos_archive + ": " + *bad + "; nothing was unpacked");
        return 2;
    }
    std::vector<const Entry*> all;
    for (const Entry& e : index.entries) all.push_back(&e);
    const TargetName as_stored = [](const Entry& e) { return e.name; };
    const TakenTargets taken_names = taken_targets(all, Format::lha, as_stored);
    for (const Entry* e : taken_names.in_the_way)
        complain(kName, e->name + " exists; it was not overwritten");
    std::vector<const Entry*> files;
    for (const Entry* e : all) {
        if (!e->directory) {
            if (!taken(taken_names, e)) files.push_back(e);
        } else if (!make_directory_levels(e->name)) {
            return write_failure("./");
        }
    }
    restore_attributes(taken_names.in_place);
    const int in_the_way = taken_names.in_the_way.empty() ? 0 : 1;
    if (files.empty()) return in_the_way;
    // lhasa writes names without a small letter in small letters, so it
    // unpacks into a work directory and each entry is moved into place under
    // its stored name; a failed unpack puts nothing in place.
    WorkDirectory work("./x");
    if (!work.ok()) return write_failure("./");
    const ToolResult r = run_tool({"lhasa", "xqw=" + work.path(), host});
    if (!r.started) return 127;
    if (r.exit_code != 0) return free_bytes("./") < kNearlyFull ? 3 : 2;
    std::vector<const Entry*> left_alone = taken_names.in_place;
    left_alone.insert(left_alone.end(), taken_names.in_the_way.begin(),
                      taken_names.in_the_way.end());
    const PlacedFiles placed =
        place_unpacked(kName, work, files, Format::lha, as_stored, left_alone);
    if (placed.not_placed) return write_failure("./");
    if (placed.left_out) return 2;
    return placed.in_the_way ? 1 : in_the_way;
}

int pack(const std::vector<std::string>& specs, bool recurse, const std::string& target) {
    std::vector<std::string> refused;
    // jlha stores a character beyond ASCII as another (a UTF-8 name comes
    // back in Latin-1, or as "?"), and two names that lhasa unpacks onto one
    // file cannot both come back. Such a tree is refused before anything
    // moves.
    NameLimits limits;
    limits.ascii_only = true;
    const std::vector<TreeItem> items = walk_tree(specs, recurse, {target}, &refused, limits);
    refuse_folded_names(items, refused);
    if (refuse_tree(kName, refused)) return 1;
    // jlha takes a directory with everything below it, so only files and
    // empty directories are named.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TreeItem& item = items[i];
        if (!item.directory) {
            names.push_back(item.name);
        } else if (i + 1 == items.size() || items[i + 1].name.rfind(item.name, 0) != 0) {
            names.push_back(item.name.substr(0, item.name.size() - 1));
        }
    }
    if (names.empty()) {
        complain(kName, "no files to pack");
        return 1;
    }
    WorkDirectory work(target);
    if (!work.ok()) return write_failure(target);
    const std::string temporary = work.file("NEW.LZH");
    if (access(target.c_str(), F_OK) == 0 && !copy_file(target, temporary))
        return write_failure(target);
    std::vector<std::string> argv{"jlha", "a", temporary};
    argv.insert(argv.end(), names.begin(), names.end());
    const ToolResult packed = run_tool(argv, "", true);
    if (!packed.started) return 127;
    if (packed.exit_code != 0) return write_failure(target);
    if (!mark_attributes(Format::lha, temporary, items)) return 2;
    const ToolResult test = run_tool({"lhasa", "tq", temporary});
    const ArchiveIndex index = read_archive(Format::lha, temporary);
    if (!test.started) return 127;
    if (test.exit_code != 0 || index.result != ReadResult::ok) {
        complain(kName, "the new archive failed its test; nothing was changed");
        return 1;
    }
    // Every packed file must be held under its own name before the new
    // archive takes the old one's place: a name the tool changed would
    // leave the file behind and the archive with a name the tree lacks.
    std::unordered_set<std::string> held;
    for (const Entry& e : index.entries) held.insert(e.name);
    std::vector<std::string> renamed;
    for (const TreeItem& item : items) {
        if (!item.directory && held.count(item.name) == 0) renamed.push_back(item.name);
    }
    if (!renamed.empty()) {
        for (const std::string& name : renamed)
            complain(kName, name + ": the archive does not hold it under its name");
        complain(kName, "nothing was changed");
        return 1;
    }
    if (!install_archive(temporary, target)) {
        complain(kName, "the new archive could not be put in place; nothing was changed");
        return write_failure(target);
    }
    const std::size_t kept = remove_packed(items, index, false);
    if (kept != 0) {
        complain(kName, std::to_string(kept) + " packed file(s) changed or could not be deleted");
        return 1;
    }
    return 0;
}

}  // namespace

int run_lha(const Words& words) {
    if (words.empty()) {
        complain(kName, "no command");
        return 2;
    }
    const std::string command = upper(words[0]);
    if (command != "X" && command != "M" && command != "L" && command != "T") {
        complain(kName, "unknown command " + words[0]);
        return 2;
    }
    bool recurse = false;
    std::string archive;
    std::vector<std::string> specs;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w[0] == '-' || w[0] == '/') {
            if (!known_switches(w.substr(1), recurse)) {
                complain(kName, "unknown switch " + w);
                return 2;
            }
        } else if (archive.empty()) {
            archive = w;
        } else {
            specs.push_back(w);
        }
    }
    if (archive.empty()) {
        complain(kName, "no archive named");
        return 2;
    }
    const std::string dos_archive = with_extension(archive, ".LZH");
    const std::string host = host_path_of(dos_archive);
    if (command == "M") {
        if (host.empty()) {
            complain(kName, dos_archive + ": the directory does not exist");
            return 2;
        }
        return pack(specs, recurse, host);
    }
    const ArchiveIndex index = read_archive(Format::lha, host);
    if (index.result != ReadResult::ok) {
        complain(kName, dos_archive + ": " + index.problem);
        return 2;
    }
    if (command == "L") {
        print_lha_listing(dos_archive, index);
        return 0;
    }
    if (command == "T") {
        const ToolResult r = run_tool({"lhasa", "tq", host});
        return !r.started ? 127 : r.exit_code == 0 ? 0 : 1;
    }
    return extract(dos_archive, host, index);
}

}  // namespace archivers

// ARJ.EXE over the arj program. Command lines:
//
//   ARJ x [-r] [-jf] [-jyc] ARCHIVE              unpack with directories
//   ARJ m [-r] [-jf] [-js] [-jt] [-m0..-m4] [-jm] ARCHIVE [spec...]   pack and move
//   ARJ l ARCHIVE                                listing on stdout
//   ARJ t ARCHIVE                                test
//
// Packing writes the new archive in a work directory beside the target, tests
// it, renames it over the target and only then deletes the packed files whose
// contents the archive holds exactly (directories stay). Files whose name
// begins with "." at the top of the tree cannot be packed by arj, and a tree
// with a link, a pipe or a name DOS forbids cannot be held as it is: such a
// tree is refused unchanged, each file named (exit code 6). Unpacking never overwrites a file:
// one that holds exactly what the archive holds (an earlier unpack that was
// killed put it there) counts as unpacked; any other is kept and the exit
// code is 2, as when ARJ asked about it. arj unpacks into a work directory,
// and only files that arrived whole are put in place. Exit codes are ARJ's:
// 1 warning, 2 fatal error, 3 CRC error (damaged archive), 5 disk full, 6 cannot open, 7 bad
// command line, 9 not an ARJ archive.

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "adapter.h"

namespace archivers {
namespace {

constexpr const char* kName = "ARJ";

int from_arj(const ToolResult& r) {
    return r.started ? r.exit_code : 127;
}

int read_error(const std::string& dos_archive, const ArchiveIndex& index) {
    complain(kName, dos_archive + ": " + index.problem);
    switch (index.result) {
        case ReadResult::missing:
            return 6;
        case ReadResult::not_archive:
            return 9;
        default:
            return 3;
    }
}

int extract(const std::string& dos_archive, const std::string& host, const ArchiveIndex& index) {
    if (auto bad = first_unsafe_entry(index)) {
        complain(kName, dos_archive + ": " + *bad + "; nothing was unpacked");
        return 3;
    }
    std::vector<const Entry*> all;
    for (const Entry& e : index.entries) all.push_back(&e);
    const TargetName as_stored = [](const Entry& e) { return e.name; };
    const TakenTargets taken_names = taken_targets(all, Format::arj, as_stored);
    for (const Entry* e : taken_names.in_the_way)
        complain(kName, e->name + " exists; it was not overwritten");
    std::vector<const Entry*> wanted;
    for (const Entry* e : all) {
        if (e->directory) {
            if (!make_directory_levels(e->name)) {
                complain(kName, e->name + " cannot be made");
                return 2;
            }
        } else if (!taken(taken_names, e)) {
            wanted.push_back(e);
        }
    }
    restore_attributes(taken_names.in_place);
    if (wanted.empty()) return taken_names.in_the_way.empty() ? 0 : 2;
    // arj writes each file in place as it goes and, when it is stopped, leaves
    // the one it was writing cut short: it unpacks into a work directory, and
    // only the files that arrived whole are put in place, none when arj failed.
    WorkDirectory work("./x");
    if (!work.ok()) {
        complain(kName, "no work directory can be made here");
        return 2;
    }
    // The base directory ends in "/": arj takes it so.
    const int code = from_arj(run_tool({"arj", "x", host, work.path() + "/", "-y"}));
    if (code > 1) {
        complain(kName, "nothing was unpacked");
        return code;
    }
    // arj unpacked every file; those whose name is taken stay where they are.
    std::vector<const Entry*> left_alone = taken_names.in_place;
    left_alone.insert(left_alone.end(), taken_names.in_the_way.begin(),
                      taken_names.in_the_way.end());
    const PlacedFiles placed =
        place_unpacked(kName, work, wanted, Format::arj, as_stored, left_alone);
    if (placed.left_out) return 3;
    if (placed.not_placed) return 5;
    if (placed.in_the_way || !taken_names.in_the_way.empty()) return 2;
    return code;
}

int pack(const std::vector<std::string>& specs, bool recurse, const std::vector<std::string>& pass,
         const std::string& target) {
    std::vector<std::string> refused;
    const std::vector<TreeItem> items = walk_tree(specs, recurse, {target}, &refused);
    if (refuse_tree(kName, refused)) return 6;
    std::vector<std::string> names;
    for (const TreeItem& item : items) {
        if (!item.directory) names.push_back(item.name);
    }
    if (names.empty()) {
        complain(kName, "no files to pack");
        return 1;
    }
    // arj loops for ever on a name beginning with "." in the directory it
    // packs from (deeper ones are fine): such a tree is refused unchanged.
    for (const std::string& n : names) {
        if (n[0] == '.') {
            complain(kName,
                     n + ": arj cannot pack a name beginning with \".\" here; nothing was changed");
            return 6;
        }
    }
    WorkDirectory work(target);
    if (!work.ok()) return 6;
    const std::string temporary = work.file("NEW.ARJ");
    if (access(target.c_str(), F_OK) == 0 && !copy_file(target, temporary)) return 5;
    {
        std::ofstream list(work.file("NAMES"), std::ios::binary);
        for (const std::string& n : names) list << n << '\n';
        if (!list) return 5;
    }
    std::vector<std::string> argv{"arj", "a", temporary, "-y"};
    argv.insert(argv.end(), pass.begin(), pass.end());
    argv.push_back("!" + work.file("NAMES"));
    const int code = from_arj(run_tool(argv));
    if (code > 1) return code;
    if (!mark_attributes(Format::arj, temporary, items)) return 3;
    const ToolResult test = run_tool({"arj", "t", temporary, "-y"}, "", true);
    const ArchiveIndex index = read_archive(Format::arj, temporary);
    if (!test.started) return 127;
    if (test.exit_code != 0 || index.result != ReadResult::ok) {
        complain(kName, "the new archive failed its test; nothing was changed");
        return test.exit_code != 0 ? test.exit_code : 3;
    }
    if (!install_archive(temporary, target)) {
        complain(kName, "the new archive could not be put in place; nothing was changed");
        return 5;
    }
    const std::size_t kept = remove_packed(items, index, false);
    if (kept != 0) {
        complain(kName, std::to_string(kept) + " packed file(s) changed or could not be deleted");
        return 1;
    }
    return code;
}

}  // namespace

int run_arj(const Words& words) {
    if (words.empty()) {
        complain(kName, "no command");
        return 7;
    }
    const std::string command = upper(words[0]);
    if (command != "X" && command != "M" && command != "L" && command != "T") {
        complain(kName, "unknown command " + words[0]);
        return 7;
    }
    bool recurse = false;
    std::vector<std::string> pass;  // switches arj itself takes for packing
    std::string archive;
    std::vector<std::string> specs;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const std::string u = upper(w);
        if (u[0] == '-' || u[0] == '/') {
            const std::string s = u.substr(1);
            if (s == "R") {
                recurse = true;
            } else if (s == "JF" || s == "JYC" || s == "JT") {
                // Paths are always kept, directories always made, and every
                // new archive is tested before it replaces the old one.
            } else if (s == "JS" || s == "JM" ||
                       (s.size() == 2 && s[0] == 'M' && s[1] >= '0' && s[1] <= '4')) {
                pass.push_back("-" + std::string(1, static_cast<char>(std::tolower(s[0]))) +
                               (s.size() > 1 ? std::string(1, static_cast<char>(std::tolower(s[1])))
                                             : std::string()));
            } else {
                complain(kName, "unknown switch " + w);
                return 7;
            }
        } else if (archive.empty()) {
            archive = w;
        } else {
            specs.push_back(w);
        }
    }
    if (archive.empty()) {
        complain(kName, "no archive named");
        return 7;
    }
    const std::string dos_archive = with_extension(archive, ".ARJ");
    const std::string host = host_path_of(dos_archive);
    if (command == "M") {
        if (host.empty()) {
            complain(kName, dos_archive + ": the directory does not exist");
            return 6;
        }
        return pack(specs, recurse, pass, host);
    }
    const ArchiveIndex index = read_archive(Format::arj, host);
    if (index.result != ReadResult::ok) return read_error(dos_archive, index);
    if (command == "L") {
        print_arj_listing(dos_archive, index);
        return 0;
    }
    if (command == "T") return from_arj(run_tool({"arj", "t", host, "-y"}, "", true));
    return extract(dos_archive, host, index);
}

}  // namespace archivers

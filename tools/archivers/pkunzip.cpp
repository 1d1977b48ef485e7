// PKUNZIP.EXE over Info-ZIP unzip. Command lines:
//
//   PKUNZIP -d [-en] ARCHIVE [@LIST] [-x@LIST] [spec...]   unpack with directories
//   PKUNZIP -vb ARCHIVE [@LIST] [-x@LIST]                  brief listing on stdout
//   PKUNZIP -t ARCHIVE                                     test
//   PKUNZIP ARCHIVE -@OUT [@LIST] [-x@LIST]                entry names into OUT
//
// "@LIST" names entries to take and "-x@LIST" entries to leave, one DOS file
// spec per line. Files that exist already are never overwritten. One that
// holds exactly what the archive holds (an earlier unpack that was killed
// put it there) counts as unpacked; any other is left as it is, the rest is
// unpacked, and the exit code 1 says a file was not unpacked. unzip unpacks into a work directory,
// and only the files that arrived whole are put in place: a failed unpack leaves no part of a file.
// Exit codes are PKUNZIP's: 1 warning, 3 damaged archive, 9 archive not found, 10 bad command line,
// 11 no matching files, 50 disk full, 51 unexpected end of archive, 255 stopped.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "adapter.h"

namespace archivers {
namespace {

constexpr const char* kName = "PKUNZIP";

// unzip's exit codes follow PKUNZIP's; the few of its own map onto the
// nearest PKUNZIP meaning.
int from_unzip(const ToolResult& r) {
    if (!r.started) return 127;
    const int c = r.exit_code;
    if (c <= 3 || c == 9 || c == 10 || c == 11 || c == 50 || c == 51) return c;
    if (c >= 4 && c <= 8) return 4;
    if (c == 81 || c == 82) return 3;  // unsupported method or encryption: cannot be unpacked
    return 255;                        // stopped by the user or a signal
}

// unzip reads its name arguments as patterns: brackets make the pattern
// characters literal.
std::string literal(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '[' || c == '*' || c == '?') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

int run_pkunzip(const Words& words) {
    enum class Mode { extract, list, test, names } mode = Mode::extract;
    bool paths = false;
    std::string archive, names_file;
    std::vector<std::string> includes, excludes;
    for (const std::string& w : words) {
        const std::string u = upper(w);
        if (u == "-D") {
            paths = true;
        } else if (u == "-EN") {
            // Unpacking order is by the archive's directory either way.
        } else if (u == "-VB" || u == "-V") {
            mode = Mode::list;
        } else if (u == "-T") {
            mode = Mode::test;
        } else if (u.rfind("-X@", 0) == 0 && u.size() > 3) {
            if (!read_list_file(w.substr(3), excludes)) {
                complain(kName, "cannot read the list " + w.substr(3));
                return 10;
            }
        } else if (u.rfind("-@", 0) == 0 && u.size() > 2) {
            mode = Mode::names;
            names_file = w.substr(2);
        } else if (u[0] == '@' && u.size() > 1) {
            std::vector<std::string> lines;
            if (!read_list_file(w.substr(1), lines)) {
                complain(kName, "cannot read the list " + w.substr(1));
                return 10;
            }
            includes.insert(includes.end(), lines.begin(), lines.end());
        } else if (u[0] == '-' || u[0] == '/') {
            complain(kName, "unknown switch " + w);
            return 10;
        } else if (archive.empty()) {
            archive = w;
        } else {
            includes.push_back(w);
        }
    }
    if (archive.empty()) {
        complain(kName, "no archive named");
        return 10;
    }
    const std::string dos_archive = with_extension(archive, ".ZIP");
    const std::string host = host_path_of(dos_archive);
    const ArchiveIndex index = read_archive(Format::zip, host);
    if (index.result == ReadResult::missing) {
        complain(kName, dos_archive + ": " + index.problem);
        return 9;
    }
    if (index.result != ReadResult::ok) {
        complain(kName, dos_archive + ": " + index.problem);
        return 3;
    }

    std::vector<const Entry*> chosen;
    for (const Entry& e : index.entries) {
        const auto matches = [&](const std::vector<std::string>& specs) {
            for (const std::string& s : specs) {
                if (spec_matches(s, e.name)) return true;
            }
            return false;
        };
        if (!includes.empty() && !matches(includes)) continue;
        if (matches(excludes)) continue;
        chosen.push_back(&e);
    }
    const bool selective = !includes.empty() || !excludes.empty();

    switch (mode) {
        case Mode::names: {
            std::vector<std::string> lines;
            for (const Entry* e : chosen) lines.push_back(e->name);
            if (!write_list_file(names_file, lines)) {
                complain(kName, "cannot write " + names_file);
                return 50;
            }
            return 0;
        }
        case Mode::list:
            if (selective && chosen.empty()) return 11;
            print_zip_listing(chosen);
            return 0;
        case Mode::test:
            return from_unzip(run_tool({"unzip", "-X", "-tqq", host}));
        case Mode::extract:
            break;
    }

    if (chosen.empty()) {
        complain(kName, "no matching files");
        return 11;
    }
    for (const Entry* e : chosen) {
        const ArchiveIndex one{ReadResult::ok, {}, {*e}};
        if (auto bad = first_unsafe_entry(one)) {
            complain(kName, dos_archive + ": " + *bad + "; nothing was unpacked");
            return 3;
        }
    }
    // Names below the current directory: the stored path with -d, the last
    // component without.
    const auto target_of = [paths](const Entry* e) {
        if (paths) return e->name;
        const std::size_t cut = e->name.rfind('/', e->name.size() - (e->directory ? 2 : 1));
        return cut == std::string::npos ? e->name : e->name.substr(cut + 1);
    };
    std::vector<const Entry*> files;
    for (const Entry* e : chosen) {
        if (e->directory) {
            if (paths && !make_directory_levels(e->name)) {
                complain(kName, e->name + " cannot be made");
                return 50;
            }
            continue;
        }
        files.push_back(e);
    }
    const TargetName target = [&](const Entry& e) { return target_of(&e); };
    const TakenTargets taken_names = taken_targets(files, Format::zip, target);
    const std::vector<const Entry*>& in_the_way = taken_names.in_the_way;
    for (const Entry* e : in_the_way)
        complain(kName, target_of(e) + " exists; it was not overwritten");
    std::vector<const Entry*> wanted;
    for (const Entry* e : files) {
        if (!taken(taken_names, e)) wanted.push_back(e);
    }
    {
        // Files an earlier unpack put in place get their bits back, in case
        // it was stopped before it gave them.
        std::vector<Entry> in_place;
        for (const Entry* e : taken_names.in_place) {
            in_place.push_back(*e);
            in_place.back().name = target_of(e);
        }
        std::vector<const Entry*> named;
        for (const Entry& e : in_place) named.push_back(&e);
        restore_attributes(named);
    }
    if (wanted.empty()) return in_the_way.empty() ? 0 : 1;

    // unzip writes into a work directory; only files that arrived whole are
    // then put in place, so a failed unpack (a full disk, a damaged entry)
    // leaves no part of a file in the tree.
    WorkDirectory work("./x");
    if (!work.ok()) {
        complain(kName, "no work directory can be made here");
        return 50;
    }
    std::vector<std::string> argv{"unzip", "-X", "-qq", "-n"};
    if (!paths) argv.push_back("-j");
    argv.insert(argv.end(), {host, "-d", work.path()});
    if (selective || wanted.size() != files.size()) {
        for (const Entry* e : wanted) argv.push_back(literal(e->name));
    }
    int code = from_unzip(run_tool(argv));
    if (code != 0 && code != 1) {
        complain(kName, "nothing was unpacked");
        return code;
    }
    const PlacedFiles placed = place_unpacked(kName, work, wanted, Format::zip, target);
    if (code == 0 && placed.left_out) code = 3;
    if (code == 0 && placed.not_placed) code = 50;
    if (code == 0 && placed.in_the_way) code = 1;
    if (code == 0 && !in_the_way.empty()) return 1;
    return code;
}

}  // namespace archivers

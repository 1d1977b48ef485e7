// DOS paths, file specs, list files and the tree on disk, as the adapters
// see them: arguments are DOS paths mapped through the platform layer; the
// tree is walked from the host working directory, which is the DOS current
// directory the launcher started us in. The walk follows no link, and names
// what the archives cannot hold as it is (a link, a pipe, a socket, a device,
// a name DOS forbids, which the unpack would refuse): packing refuses such a
// tree before anything moves, as the internal ZIP engine does.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "adapter.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/text_files.h"

namespace archivers {

std::string upper(std::string text) {
    platform::ascii_upper_in_place(text);
    return text;
}

std::string host_path_of(const std::string& dos_path) {
    const platform::MappedPath m = platform::map_path(dos_path);
    if (m.error != platform::kDosOk && m.error != platform::kDosFileNotFound) return {};
    return m.host;
}

std::string with_extension(const std::string& dos_name, const char* extension) {
    const std::size_t last = dos_name.find_last_of("\\/:");
    const std::size_t base = last == std::string::npos ? 0 : last + 1;
    if (dos_name.find('.', base) != std::string::npos) return dos_name;
    return dos_name + extension;
}

bool spec_matches(const std::string& spec, const std::string& entry_name) {
    std::string s = spec;
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string name = entry_name;
    if (!name.empty() && name.back() == '/') name.pop_back();
    const std::size_t s_cut = s.rfind('/');
    const std::size_t n_cut = name.rfind('/');
    const std::string n_base = n_cut == std::string::npos ? name : name.substr(n_cut + 1);
    if (s_cut == std::string::npos) return platform::dos_wildcard_match(s, n_base);
    std::string s_dir = s.substr(0, s_cut);
    while (!s_dir.empty() && s_dir[0] == '/') s_dir.erase(0, 1);
    const std::string n_dir = n_cut == std::string::npos ? std::string() : name.substr(0, n_cut);
    return upper(s_dir) == upper(n_dir) &&
           platform::dos_wildcard_match(s.substr(s_cut + 1), n_base);
}

bool read_list_file(const std::string& dos_path, std::vector<std::string>& lines) {
    std::vector<std::string> raw;
    if (platform::read_text_lines(dos_path, raw, 4096) != platform::kDosOk) return false;
    lines.clear();
    for (std::string& line : raw) {
        const std::size_t begin = line.find_first_not_of(" \t");
        if (begin == std::string::npos) continue;
        const std::size_t end = line.find_last_not_of(" \t");
        lines.push_back(line.substr(begin, end - begin + 1));
    }
    return true;
}

bool write_list_file(const std::string& dos_path, const std::vector<std::string>& lines) {
    return platform::write_text_file_atomically(dos_path, lines) == platform::kDosOk;
}

namespace {

// A name with a byte beyond ASCII.
bool beyond_ascii(const std::string& name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

struct Walker {
    const std::vector<std::string>& specs;
    bool recurse;
    NameLimits limits;
    std::vector<std::pair<dev_t, ino_t>> skip;  // the files left out, by identity
    std::vector<TreeItem> out;
    std::vector<std::string> refused;

    bool skipped(const struct stat& st) const {
        return std::find(skip.begin(), skip.end(), std::make_pair(st.st_dev, st.st_ino)) !=
               skip.end();
    }
    bool wanted(const std::string& name) const {
        if (specs.empty()) return true;
        return std::any_of(specs.begin(), specs.end(), [&](const std::string& s) {
            return platform::dos_wildcard_match(s, name);
        });
    }
    // Nothing is followed: a link is an entry of its own, which is refused
    // when it would be packed (as a file matching the specs, or as a
    // directory the walk would enter), and so is a pipe, socket or device.
    void walk(const std::string& prefix) {
        DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
        if (!dir) return;
        std::vector<std::string> names;
        while (dirent* d = readdir(dir)) {
            const std::string n = d->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            const std::string rel = prefix + n;
            struct stat st {};
            if (lstat(rel.c_str(), &st) != 0) continue;
            if (skipped(st)) continue;
            if (S_ISDIR(st.st_mode)) {
                if (!recurse || is_work_directory(rel, n)) continue;
                if (platform::has_forbidden_character(n)) {
                    refused.push_back(rel + "/: the name holds a character DOS forbids");
                    continue;
                }
                if (limits.ascii_only && beyond_ascii(n)) {
                    refused.push_back(rel + "/: the name holds a character beyond ASCII");
                    continue;
                }
                out.push_back({rel + "/", 0, true});
                walk(rel + "/");
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                struct stat target {};
                const bool to_directory =
                    stat(rel.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
                if (to_directory ? recurse : wanted(n))
                    refused.push_back(rel + ": a symbolic link");
                continue;
            }
            if (!wanted(n)) continue;
            if (!S_ISREG(st.st_mode)) {
                refused.push_back(rel + ": not a plain file (a pipe, socket or device)");
            } else if (platform::has_forbidden_character(n)) {
                refused.push_back(rel + ": the name holds a character DOS forbids");
            } else if (limits.ascii_only && beyond_ascii(n)) {
                refused.push_back(rel + ": the name holds a character beyond ASCII");
            } else {
                out.push_back({rel, static_cast<std::uint64_t>(st.st_size), false});
            }
        }
    }
};

}  // namespace

std::vector<TreeItem> walk_tree(const std::vector<std::string>& specs, bool recurse,
                                const std::vector<std::string>& skip,
                                std::vector<std::string>* refused, NameLimits limits) {
    Walker w{specs, recurse, limits, {}, {}, {}};
    for (const std::string& s : skip) {
        struct stat st {};
        if (stat(s.c_str(), &st) == 0) w.skip.emplace_back(st.st_dev, st.st_ino);
    }
    w.walk("");
    if (refused) *refused = std::move(w.refused);
    return w.out;
}

bool refuse_tree(const char* program, const std::vector<std::string>& refused) {
    for (const std::string& r : refused)
        complain(program, r + ": the archive cannot hold it as it is");
    if (refused.empty()) return false;
    complain(program, "nothing was packed; the files stay as they are");
    return true;
}

namespace {

// Whether the name below the current directory holds a regular file with
// exactly the entry's contents, reached without following a link.
bool holds_entry(const std::string& rel, const Entry& entry, Format format) {
    std::string last;
    const int dir = open_holder(rel, last, Levels::existing);
    if (dir < 0) return false;
    const int fd = openat(dir, last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir);
    if (fd < 0) return false;
    struct stat st {};
    const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<std::uint64_t>(st.st_size) == entry.size &&
                      contents_check(fd, format) == std::optional<std::uint32_t>(entry.crc);
    close(fd);
    return same;
}

}  // namespace

TakenTargets taken_targets(const std::vector<const Entry*>& files, Format format,
                           const TargetName& target) {
    TakenTargets taken;
    for (const Entry* e : files) {
        if (e->directory) continue;
        const std::string name = target(*e);
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) continue;
        if (holds_entry(name, *e, format)) {
            taken.in_place.push_back(e);
        } else {
            taken.in_the_way.push_back(e);
        }
    }
    return taken;
}

bool taken(const TakenTargets& t, const Entry* e) {
    return std::find(t.in_place.begin(), t.in_place.end(), e) != t.in_place.end() ||
           std::find(t.in_the_way.begin(), t.in_the_way.end(), e) != t.in_the_way.end();
}

}  // namespace archivers

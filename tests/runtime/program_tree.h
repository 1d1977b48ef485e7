#pragma once
// A realistic program tree for the pack and unpack tests: nested
// directories, long and mixed-case names, empty files, hidden, system and
// read-only files, text and binary data; and a snapshot of a tree (names in
// their case, bytes, DOS attributes, times to 2 seconds) to compare a tree
// with itself after any number of cycles.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace launcher_test {

namespace tree_fs = std::filesystem;

struct FileFacts {
    std::string bytes;
    int attributes = 0;  // hidden 2, system 4 (the extended attribute); read-only 1
    std::int64_t mtime_2s = 0;
    bool operator==(const FileFacts&) const = default;
};

using TreeSnapshot = std::map<std::string, FileFacts>;

inline void set_dos_attributes(const tree_fs::path& file, std::uint8_t attr) {
    const std::uint8_t extended = attr & 0x26;
    ::setxattr(file.c_str(), "user.dos.attrib", &extended, 1, 0);
    if (attr & 1) {
        tree_fs::permissions(file,
                             tree_fs::perms::owner_write | tree_fs::perms::group_write |
                                 tree_fs::perms::others_write,
                             tree_fs::perm_options::remove);
    }
}

inline int dos_attributes(const tree_fs::path& file) {
    std::uint8_t extended = 0;
    const ssize_t got = ::getxattr(file.c_str(), "user.dos.attrib", &extended, 1);
    int attr = got == 1 ? (extended & 0x06) : 0;
    struct stat st {};
    ::stat(file.c_str(), &st);
    if ((st.st_mode & S_IWUSR) == 0) attr |= 1;
    return attr;
}

// Every file below root (the archives named in skip left out), by its path
// relative to root.
inline TreeSnapshot snapshot(const tree_fs::path& root, const std::string& skip = "") {
    TreeSnapshot out;
    for (const auto& e : tree_fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = tree_fs::relative(e.path(), root).string();
        if (!skip.empty() && rel == skip) continue;
        std::ifstream in(e.path(), std::ios::binary);
        FileFacts f;
        f.bytes.assign(std::istreambuf_iterator<char>(in), {});
        f.attributes = dos_attributes(e.path());
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        f.mtime_2s = st.st_mtime / 2;
        out[rel] = f;
    }
    return out;
}

// The first difference between two snapshots, for a failure message.
inline std::string first_difference(const TreeSnapshot& a, const TreeSnapshot& b) {
    for (const auto& [name, facts] : a) {
        const auto other = b.find(name);
        if (other == b.end()) return name + " is missing";
        if (other->second.bytes != facts.bytes) return name + ": other bytes";
        if (other->second.attributes != facts.attributes) {
            return name + ": attributes " + std::to_string(facts.attributes) + " became " +
                   std::to_string(other->second.attributes);
        }
        if (other->second.mtime_2s != facts.mtime_2s) {
            return name + ": time " + std::to_string(facts.mtime_2s * 2) + " became " +
                   std::to_string(other->second.mtime_2s * 2);
        }
    }
    for (const auto& [name, facts] : b) {
        if (a.count(name) == 0) return name + " is new";
    }
    return "";
}

inline void write_bytes(const tree_fs::path& path, const std::string& bytes) {
    tree_fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds `files` files under root in nested directories with the given
// seed; about one file in ten is binary noise of up to max_binary bytes.
inline void make_program_tree(const tree_fs::path& root, int files, std::uint32_t seed,
                              std::size_t max_binary = 64 * 1024) {
    std::mt19937 rng(seed);
    static const char* const kDirs[] = {
        "",     "DATA",     "Data/Levels",    "data/levels/Deep Nested Directory With A Long Name",
        "SAVE", "config.d", "GFX/Sprites/Big"};
    static const char* const kStems[] = {"README",           "config", "Level", "a",
                                         "Player Save Game", "sprite", "NOTES", "x"};
    static const char* const kExts[] = {".TXT", ".dat", ".Json", "", ".BIN", ".cfg"};
    for (int i = 0; i < files; ++i) {
        const std::string dir = kDirs[rng() % std::size(kDirs)];
        const std::string name = std::string(kStems[rng() % std::size(kStems)]) + "_" +
                                 std::to_string(i) + kExts[rng() % std::size(kExts)];
        const tree_fs::path path = dir.empty() ? root / name : root / dir / name;
        std::string bytes;
        const unsigned kind = rng() % 10;
        if (kind == 0) {
            // empty
        } else if (kind == 1) {
            bytes.resize(rng() % max_binary);
            for (char& c : bytes) c = static_cast<char>(rng());
        } else {
            const int lines = static_cast<int>(rng() % 40);
            for (int l = 0; l < lines; ++l) {
                bytes += "line " + std::to_string(l) + " of file " + std::to_string(i) + "\r\n";
            }
        }
        write_bytes(path, bytes);
        if (i % 17 == 3) set_dos_attributes(path, 0x02);  // hidden
        if (i % 23 == 5) set_dos_attributes(path, 0x04);  // system
        if (i % 13 == 7) set_dos_attributes(path, 0x01);  // read-only
    }
}

}  // namespace launcher_test

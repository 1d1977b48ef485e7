// Running the real tools and packing safely. A packing run never touches the
// target archive or the tree until the new archive is whole: the tool writes
// into a private work directory beside the target, the new archive is tested
// and its directory read back, it is flushed and renamed over the target, and
// only then are the packed files deleted, each one only when the archive holds
// an entry of its name, size and check value, and never through a link. A kill at any point leaves
// either the old archive and the whole tree, or the new archive and part of the tree.

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unordered_map>

#include "adapter.h"
#include "platform/drives.h"
#include "platform/files.h"

extern char** environ;

namespace archivers {

void complain(const char* program, const std::string& message) {
    std::cerr << program << ": " << message << "\n";
}

ToolResult run_tool(const std::vector<std::string>& argv, const std::string& stdin_path,
                    bool quiet) {
    ToolResult result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY, 0);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.started = true;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

namespace {

// A work folder's mark: a file of this name inside it that holds the
// folder's own name. A mark that lives in the folder itself needs nothing of
// the file system beyond files, so it holds on a network share and in a RAM
// drive as on a local disk; the tools work in a folder below it (kToolFolder),
// so that no file they write can take its place.
constexpr const char* kMarkName = "OWNER";
constexpr const char* kToolFolder = "W";

bool work_directory_form(const std::string& name) {
    const std::string suffix = kWorkSuffix;
    if (name.size() != 8 + suffix.size() || name.compare(8, suffix.size(), suffix) != 0)
        return false;
    return std::all_of(name.begin(), name.begin() + 8,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Whether the folder open as fd carries the mark of name.
bool carries_mark(int fd, const std::string& name) {
    const int mark = openat(fd, kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mark < 0) return false;
    char text[64];
    struct stat st {};
    const ssize_t n =
        fstat(mark, &st) == 0 && S_ISREG(st.st_mode) ? read(mark, text, sizeof text) : -1;
    close(mark);
    return n >= 0 && static_cast<std::size_t>(n) == name.size() &&
           name.compare(0, name.size(), text, static_cast<std::size_t>(n)) == 0;
}

// The folder a host path lies in ("." for a bare name).
std::string folder_of(const std::string& host_path) {
    const std::size_t cut = host_path.rfind('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : host_path.substr(0, cut);
}

std::string real_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = real;
    std::free(real);
    return out;
}

bool same_device(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Where the work folder for a file near goes. The adapters run in the
// program's tree (the current directory), which the packing walks whole: a
// work folder inside it, left by a run killed before it could remove it,
// would be packed with the program's files. So when near's folder lies in
// the tree, the work folder goes into the folder that holds the tree, which
// no walk of the tree reaches, provided that folder is on the same file
// system (the tools' files are renamed from the work folder into place) and
// still on the program's DOS drive. Otherwise it goes beside near, where the
// mark keeps the walk out of it.
std::string work_folder_for(const std::string& near) {
    const std::string beside = folder_of(near);
    const std::string tree = real_path(".");
    const std::string at = real_path(beside);
    if (tree.empty() || at.empty() || (at != tree && at.rfind(tree + "/", 0) != 0)) return beside;
    const std::string root = real_path(platform::drive_host_root(platform::current_drive()));
    const std::string holder = folder_of(tree);
    if (root.empty() || tree == root || (holder != root && holder.rfind(root + "/", 0) != 0))
        return beside;
    if (!same_device(holder, beside)) return beside;
    return holder;
}

// Removes the work folders in dir that an adapter made (their mark) and no
// living adapter holds. A folder is locked in the instant after it is made
// and marked after that, so a sweep never meets one marked but not yet
// locked. Only where every user's locks are seen: on a network share a
// folder another machine's run is using would look abandoned.
void remove_abandoned_work_directories(const std::string& dir) {
    const std::string dos_dir = platform::dos_path_from_host(real_path(dir));
    if (dos_dir.empty() || !platform::work_locks_reach_every_user(dos_dir)) return;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    while (const dirent* e = readdir(listing)) {
        const std::string name = e->d_name;
        if (!work_directory_form(name)) continue;
        const std::string path = dir + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (carries_mark(fd, name) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            remove_directory_tree(path, fd);
        close(fd);
    }
    closedir(listing);
}

}  // namespace

bool is_work_directory(const std::string& path, const std::string& name) {
    if (!work_directory_form(name)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool marked = carries_mark(fd, name);
    close(fd);
    return marked;
}

WorkDirectory::WorkDirectory(const std::string& near) {
    const std::string beside = folder_of(near);
    const std::string dir = work_folder_for(near);
    remove_abandoned_work_directories(dir);
    if (dir != beside) remove_abandoned_work_directories(beside);
    // The folder that holds the tree may not be writable: beside near, then.
    if (!make_in(dir) && dir != beside) make_in(beside);
}

bool WorkDirectory::make_in(const std::string& dir) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = platform::fresh_work_name() + kWorkSuffix;
        const std::string path = dir + "/" + name;
        if (mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        m_outer = path;
        m_lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_lock < 0) return true;
        // Locked first, then marked: a sweep that meets it in between finds
        // no mark and leaves it.
        flock(m_lock, LOCK_EX | LOCK_NB);
        const int mark =
            openat(m_lock, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mark < 0) return true;
        const bool written =
            write(mark, name.data(), name.size()) == static_cast<ssize_t>(name.size());
        close(mark);
        if (written && mkdirat(m_lock, kToolFolder, 0700) == 0) m_path = path + "/" + kToolFolder;
        return true;
    }
    return false;
}

WorkDirectory::~WorkDirectory() {
    if (!m_outer.empty()) remove_directory_tree(m_outer, m_lock);
    if (m_lock >= 0) close(m_lock);
}

bool copy_file(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    chmod(to.c_str(), 0600);
    return true;
}

bool install_archive(const std::string& temporary, const std::string& target) {
    const int fd = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced) return false;
    chmod(
        temporary.c_str(), 0666 & ~[] {
            const mode_t m = umask(0);
            umask(m);
            return m;
        }());
    if (rename(temporary.c_str(), target.c_str()) != 0) return false;
    const std::size_t cut = target.rfind('/');
    const int dir = open(cut == std::string::npos ? "." : target.substr(0, cut).c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

namespace {

// Opens the directory that holds a packed name, the levels as they stand; a
// directory's name ends in "/", which is not a level of its own.
int open_packed_holder(std::string name, std::string& last) {
    while (!name.empty() && name.back() == '/') name.pop_back();
    return open_holder(name, last, Levels::existing);
}

// Deletes a packed file when it is a regular file (no link) whose size and
// check value are the entry's.
bool remove_if_held(const std::string& name, const Entry& entry, Format format) {
    std::string last;
    const int dir = open_packed_holder(name, last);
    if (dir < 0) return false;
    bool removed = false;
    const int fd = openat(dir, last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) == entry.size &&
        contents_check(fd, format) == std::optional<std::uint32_t>(entry.crc)) {
        // The name must still be the file just checked.
        struct stat now {};
        removed = fstatat(dir, last.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                  now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
                  unlinkat(dir, last.c_str(), 0) == 0;
    }
    if (fd >= 0) close(fd);
    close(dir);
    return removed;
}

void remove_empty_directory(const std::string& name) {
    std::string last;
    const int dir = open_packed_holder(name, last);
    if (dir < 0) return;
    unlinkat(dir, last.c_str(), AT_REMOVEDIR);  // only an empty one goes
    close(dir);
}

}  // namespace

std::size_t remove_packed(const std::vector<TreeItem>& packed, const ArchiveIndex& archive,
                          bool remove_directories) {
    std::unordered_map<std::string, const Entry*> held;
    for (const Entry& e : archive.entries) {
        if (!e.directory && !e.link) held.emplace(e.name, &e);
    }
    std::size_t kept = 0;
    for (const TreeItem& item : packed) {
        if (item.directory) continue;
        const auto it = held.find(item.name);
        if (it == held.end() || !remove_if_held(item.name, *it->second, archive.format)) ++kept;
    }
    if (remove_directories) {
        for (auto it = packed.rbegin(); it != packed.rend(); ++it) {
            if (it->directory) remove_empty_directory(it->name);
        }
    }
    return kept;
}

std::uint64_t free_bytes(const std::string& host_path) {
    struct statvfs vfs {};
    const std::size_t cut = host_path.rfind('/');
    const std::string dir = cut == std::string::npos ? "." : host_path.substr(0, cut + 1);
    if (statvfs(dir.c_str(), &vfs) != 0) return 0;
    // A file system that reports no size (ramfs) has no limit.
    if (vfs.f_blocks == 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace archivers

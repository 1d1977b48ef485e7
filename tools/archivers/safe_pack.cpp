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

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unordered_map>

#include "adapter.h"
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

// Removes the work directories in dir that an adapter made (their mark) and
// no living adapter holds. A directory is locked in the instant after it is
// made and marked after that, so a sweep never meets one marked but not yet
// locked.
void remove_abandoned_work_directories(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> abandoned;
    while (const dirent* e = readdir(listing)) {
        const std::string name = e->d_name;
        const std::string path = dir + "/" + name;
        if (!is_work_directory(path, name)) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) remove_directory_tree(path, fd);
        close(fd);
    }
    closedir(listing);
}

}  // namespace

WorkDirectory::WorkDirectory(const std::string& target_host_path) {
    const std::size_t cut = target_host_path.rfind('/');
    const std::string dir = cut == std::string::npos ? "." : target_host_path.substr(0, cut);
    remove_abandoned_work_directories(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = platform::fresh_work_name();
        const std::string path = dir + "/" + name + kWorkSuffix;
        if (mkdir(path.c_str(), 0700) == 0) {
            m_path = path;
            m_lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Locked first, then marked: a sweep that meets it in between
            // finds no mark and leaves it.
            if (m_lock >= 0) {
                flock(m_lock, LOCK_EX | LOCK_NB);
                mark_work_directory(m_lock, name + kWorkSuffix);
            }
            return;
        }
        if (errno != EEXIST) return;
    }
}

WorkDirectory::~WorkDirectory() {
    if (m_path.empty()) return;
    remove_directory_tree(m_path, m_lock);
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
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace archivers

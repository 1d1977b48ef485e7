#pragma once
// Test helper: another user swapping two names of a folder, for the race
// tests of acts that must never reach through a link put in place of a name
// between their check and their act. Header only.
//
// The swapping process drops to uid and gid 65534, so it can do no more
// than any unprivileged user who may write the folder; that needs the suite
// to run as root. It swaps the names with renameat2(RENAME_EXCHANGE) as fast
// as it can until it is stopped, or after a bound number of tries.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>

#include "test_helpers.h"

namespace test_support {

// What of a file no race may change: its mode, modification time, DOS
// attribute byte (empty where none can be kept) and bytes.
struct FileState {
    mode_t mode = 0;
    std::int64_t mtime = 0;
    std::string attr;
    std::string bytes;
    bool operator==(const FileState&) const = default;
};

inline FileState file_state(const std::string& path) {
    FileState f;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        f.mode = st.st_mode;
        f.mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    char b[8];
    const ssize_t n = getxattr(path.c_str(), "user.dos.attrib", b, sizeof b);
    if (n > 0) f.attr.assign(b, static_cast<std::size_t>(n));
    f.bytes = read_file(path);
    return f;
}

constexpr uid_t kNobody = 65534;
// Why a race test does not run when the suite is not root.
constexpr const char* kNeedsRoot =
    "the swapping user (uid 65534) can be made only when the suite runs as root";

// A process of another user that swaps two names of one folder until it is
// told to stop (or has swapped a bound number of times).
class Exchanger {
  public:
    Exchanger(const std::string& folder, const std::string& a, const std::string& b) {
        void* shared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        m_shared = new (shared) Shared{};
        m_pid = fork();
        if (m_pid != 0) return;
        // The child: only system calls from here on.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) _exit(3);
        m_shared->started.store(1);
        for (long n = 0; n < 2000000 && m_shared->stop.load() == 0; ++n) {
            if (renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) == 0) {
                m_shared->swaps.fetch_add(1);
            }
        }
        _exit(0);
    }
    ~Exchanger() { stop(); }
    Exchanger(const Exchanger&) = delete;
    Exchanger& operator=(const Exchanger&) = delete;

    // Waits until the child runs as the other user; false when it could not.
    bool started() {
        while (m_pid > 0 && m_shared->started.load() == 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            sched_yield();
        }
        return m_pid > 0;
    }
    // Stops the child; how many swaps it made.
    long stop() {
        if (m_shared == nullptr) return 0;
        m_shared->stop.store(1);
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        const long swaps = m_shared->swaps.load();
        munmap(m_shared, sizeof(Shared));
        m_shared = nullptr;
        return swaps;
    }

  private:
    struct Shared {
        std::atomic<int> started{0};
        std::atomic<int> stop{0};
        std::atomic<long> swaps{0};
    };
    Shared* m_shared = nullptr;
    pid_t m_pid = -1;
};

}  // namespace test_support

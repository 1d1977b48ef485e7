// The kernel's notices of changes to watched folders (inotify).
//
// One instance, made on the first watch and read without waiting. A fork
// shares the instance's queue with its parent: whichever process reads a
// notice takes it from the other. So a child (marked by a fork handler)
// never reads the inherited queue: it closes its copy of it, which leaves
// the parent's untouched, and reports every watch void.
//
// The queue is read only while a watch is live: with none, all it can hold
// are the ends of watches already given up, which change no listing, so
// the read is spared (they are read, and passed over, once a watch lives
// again).

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "files_internal.h"
#include "folder_watches.h"

namespace platform::detail {
namespace {

// The notice queue: its descriptor, and whether this process is a fork of the
// one that made it.
struct WatchQueue {
    int fd = -1;
    bool inherited = false;
};
WatchQueue g_queue;

// The watches not given up. One the kernel ended (its folder removed) stays
// here: its end is not told apart from that of an earlier watch of the same
// number, and a watch counted live when it is not costs only a read.
std::unordered_set<int>& live_watches() {
    static auto& live = *new std::unordered_set<int>;
    return live;
}

void mark_inherited() {
    g_queue.inherited = true;
}

// Drops a queue inherited from a parent; true when one was dropped.
bool drop_inherited_queue() {
    if (!g_queue.inherited) return false;
    g_queue.inherited = false;
    if (g_queue.fd >= 0) close(g_queue.fd);
    g_queue.fd = -1;
    live_watches().clear();
    return true;
}

bool open_queue() {
    if (g_queue.fd >= 0) return true;
    static const bool handler = pthread_atfork(nullptr, nullptr, mark_inherited) == 0;
    if (!handler) return false;
    g_queue.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return g_queue.fd >= 0;
}

}  // namespace

int watch_folder(int dirfd) {
    drop_inherited_queue();
    struct statfs fs;
    if (fstatfs(dirfd, &fs) != 0 || !is_local_file_system(static_cast<unsigned long>(fs.f_type))) {
        return -1;
    }
    if (!open_queue()) return -1;
    // The descriptor's own link names the very folder it holds.
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    const int watch = inotify_add_watch(
        g_queue.fd, link.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
    if (watch < 0) return -1;
    live_watches().insert(watch);
    return watch;
}

void unwatch_folder(int watch) {
    if (watch < 0 || g_queue.fd < 0 || g_queue.inherited) return;
    live_watches().erase(watch);
    inotify_rm_watch(g_queue.fd, watch);
}

bool read_folder_notices(ApplyFolderNotice apply) {
    if (drop_inherited_queue()) return false;
    if (g_queue.fd < 0 || live_watches().empty()) return true;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(g_queue.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // EAGAIN: nothing more is queued. Anything else leaves the
            // queue in doubt.
            return errno == EAGAIN;
        }
        if (got == 0) return false;
        bool complete = true;
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                complete = false;
            } else if (event.mask & IN_IGNORED) {
                apply(event.wd, FolderNotice::ended, std::string_view());
            } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                apply(event.wd, FolderNotice::added,
                      std::string_view(name, strnlen(name, event.len)));
            } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
                apply(event.wd, FolderNotice::removed,
                      std::string_view(name, strnlen(name, event.len)));
            }
        }
        if (!complete) return false;
        // A read that did not fill the buffer took everything queued.
        if (static_cast<std::size_t>(got) + sizeof(inotify_event) + 256 < sizeof buffer) {
            return true;
        }
    }
}

}  // namespace platform::detail

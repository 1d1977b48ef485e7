#pragma once
// Internal to platform/files (folder_listings.cpp): the kernel's notices of
// names made, removed and moved in the folders whose listings are kept.
//
// One inotify instance serves every folder. A notice is queued by the
// kernel inside the call that changes the folder, before that call returns,
// so once the queue has been read every change any process of this machine
// made to a watched folder before that moment is known; the listing that
// applies them in order is exactly the folder's content. Changes another
// machine makes on a shared file system never reach the queue: the caller
// watches folders of local file systems only.

#include <string_view>

namespace platform::detail {

// What one notice says of a name in a watched folder.
enum class FolderNotice {
    added,    // the name now exists (made, or moved in)
    removed,  // the name no longer exists (removed, or moved out)
    ended,    // the watch is over (the folder is gone); name is empty
};

// Watches the folder open as dirfd (any descriptor of it, O_PATH too) on a
// file system whose changes all pass through this machine's kernel; -1 when
// it cannot be watched (another kind of file system, no inotify, a limit
// reached). The folder must be read only after the watch exists, so that
// no change falls between the reading and the first notice.
int watch_folder(int dirfd);
// Ends a watch; its notices still queued are dropped.
void unwatch_folder(int watch);
// Applies every queued notice, in order. False when notices were lost (the
// queue overflowed, or this process is a fork that must not share its
// parent's queue): then every watch is void and every watched listing must
// be read again (the watches are made anew as that happens).
using ApplyFolderNotice = void (*)(int watch, FolderNotice notice, std::string_view name);
bool read_folder_notices(ApplyFolderNotice apply);

}  // namespace platform::detail

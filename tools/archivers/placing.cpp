// Unpacked files are put into place from a work directory. The real tools
// unpack into a private directory beside the tree, so that a tool that fails
// half-way (a full disk, a damaged entry, a kill) leaves nothing half-written
// in the tree; then each file that arrived whole (its size and check value
// are its entry's) is renamed to its place. The rename never replaces a file
// and never passes through a link: each level below the current directory
// is opened without following one, and made when it is missing.
//
// The tools do not always write a file under its stored name (lhasa writes a
// name without a small letter in small letters, unzip turns the names of
// DOS-made archives from code page 437 into UTF-8), so each file found in
// the work directory is matched to the entry it stands for before it moves.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "adapter.h"

namespace archivers {
namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool arrived_whole(const std::string& host_path, const Entry& entry, Format format) {
    const int fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       static_cast<std::uint64_t>(st.st_size) == entry.size &&
                       contents_check(fd, format) == std::optional<std::uint32_t>(entry.crc);
    close(fd);
    return whole;
}

Placed place_file(const std::string& from_host_path, const std::string& to) {
    std::string last;
    const int dir = open_holder(to, last, Levels::made);
    if (dir < 0) return Placed::failed;
    Placed result = Placed::done;
    if (renameat2(AT_FDCWD, from_host_path.c_str(), dir, last.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            result = Placed::exists;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: a hard link never
            // replaces a name either.
            if (linkat(AT_FDCWD, from_host_path.c_str(), dir, last.c_str(), 0) == 0) {
                unlink(from_host_path.c_str());
            } else {
                result = errno == EEXIST ? Placed::exists : Placed::failed;
            }
        } else {
            result = Placed::failed;
        }
    }
    close(dir);
    return result;
}

PlacedFiles place_unpacked(const char* program, const WorkDirectory& work,
                           const std::vector<const Entry*>& wanted, Format format,
                           const TargetName& target, const std::vector<const Entry*>& left_alone) {
    // Each plain file the tool made, relative to the work directory.
    std::vector<std::string> made;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(work.path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            made.push_back(it->path().string().substr(work.path().size() + 1));
    }
    std::vector<const Entry*> open_entries = wanted;
    open_entries.insert(open_entries.end(), left_alone.begin(), left_alone.end());
    const auto alone = [&](const Entry* e) {
        return std::find(left_alone.begin(), left_alone.end(), e) != left_alone.end();
    };
    const auto named = [&](const std::string& name, bool exact) {
        return [&target, &name, exact](const Entry* e) {
            return exact ? target(*e) == name : same_ignoring_case(target(*e), name);
        };
    };
    // The first open entry that pred accepts and that the file holds whole;
    // taken from the open ones.
    const auto take_if = [&](const std::string& from, const auto& pred) -> const Entry* {
        for (auto it = open_entries.begin(); it != open_entries.end(); ++it) {
            if (pred(*it) && arrived_whole(from, **it, format)) {
                const Entry* e = *it;
                open_entries.erase(it);
                return e;
            }
        }
        return nullptr;
    };
    PlacedFiles result;
    for (const std::string& name : made) {
        const std::string from = work.file(name);
        const Entry* e = take_if(from, named(name, true));
        if (e == nullptr) e = take_if(from, named(name, false));
        std::string to = e != nullptr ? target(*e) : name;
        // Matched by its contents only when no entry wants its name.
        if (e == nullptr &&
            std::none_of(open_entries.begin(), open_entries.end(), named(name, false))) {
            e = take_if(from, [](const Entry*) { return true; });
        }
        if (e == nullptr) {
            complain(program, name + " was not unpacked whole; it was left out");
            result.left_out = true;
            continue;
        }
        if (alone(e)) continue;
        switch (place_file(from, to)) {
            case Placed::done:
                result.placed.push_back(*e);
                result.placed.back().name = to;
                break;
            case Placed::exists:
                complain(program, to + " exists; it was not overwritten");
                result.in_the_way = true;
                break;
            case Placed::failed:
                complain(program, to + " could not be put in place");
                result.not_placed = true;
                break;
        }
    }
    for (const Entry* e : open_entries) {
        if (alone(e)) continue;
        result.left_out = true;
        // One the tool made under its name was named above.
        const std::string name = target(*e);
        if (std::none_of(made.begin(), made.end(),
                         [&](const std::string& m) { return same_ignoring_case(m, name); }))
            complain(program, name + " was not unpacked whole; it was left out");
    }
    std::vector<const Entry*> placed;
    for (const Entry& e : result.placed) placed.push_back(&e);
    restore_attributes(placed);
    return result;
}

bool make_directory_levels(const std::string& rel) {
    std::string last;
    const int dir =
        open_holder(rel.empty() || rel.back() == '/' ? rel + "x" : rel + "/x", last, Levels::made);
    if (dir < 0) return false;
    close(dir);
    return true;
}

}  // namespace archivers

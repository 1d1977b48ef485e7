#pragma once
// The marks the system's work files and the archivers' work directories
// carry from their making: a work file its own name in an extended
// attribute, a work directory its own name in a file inside. A
// test that stands in for what a killed run left marks its file or folder
// so, as the run would have; one left unmarked stands for a file or folder
// of the same form that the system never made, which must stay.

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

inline bool mark_as_work_file(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return setxattr(path.c_str(), "user.tuvk.work", name.data(), name.size(), 0) == 0;
}

// Where no extended attribute can hold the mark, a work file whose final
// size is known carries it as a tail past that size: these words, its own
// name and a line end, cut off only when the file is whole.
inline bool mark_as_unfinished_work_file(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "\n\x1aTUVK unfinished work file " << path.filename().string() << "\n";
    return static_cast<bool>(out.flush());
}

// An archiver's work directory carries its mark inside: a file OWNER that
// holds the directory's name (a mark that needs no extended attributes).
inline bool mark_as_work_directory(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::ofstream mark(path / "OWNER", std::ios::binary);
    mark << name;
    return static_cast<bool>(mark.flush());
}

}  // namespace test_support

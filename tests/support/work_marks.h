#pragma once
// The marks the system's work files and the archivers' work directories
// carry from their making: each its own name in an extended attribute. A
// test that stands in for what a killed run left marks its file or folder
// so, as the run would have; one left unmarked stands for a file or folder
// of the same form that the system never made, which must stay.

#include <sys/xattr.h>

#include <filesystem>
#include <string>

namespace test_support {

inline bool mark_as_work_file(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return setxattr(path.c_str(), "user.tuvk.work", name.data(), name.size(), 0) == 0;
}

inline bool mark_as_work_directory(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    return setxattr(path.c_str(), "user.tuvk.archiver.work", name.data(), name.size(), 0) == 0;
}

}  // namespace test_support

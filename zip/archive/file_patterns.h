#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Splitting names as DOS splits a path, and creating output files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip/name_pool.h"
#include "zip/zip.h"

namespace zip::detail {

struct SplitName {
    std::string directory;  // up to and including the last "\" or ":"
    std::string name;       // before the last "."
    std::string extension;  // after the last ".", without it
    bool has_dot = false;
};

// "/" is taken as "\"; the directory keeps its separator.
SplitName split_dos_name(std::string_view text);

// Every "/" made "\".
std::string to_disk_separators(std::string_view name);
// One part of a path as DOS reads it as a file's name: without the one
// trailing dot that DOS takes for "no extension" ("README." is README); a
// part of dots alone keeps them. Two names whose parts agree so (and in
// case) are one DOS file: twins.
std::string_view without_trailing_dot(std::string_view part);

// ExpandFileSpecs with the names found added to a pool (each as the plain
// spec's text would be: "\" separators), for a caller that needs only the
// names of tens of thousands of files. Sets the last error as ExpandFileSpecs
// does; after an error the pool holds nothing. regular, when given, gets
// for each name whether the folder's listing gave it as a regular file
// (platform::open_listed_file may then open it).
void ExpandFileNames(const FileSpecList& source, NamePool& names,
                     std::vector<bool>* regular = nullptr);

}  // namespace zip::detail

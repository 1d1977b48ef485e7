#pragma once
// The lines of a settings or information file as the editor read them, kept
// beside the record. A write then changes only the lines of the keys whose
// value the user changed and keeps every other line where it stood: keys the
// editor does not know, comments, section lines, and keys written in a form
// the editor does not write (the launcher may read that form otherwise than
// the editor's own word would say).

#include <string>
#include <vector>

namespace files {

struct FileLayout {
    bool read = false;                         // false: a new file, written whole
    std::string path;                          // the file the lines were read from
    std::vector<std::string> lines;            // the file's lines, whole and untrimmed
    std::vector<std::string> written_as_read;  // the writer's lines for the record as read
    // "Key=value" lines of the file whose value the editor shows otherwise
    // than the launcher reads it, each followed by what the editor shows.
    std::vector<std::string> not_shown;
    // The file exists but could not be read (not a plain file, or access
    // denied): it is never written over, since its lines are unknown.
    int read_error = 0;

    // The layout says where lines go; it is no part of the record's value.
    bool operator==(const FileLayout&) const { return true; }
};

}  // namespace files

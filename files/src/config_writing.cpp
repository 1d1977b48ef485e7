// Writing a configuration file: which keys changed, the file's lines with the
// changed keys' lines put in, and the atomic write.

#include <map>
#include <set>
#include <utility>

#include "file_support.h"
#include "files/messages.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "platform/text_files.h"
#include "shared/strings.h"

namespace files::detail {

namespace {

// The key of a writer's line: its text up to and with the first "=".
std::string_view key_of(std::string_view line) {
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals + 1);
}

// The writer's keys and which of them changed, for one layout and record.
struct KeyChanges {
    std::vector<std::string_view> keys;  // in the writer's order
    std::map<std::string_view, std::vector<std::string>> now;
    std::vector<std::string_view> file_keys;  // the writer key of each line of the file
    std::set<std::string_view> changed;
};

KeyChanges key_changes(const FileLayout& layout, const std::vector<std::string>& written,
                       const KeyLinks& links) {
    KeyChanges c;
    std::map<std::string_view, std::vector<std::string>> before;
    for (const std::string& line : written) {
        const std::string_view key = key_of(line);
        if (key.empty()) continue;
        if (!c.now.count(key)) c.keys.push_back(key);
        c.now[key].push_back(line);
    }
    for (const std::string& line : layout.written_as_read) {
        const std::string_view key = key_of(line);
        if (!key.empty()) before[key].push_back(line);
    }
    // Which writer key each line of the file belongs to (as both readers
    // match keys: at position 1 of the trimmed line, case as written).
    std::set<std::string_view> in_file;
    for (const std::string& raw : layout.lines) {
        const std::string trimmed = shared::TrimBlanks(raw.substr(0, 255));
        std::string_view owner;
        for (const std::string_view key : c.keys) {
            if (trimmed.compare(0, key.size(), key) == 0) {
                owner = key;
                break;
            }
        }
        c.file_keys.push_back(owner);
        if (!owner.empty()) in_file.insert(owner);
    }
    for (const std::string_view key : c.keys) {
        if (c.now[key] != before[key]) c.changed.insert(key);
    }
    for (const auto& [flag, list] : links.linked) {
        if (c.changed.count(list) && !in_file.count(flag) && c.now.count(flag)) {
            c.changed.insert(c.now.find(flag)->first);
        }
    }
    for (const auto& [key, dependent] : links.dependents) {
        if (c.changed.count(key) && c.now.count(dependent)) {
            c.changed.insert(c.now.find(dependent)->first);
        }
    }
    return c;
}

}  // namespace

std::vector<std::string> changed_keys(const FileLayout& layout,
                                      const std::vector<std::string>& written,
                                      const KeyLinks& links) {
    const KeyChanges c = key_changes(layout, written, links);
    std::vector<std::string> keys;
    for (const std::string_view key : c.keys) {
        if (c.changed.count(key)) keys.emplace_back(key);
    }
    return keys;
}

std::vector<std::string> lines_for_layout(const FileLayout& layout,
                                          const std::vector<std::string>& written,
                                          const KeyLinks& links) {
    if (!layout.read) return written;
    KeyChanges c = key_changes(layout, written, links);
    const std::vector<std::string_view>& keys = c.keys;
    const std::vector<std::string_view>& file_keys = c.file_keys;
    const std::set<std::string_view>& changed = c.changed;
    auto& now = c.now;

    // The file's lines, changed keys' new lines in place of their first old one.
    std::vector<std::pair<std::string, std::string_view>> out;
    std::set<std::string_view> placed;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string_view key = file_keys[i];
        if (key.empty() || !changed.count(key)) {
            out.emplace_back(layout.lines[i], key);
        } else if (placed.insert(key).second) {
            for (const std::string& line : now[key]) out.emplace_back(line, key);
        }
    }
    // A changed key the file lacks goes after the nearest key before it in the
    // writer's order that the output holds, else before the nearest after it.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string_view key = keys[k];
        if (!changed.count(key) || placed.count(key)) continue;
        std::size_t at = out.size();
        bool found = false;
        for (std::size_t j = k; j-- > 0 && !found;) {
            for (std::size_t i = out.size(); i-- > 0;) {
                if (out[i].second == keys[j]) {
                    at = i + 1;
                    found = true;
                    break;
                }
            }
        }
        for (std::size_t j = k + 1; j < keys.size() && !found; ++j) {
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (out[i].second == keys[j]) {
                    at = i;
                    found = true;
                    break;
                }
            }
        }
        std::vector<std::pair<std::string, std::string_view>> block;
        for (const std::string& line : now[key]) block.emplace_back(line, key);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
        placed.insert(key);
    }
    std::vector<std::string> lines;
    lines.reserve(out.size());
    for (auto& [line, key] : out) lines.push_back(std::move(line));
    return lines;
}

std::int16_t write_lines(const std::string& dos_path, const std::vector<std::string>& lines) {
    // The rename would put a plain file in place of a link, a pipe or a
    // device: the name keeps what it stands for.
    platform::DosFile probe;
    platform::EntryKind kind = platform::EntryKind::missing;
    (void)platform::open_regular_file(dos_path, probe, kind);
    (void)probe.close();  // only looked at, never written
    if (kind == platform::EntryKind::symbolic_link || kind == platform::EntryKind::special) {
        return kNotAPlainFile;
    }
    // DOS deletes the old file before it writes the new one, and refuses to
    // delete a read-only file: the file stays as it is.
    std::uint8_t attr = 0;
    if (platform::get_attributes(dos_path, attr) == platform::kDosOk &&
        (attr & platform::kAttrReadOnly) != 0) {
        return platform::kDosAccessDenied;
    }
    // A save killed before its rename leaves its work file (NNNNNNNN.$$$)
    // beside the file; the next save of that folder removes those that
    // provably belong to no living writer (platform: marked, unlocked).
    const std::size_t cut = dos_path.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? std::string(".") : dos_path.substr(0, cut + 1);
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    (void)platform::remove_abandoned_work_files(folder, "$$$");
    return platform::write_text_file_atomically(dos_path, lines);
}

}  // namespace files::detail

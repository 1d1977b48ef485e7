// File specs: which files the engine adds and which entries it
// reads, extracts or deletes.
//
// A file spec is split as DOS splits a path: directory, name and
// extension. In a pattern, "?" stands for any one character (or none at the
// end of a shorter name), and a "*" makes the rest of its part match
// anything; an empty name, and an absent extension, match anything. The
// DOS patterns behave as they always did on 8.3 names ("*.*" every name,
// "FOO" FOO with any extension or none, "FOO." FOO without extension, "A*"
// every name beginning with A); on long names "*" keeps meaning "any rest",
// so "*.*" still matches README.MARKDOWN and config.json.
//
// Matching ignores case; names keep the case they were given, since the
// engine stores the names of the files it adds as they stand on disk.

#include "file_patterns.h"
#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/dos_text.h"
#include "platform/files.h"
#include "platform/folders.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine_state.h"

namespace zip {

namespace detail {

namespace {

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (platform::ascii_upper(a[i]) != platform::ascii_upper(b[i])) return false;
    }
    return true;
}

// One part (name or extension) against its pattern.
bool match_part(std::string_view pattern, bool open, std::string_view value) {
    if (!open && value.size() > pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '?') continue;
        if (i >= value.size() ||
            platform::ascii_upper(pattern[i]) != platform::ascii_upper(value[i])) {
            return false;
        }
    }
    return true;
}

bool match_one(const FileSpec& spec, const SplitName& name) {
    if (!spec.directory.empty() && !same_text(spec.directory, name.directory)) return false;
    return match_part(spec.name, spec.name_open, name.name) &&
           match_part(spec.extension, spec.extension_open, name.extension);
}

// Cuts a pattern part at its first "*", which opens it.
void apply_star(std::string& part, bool& open) {
    const std::size_t star = part.find('*');
    if (star != std::string::npos) {
        part.resize(star);
        open = true;
    }
}

bool append_spec(FileSpecList& list, std::string_view text, bool pattern) {
    try {
        FileSpec spec;
        spec.text = to_disk_separators(text);
        SplitName split = split_dos_name(spec.text);
        spec.directory = std::move(split.directory);
        spec.name = std::move(split.name);
        spec.extension = std::move(split.extension);
        if (pattern) {
            if (spec.name.empty()) spec.name_open = true;
            if (!split.has_dot) spec.extension_open = true;
            apply_star(spec.name, spec.name_open);
            apply_star(spec.extension, spec.extension_open);
        }
        list.specs.push_back(std::move(spec));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

std::string to_disk_separators(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

SplitName split_dos_name(std::string_view text) {
    SplitName out;
    const std::size_t cut = text.find_last_of("\\/:");
    std::string_view file = text;
    if (cut != std::string_view::npos) {
        out.directory = to_disk_separators(text.substr(0, cut + 1));
        file = text.substr(cut + 1);
    }
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) {
        out.name = std::string(file);
    } else {
        out.name = std::string(file.substr(0, dot));
        out.extension = std::string(file.substr(dot + 1));
        out.has_dot = true;
    }
    return out;
}

}  // namespace detail

using detail::zip_state;

std::string_view detail::without_trailing_dot(std::string_view part) {
    if (part.size() > 1 && part.back() == '.' &&
        part.find_first_not_of('.') != std::string_view::npos) {
        part.remove_suffix(1);
    }
    return part;
}

void InitFileSpecList(FileSpecList& list) {
    list.specs.clear();
}

bool AddFileSpec(std::string_view text, FileSpecList& list) {
    if (detail::append_spec(list, text, true)) return true;
    zip_state().ZipError = kZipNoMemory;
    return false;
}

bool AddPlainFileSpec(std::string_view text, FileSpecList& list) {
    if (detail::append_spec(list, text, false)) return true;
    zip_state().ZipError = kZipNoMemory;
    return false;
}

bool MatchFileSpecs(std::string_view name, const FileSpecList& list) {
    if (list.specs.empty()) return true;
    const detail::SplitName split = detail::split_dos_name(name);
    return std::any_of(list.specs.begin(), list.specs.end(),
                       [&](const FileSpec& spec) { return detail::match_one(spec, split); });
}

void FreeFileSpecList(FileSpecList& list) {
    list.specs.clear();
    list.specs.shrink_to_fit();
}

namespace {

// A name found in a spec's directory, split at its last dot only: the name
// itself may hold characters that would split a path.
detail::SplitName split_found_name(const FileSpec& spec, std::string_view name) {
    detail::SplitName out;
    out.directory = spec.directory;
    const std::size_t dot = name.rfind('.');
    out.name = std::string(name.substr(0, dot));
    if (dot != std::string_view::npos) {
        out.extension = std::string(name.substr(dot + 1));
        out.has_dot = true;
    }
    return out;
}

}  // namespace

namespace {

// Each folder is listed once however many specs name it, and only its
// names and their kinds are asked for: every entry is wanted whatever its
// attributes, and the add asks the open file for its own facts. Each name
// found goes to found (false: no memory); on an error, clear empties what
// found was given.
template <class Found, class Clear>
void expand_specs(const FileSpecList& source, Found found, Clear clear) {
    auto& state = zip_state();
    state.ZipError = kZipOk;
    // Every file is found, hidden and system files too: a tree that is packed
    // and then removed must not lose the files the search would pass over.
    std::unordered_map<std::string, std::vector<platform::FolderEntry>> listed;
    for (const FileSpec& spec : source.specs) {
        auto it = listed.find(spec.directory);
        if (it == listed.end()) {
            std::vector<platform::FolderEntry> entries;
            const std::int16_t rc = platform::list_folder_entries(spec.directory, entries);
            if (rc != platform::kDosOk) {
                state.ZipError = static_cast<std::uint16_t>(rc);
                return;
            }
            it = listed.emplace(spec.directory, std::move(entries)).first;
        }
        bool any = false;
        for (const platform::FolderEntry& entry : it->second) {
            // Folders are not added; a link, even to a folder, is named, so
            // that the add refuses it instead of dropping it.
            if (entry.kind == platform::EntryKind::directory) continue;
            if (!detail::match_one(spec, split_found_name(spec, entry.name))) continue;
            // The system's own work files (one a killed extraction left) are
            // no program's files; a name that only looks like one is added.
            if (platform::is_system_work_file(spec.directory + entry.name)) {
                any = true;
                continue;
            }
            // A name DOS cannot hold is refused rather than passed over:
            // no DOS path reaches the file, and a pack must not lose it.
            if (platform::has_forbidden_character(entry.name)) {
                state.ZipError = kZipBadName;
                state.ErrorName = spec.directory + entry.name;
                clear();
                return;
            }
            if (!found(spec.directory + entry.name, entry.kind)) {
                state.ZipError = kZipNoMemory;
                clear();
                return;
            }
            any = true;
        }
        if (!any) {
            state.ZipError = kZipNoMatch;
            return;
        }
    }
}

}  // namespace

void ExpandFileSpecs(const FileSpecList& source, FileSpecList& target) {
    expand_specs(
        source,
        [&](const std::string& name, platform::EntryKind) {
            return AddPlainFileSpec(name, target);
        },
        [&] { FreeFileSpecList(target); });
}

namespace detail {

void ExpandFileNames(const FileSpecList& source, NamePool& names, std::vector<bool>* regular) {
    auto clear = [&] {
        names.clear();
        if (regular != nullptr) regular->clear();
    };
    expand_specs(
        source,
        [&](const std::string& name, platform::EntryKind kind) {
            try {
                if (regular != nullptr) regular->push_back(kind == platform::EntryKind::regular);
                names.add(to_disk_separators(name));
                return true;
            } catch (const std::bad_alloc&) {
                return false;
            }
        },
        clear);
    if (zip_state().ZipError != kZipOk) clear();
}

}  // namespace detail

}  // namespace zip

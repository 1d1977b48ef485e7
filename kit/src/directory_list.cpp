// Directory lists: the files that match a mask, or the subdirectories of a
// directory followed by the drives, read through the DOS directory search.
#include <algorithm>

#include "kit/pick_list.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace kit {

namespace {

// m_kinds holds one of these for each list item, in the same order as the items.
constexpr std::uint8_t kFile = 0, kDirectory = 1, kDrive = 2;
// A directory search stops collecting here, whatever the list keeps, so a
// huge directory cannot take all memory.
constexpr std::size_t kSearchLimit = 200000;

// Characters are compared as unsigned, so codes above 0x7F sort after the ASCII letters instead of
// before them as negative values.
bool less_nocase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(platform::ascii_upper(x)) <
               static_cast<unsigned char>(platform::ascii_upper(y));
    });
}

}  // namespace

bool DirectoryList::init(int x1, int y1, int x2, int y2, const WindowColorSet& colors,
                         std::uint32_t options, int max_items, bool show_drives,
                         bool change_directory) {
    m_show_drives = show_drives;
    m_change_directory = change_directory;
    m_kinds.clear();
    m_path.clear();
    return PickList::init(x1, y1, x2, y2, colors, options, max_items);
}

// List indexes start at 1 while m_kinds starts at 0. The range check makes index 0, meaning no
// item, answer false.
bool DirectoryList::is_drive(int index) const {
    return index >= 1 && index <= item_count() && m_kinds[index - 1] == kDrive;
}

bool DirectoryList::is_directory(int index) const {
    return index >= 1 && index <= item_count() && m_kinds[index - 1] == kDirectory;
}

// Drive C is shown as [-C-] and directory SUB as SUB\, while item() keeps the bare name that
// select() builds paths from.
std::string DirectoryList::item_display(int index) const {
    if (is_drive(index)) return "[-" + item(index) + "-]";
    if (is_directory(index)) return item(index) + "\\";
    return item(index);
}

std::uint16_t DirectoryList::read(std::string_view mask_path, std::uint8_t attr) {
    const std::string full = platform::full_dos_path(mask_path);
    std::string directory = path_directory_part(full);
    std::string mask = path_name_part(full);
    if (mask.empty()) mask = "*.*";
    if (directory.empty()) return platform::kDosPathNotFound;

    const bool want_directories = (attr & platform::kAttrDirectory) != 0;
    std::vector<std::string> names;
    std::vector<std::string> parents;
    platform::DirectorySearch search;
    platform::SearchRecord rec;
    // The mask applies to files only. A directory listing searches with *.* and merely keeps the
    // mask in m_path for select() to carry along.
    const std::string pattern = directory + (want_directories ? std::string("*.*") : mask);
    std::int16_t err = search.find_first(
        pattern, static_cast<std::uint8_t>(want_directories ? platform::kAttrDirectory : 0), rec);
    // Finding nothing is not a failure: it gives a list without files or directories.
    if (err != platform::kDosOk && err != platform::kDosNoMoreFiles &&
        err != platform::kDosFileNotFound) {
        return static_cast<std::uint16_t>(err);
    }
    while (err == platform::kDosOk && names.size() < kSearchLimit) {
        const bool is_dir = (rec.attr & platform::kAttrDirectory) != 0;
        // A search for directories can return ordinary files too, so each record is checked
        // against the wanted kind. The parent entry is set aside to stay ahead of the sorted
        // names.
        if (want_directories == is_dir && rec.name != ".") {
            if (rec.name == "..") {
                parents.push_back(rec.name);
            } else {
                names.push_back(rec.name);
            }
        }
        err = search.find_next(rec);
    }
    std::sort(names.begin(), names.end(), less_nocase);

    clear_items();
    m_kinds.clear();
    m_attr = attr;
    m_path = directory + mask;
    // The kind is recorded only if the list accepted the item; otherwise m_kinds would shift
    // against the items.
    auto add = [this](std::string text, std::uint8_t kind) {
        if (add_item(std::move(text))) m_kinds.push_back(kind);
    };
    for (auto& p : parents) add(std::move(p), kDirectory);
    for (auto& n : names) add(std::move(n), want_directories ? kDirectory : kFile);
    if (want_directories && m_show_drives) {
        for (char d = 'A'; d <= 'Z'; ++d) {
            if (platform::drive_exists(d)) add(std::string(1, d), kDrive);
        }
    }
    set_current(1);
    return 0;
}

// Opens the chosen directory or drive by reading it with the same mask and attributes. Files are
// left alone.
void DirectoryList::select() {
    if (!m_change_directory || m_current < 1) return;
    const std::string directory = path_directory_part(m_path);
    const std::string mask = path_name_part(m_path);
    std::string target;
    if (is_drive(m_current)) {
        target = platform::current_directory(item(m_current)[0]);
        if (target.empty() || target.back() != '\\') target += '\\';
    } else if (is_directory(m_current)) {
        target = directory + item(m_current) + "\\";
    } else {
        return;
    }
    // Copied first because a successful read() replaces m_path.
    const std::string old_path = m_path;
    if (read(target + mask, m_attr) != 0) {
        // Unreadable: keep the list as it was.
        (void)read(old_path, m_attr);
        return;
    }
    moved();
}

}  // namespace kit

// Radio-button and check-box clusters.
#include <cctype>

#include "kit/commands.h"
#include "kit/controls.h"
#include "kit/screen_io.h"

namespace kit {

// ---- Cluster -------------------------------------------------------------------

void Cluster::draw(Dialog& dialog, bool current) {
    // The prompt goes first, then each item in a row of its own cells: opening mark, check cell,
    // closing mark, blank, label. With the first mark at column 10, the check cell is at 11 and
    // the label starts at 14.
    draw_prompt(dialog, current);
    const char* m = marks();
    for (int i = 0; i < item_count(); ++i) {
        const Item& it = m_items[i];
        int offset = kDlgListItem;
        if (current && i == m_item) offset = kDlgSelItem;
        // Tested last so that protection overrides the highlight of the current item.
        if (m_protected) offset = kDlgProtected;
        const std::uint8_t attr = dialog.dialog_attr(offset);
        // Item positions count from 1 relative to the cluster, hence the -1: a cluster at column 5
        // with an item at column 3 gives dialog column 7.
        const int sc = dialog.screen_col(m_col + it.col - 1);
        const int sr = dialog.screen_row(m_row + it.row - 1);
        put_char(sc, sr, static_cast<std::uint8_t>(m[0]), attr);
        put_char(sc + 1, sr, checked(i) ? static_cast<std::uint8_t>(m[2]) : ' ', attr);
        put_char(sc + 2, sr, static_cast<std::uint8_t>(m[1]), attr);
        put_char(sc + 3, sr, ' ', attr);
        put_label(sc + 4, sr, it.label, attr, m_protected ? attr : dialog.dialog_attr(kDlgHot));
    }
}

int Cluster::item_at(const Dialog& dialog, int col, int row) const {
    for (int i = 0; i < item_count(); ++i) {
        const Item& it = m_items[i];
        const int sc = dialog.screen_col(m_col + it.col - 1);
        const int sr = dialog.screen_row(m_row + it.row - 1);
        // Must match the layout in draw: four cells before the label, then the label without its
        // "&". "O&k" gives 4 + 2 = 6 clickable columns.
        const int w = 4 + static_cast<int>(label_text(it.label).size());
        if (row == sr && col >= sc && col < sc + w) return i;
    }
    return -1;
}

bool Cluster::handle_key(Dialog&, std::uint16_t key, std::uint16_t command) {
    // Also keeps the modulo below from dividing by zero.
    if (m_items.empty()) return false;
    switch (command) {
        case kCmdUp:
        case kCmdLeft:
            // Adding the count first keeps the result from going negative: with 3 items, item 0
            // steps to (0 + 3 - 1) % 3 = 2, the last one.
            m_item = (m_item + item_count() - 1) % item_count();
            moved_to(m_item);
            return true;
        case kCmdDown:
        case kCmdRight:
            m_item = (m_item + 1) % item_count();
            moved_to(m_item);
            return true;
        case kCmdHome:
            m_item = 0;
            moved_to(m_item);
            return true;
        case kCmdEnd:
            m_item = item_count() - 1;
            moved_to(m_item);
            return true;
        default:
            break;
    }
    // Only the low byte is compared, so whatever the high byte of the key word holds, a space
    // chooses the current item.
    if ((key & 0xFF) == ' ') {
        choose(m_item);
        return true;
    }
    return false;
}

void Cluster::handle_press(Dialog& dialog, int col, int row) {
    const int i = item_at(dialog, col, row);
    // The item was fixed by the press position above. The release is awaited even when no item was
    // hit, so it is not left for later input.
    wait_mouse_release();
    if (i < 0) return;
    m_item = i;
    choose(i);
}

char Cluster::hot_key() const {
    return label_hot_letter(m_prompt);
}

// The hot key comes from the prompt and not from an item, so activating the cluster chooses
// nothing.
void Cluster::activate(Dialog&) {}

bool Cluster::has_hot_letter(char letter) const {
    for (const Item& it : m_items) {
        if (label_hot_letter(it.label) == letter) return true;
    }
    return false;
}

bool Cluster::hot_letter(Dialog&, char letter) {
    for (int i = 0; i < item_count(); ++i) {
        if (label_hot_letter(m_items[i].label) == letter) {
            // The first item with the letter wins; it becomes current before it is chosen.
            m_item = i;
            choose(i);
            return true;
        }
    }
    return false;
}

// ---- RadioCluster --------------------------------------------------------------

RadioCluster::RadioCluster(std::uint8_t& variable) : m_var(&variable) {}

void RadioCluster::add_item(std::string label, int row, int col, std::uint8_t value) {
    // The label and its value go into parallel vectors, so both must grow together to keep one
    // index valid for each.
    m_items.push_back(Item{std::move(label), row, col});
    m_values.push_back(value);
}

void RadioCluster::enter(Dialog&) {
    for (int i = 0; i < item_count(); ++i) {
        // Makes the item that matches the variable current. With no match m_item stays as it was;
        // among equal values the last one wins.
        if (m_values[i] == *m_var) m_item = i;
    }
}

bool RadioCluster::checked(int item) const {
    return m_values[item] == *m_var;
}

void RadioCluster::choose(int item) {
    *m_var = m_values[item];
}

// ---- CheckCluster --------------------------------------------------------------

void CheckCluster::add_item(std::string label, int row, int col, bool& flag) {
    m_items.push_back(Item{std::move(label), row, col});
    Binding b;
    // Only the address is kept, so the caller's flag must outlive the cluster. A set flag pointer
    // also marks this binding as a bool and not a bit mask.
    b.flag = &flag;
    m_bindings.push_back(b);
}

void CheckCluster::add_item(std::string label, int row, int col, std::uint8_t& bits,
                            std::uint8_t mask) {
    m_items.push_back(Item{std::move(label), row, col});
    Binding b;
    b.bits = &bits;
    b.mask = mask;
    m_bindings.push_back(b);
}

bool CheckCluster::checked(int item) const {
    const Binding& b = m_bindings[item];
    if (b.flag != nullptr) return *b.flag;
    // A mask of several bits counts as checked only when all of them are set: with mask 0x06, bits
    // 0x02 shows unchecked.
    return (*b.bits & b.mask) == b.mask;
}

// Toggles the item. A partly set mask is filled first: with mask 0x06, bits 0x02 becomes 0x06, and
// the next choice clears both bits, leaving others alone.
void CheckCluster::choose(int item) {
    const Binding& b = m_bindings[item];
    if (b.flag != nullptr) {
        *b.flag = !*b.flag;
    } else if (checked(item)) {
        *b.bits = static_cast<std::uint8_t>(*b.bits & ~b.mask);
    } else {
        *b.bits = static_cast<std::uint8_t>(*b.bits | b.mask);
    }
}

}  // namespace kit

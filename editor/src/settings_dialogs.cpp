// The dialogs on the runtime's settings file TUVKPRO.INI. Each works on a
// copy of the settings record (" Delays " on the record itself) and writes
// the whole file when it is accepted; the main loop reads the file again
// before each one, so a cancelled dialog leaves no trace.

#include "editor/editor.h"
#include "editor_state.h"
#include "files/tame_batch_file.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

// Writes the settings file; a failed write is shown and answers false, so the
// dialog runs again with what was typed.
bool write_settings() {
    const EditorState& s = state();
    // Writes the shared record, not a dialog's copy, so a dialog must put its copy into state()
    // before calling this.
    return report_write(files::WriteSettingsFile(s.settings, s.SettingsFilePath),
                        s.SettingsFilePath);
}

void plain_dialog(kit::Dialog& d, int x1, int y1, int x2, int y2, std::string_view title,
                  const shared::WindowColors& colors = shared::MainColors) {
    // The casts need corners between 0 and 255; larger numbers would wrap without a warning.
    shared::CreateDialogBox(d, static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1),
                            static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(y2), colors,
                            title, true, 5, true, true);
}

void add_ok_cancel(kit::Dialog& d, int row, int ok_col, int cancel_col, std::uint16_t help) {
    // The accepting button of each dialog here carries 3 and a Cancel button carries 4. The create
    // button in EditTameOptions uses 3 as well, which makes it that dialog's OK.
    add_button(d, "O&k", row, ok_col, 8, 3, true, help);
    add_button(d, "&Cancel", row, cancel_col, 8, 4, false, help);
}

void add_swap_items(kit::RadioCluster& c) {
    // The last number is the code stored in the swap policy, so it must agree with the values of
    // SwapPolicy; the two before it only place the item.
    c.add_item("Default", 1, 1, 0);
    c.add_item("Auto", 1, 14, 1);
    c.add_item("Always", 2, 1, 2);
    c.add_item("Never", 2, 14, 3);
}

// "###,###,###": eleven places, right-aligned, thousands separated.
std::string trip_point_text(std::int32_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. For 550000
        // that is at i = 3, giving 550,000, which is seven characters and gets four blanks in
        // front.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (out.size() < 11) out.insert(0, 11 - out.size(), ' ');
    return out;
}

// A single-line box drawn with static texts between two dialog corners.
void add_box(kit::Dialog& d, int top, int left, int bottom, int right) {
    // The right column must lie beyond the left one, or the difference turns into a huge unsigned
    // length. Columns 2 and 43 give 40 line characters between the corners.
    const std::size_t inside = static_cast<std::size_t>(right - left - 1);
    const std::uint8_t attr = d.text_attr();
    add_static(d, top, left, "\xDA" + std::string(inside, '\xC4') + "\xBF", attr);
    for (int r = top + 1; r < bottom; ++r) {
        add_static(d, r, left, "\xB3", attr);
        add_static(d, r, right, "\xB3", attr);
    }
    add_static(d, bottom, left, "\xC0" + std::string(inside, '\xC4') + "\xD9", attr);
}

}  // namespace

void EditUserInterfaceLevel() {
    files::SettingsRecord copy = state().settings;
    kit::Dialog d;
    plain_dialog(d, 21, 9, 61, 16, " User Interface ");
    kit::RadioCluster& levels =
        add_radio(d, "&User Interface Level:", 2, 2, 2, 24, 17, 3, 82, code_of(copy.UserInterface));
    levels.add_item("&Beginner", 1, 1, 0);
    levels.add_item("&Intermediate", 2, 1, 1);
    levels.add_item("&Advanced", 3, 1, 2);
    add_ok_cancel(d, 7, 13, 24, 82);
    // Tells an accepted and saved dialog from a cancelled one once the loop has ended.
    bool written = false;
    while (!written && run_dialog(d)) {
        // The copy keeps the user's choice if the write fails, so the dialog reopens with it still
        // selected.
        state().settings = copy;
        written = write_settings();
    }
    d.erase();
    // The settings submenu depends on the level, so both menus are rebuilt, but only after the new
    // level has reached the file.
    if (written) CreateMainMenu();
}

void EditDelays() {
    // The fields are bound to the shared record itself, so edits land there even when the dialog
    // is cancelled; the reread before the next settings dialog discards them.
    files::SettingsRecord& s = state().settings;
    EditorDialog d;
    init_editor_dialog(d, 24, 8, 53, 16, " Delays ");
    add_check(d, "&Pause During Prelog", 2, 3, 25, 65, s.PauseDuringPrelog);
    add_check(d, "&Delay During Prelog", 3, 3, 25, 66, s.DelayDuringPrelog);
    add_string(d, "P&relog Delay......:", 5, 4, 5, 24, 2, 2, 'X', 67, s.PrelogDelay);
    add_ok_cancel(d, 8, 6, 17, 0);
    check_dialog(d);
    // All the work is in the condition: cancelling ends the loop before a write is tried, a good
    // write ends it too, and a failed write opens the dialog again.
    while (run_dialog(d) && !write_settings()) {
    }
    d.erase();
}

void EditAdvancedOptions() {
    files::SettingsRecord copy = state().settings;
    EditorDialog d;
    init_editor_dialog(d, 9, 4, 72, 21, " Advanced Options ");
    kit::RadioCluster& network = add_radio(d, "Netw&ork/Multitasker Execution.:", 2, 2, 2, 34, 29,
                                           1, 49, code_of(copy.NetworkMultitasker));
    // The items stand in reading order, not in the order of their codes: Yes stores 1, No stores 0
    // and Auto stores 2.
    network.add_item("&Yes ", 1, 1, 1);
    network.add_item("&No ", 1, 11, 0);
    network.add_item("&Auto ", 1, 20, 2);
    kit::RadioCluster& calculation = add_radio(d, "Cluster &Size Calculation......:", 3, 2, 3, 34,
                                               28, 1, 50, code_of(copy.ClusterSizeCalculation));
    calculation.add_item("Au&to Detect ", 1, 1, 0);
    calculation.add_item("&Manual ", 1, 18, 1);
    shared::AddSeparatorLine(d, 4, shared::MainColors);
    kit::RadioCluster& accuracy = add_radio(d, "Accurate &File Size Calculation:", 5, 2, 6, 2, 12,
                                            4, 52, code_of(copy.AccurateFileSizeCalculation));
    for (int i = 0; i < 4; ++i) {
        // The label counts from one but the stored code from zero, so Level 1 is saved as 0 and
        // Level 4 as 3.
        accuracy.add_item("Level " + std::to_string(i + 1), i + 1, 1, static_cast<std::uint8_t>(i));
    }
    kit::RadioCluster& size =
        add_radio(d, "Cluster Si&ze:", 5, 40, 6, 40, 20, 4, 51, copy.ClusterSize);
    // The record holds the position in this table, not the size in bytes: 4096 is stored as 3.
    // Reordering the entries would change the meaning of saved files.
    const char* sizes[8] = {"512", "1024", "2048", "4096", "8192", "16384", "32768", "65536"};
    for (int i = 0; i < 8; ++i) {
        // Four items go in each column. Item 5, 16384, lands in row 5 % 4 + 1 = 2 of the second
        // column, at position 11.
        size.add_item(sizes[i], i % 4 + 1, i < 4 ? 1 : 11, static_cast<std::uint8_t>(i));
    }
    shared::AddSeparatorLine(d, 10, shared::MainColors);
    add_check(d, "Manually Create Sub-Directories Under OS/&2", 11, 3, 50, 90,
              copy.ManualSubdirectoryCreationUnderOS2);
    shared::AddSeparatorLine(d, 12, shared::MainColors);
    add_check(d, "&Use Atomic Lock Files", 13, 3, 29, 53, copy.UseAtomicLockFiles);
    add_check(d, "Sorted E&xtraction", 14, 3, 29, 54, copy.SortedExtraction);
    add_check(d, "Su&b-Directory Deletion", 15, 3, 29, 55, copy.SubdirectoryDeletion);
    add_check(d, "Windowed Compr&ession", 13, 34, 29, 56, copy.WindowedCompression);
    add_check(d, "Windowed &Decompression", 14, 34, 29, 57, copy.WindowedDecompression);
    add_ok_cancel(d, 17, 24, 35, 0);
    check_dialog(d);
    // Cancel leaves the loop with the shared record as it was, unless an earlier accept failed to
    // write. Accepting installs the whole copy and leaves only after a successful write.
    while (run_dialog(d)) {
        state().settings = copy;
        if (write_settings()) break;
    }
    d.erase();
}

void EditSwapping() {
    files::SettingsRecord copy = state().settings;
    EditorDialog d;
    init_editor_dialog(d, 7, 5, 74, 20, " Swapping ");
    // The add calls fill in these control numbers, which the change callback compares with the
    // edited field. The -1 matches no control until then.
    int compression = -1, decompression = -1, memory = -1, priority_index = -1;
    add_swap_items(add_radio(d, "C&ompression Swap..:", 2, 2, 2, 21, 26, 2, 72,
                             code_of(copy.CompressionSwap), &compression));
    // The limits 0 to 999999 agree with the six-digit mask, so every number that fits the field is
    // in range.
    const int compression_trip = d.AddLongIntField("&Trip Point:", 2, 50, "999999", 2, 62, 6, 73, 0,
                                                   999999, copy.CompressionTripPoint);
    add_swap_items(add_radio(d, "&Decompression Swap:", 5, 2, 5, 21, 26, 2, 72,
                             code_of(copy.DecompressionSwap), &decompression));
    const int decompression_trip = d.AddLongIntField("T&rip Point:", 5, 50, "999999", 5, 62, 6, 73,
                                                     0, 999999, copy.DecompressionTripPoint);
    shared::AddSeparatorLine(d, 8, shared::MainColors);
    add_static(d, 10, 3, "Swapping Preferences");
    kit::CheckCluster& use = add_checks(d, "", 11, 3, 11, 3, 30, 2, 74, &memory);
    use.add_item("Use &EMS For Swapping", 1, 1, copy.UseEMSForExecSwap);
    use.add_item("Use &XMS For Swapping", 2, 1, copy.UseXMSForExecSwap);
    // The record keeps this preference as a flag while the radio cluster works on a byte code, so
    // a local byte stands in and is turned back into a flag on acceptance.
    std::uint8_t priority = copy.SwappingPriorityEMS ? 1 : 0;
    kit::RadioCluster& order =
        add_radio(d, "Swapping Priority", 10, 37, 11, 37, 25, 2, 75, priority, &priority_index);
    order.add_item("&Use EMS First ", 1, 1, 1);
    order.add_item("U&se XMS First ", 2, 1, 0);
    add_button(d, "O&k", 15, 12, 8, 3, true);
    add_button(d, "&Cancel", 15, 23, 8, 4, false);
    // Command 201 is handled by the callback given to run_dialog below, which shows the table of
    // values.
    const int view = add_button(d, "&View Trip Point Values", 15, 34, 24, 201, false, 76);
    check_dialog(d);
    // A trip point has a meaning only under the Auto policy. Under the others it is set to zero
    // and locked, so going from Auto with 350000 to Always and back leaves 0 to be typed over.
    auto trip_rules = [&](EditorDialog& dialog) {
        using files::SwapPolicy;
        // The table is built anew on each call, so it sees the current policies, while the
        // reference members let the loop change the trip points in the copy itself.
        const struct {
            SwapPolicy policy;
            std::int32_t& trip;
            int field;
        } kinds[2] = {{copy.CompressionSwap, copy.CompressionTripPoint, compression_trip},
                      {copy.DecompressionSwap, copy.DecompressionTripPoint, decompression_trip}};
        for (const auto& k : kinds) {
            if (k.policy != SwapPolicy::AUTO) k.trip = 0;
            dialog.protect(k.field, k.policy != SwapPolicy::AUTO);
            // The number was changed behind the field's back, so the field has to load it again
            // before the redraw. The cast is needed because control() does not return the number
            // field type.
            if (auto* f = dynamic_cast<kit::NumberField*>(dialog.control(k.field))) f->reload();
        }
        // The view button locks only when neither policy is Default; Auto together with Default
        // leaves it open.
        dialog.protect(view, copy.CompressionSwap != SwapPolicy::DEFAULT &&
                                 copy.DecompressionSwap != SwapPolicy::DEFAULT);
    };
    auto priority_rule = [&](EditorDialog& dialog) {
        // An order of preference matters only when both kinds of memory are in use. Otherwise the
        // choice is set to EMS first and locked, even if XMS alone is ticked.
        const bool both = copy.UseEMSForExecSwap && copy.UseXMSForExecSwap;
        if (!both) priority = 1;
        dialog.protect(priority_index, !both);
    };
    d.changed = [&](EditorDialog& dialog, int field) {  // SwappingChanged
        if (field == compression || field == decompression) trip_rules(dialog);
        if (field == memory) priority_rule(dialog);
        if (dialog.visible()) dialog.redraw();
    };
    d.draw();
    // Nothing has been edited yet, so both rules are run once by hand to lock the fields according
    // to the loaded settings. They may already zero a trip point, but only in the copy.
    trip_rules(d);
    priority_rule(d);
    d.redraw();
    while (run_dialog(d, [&](std::uint16_t command) {
        if (command == 201) ShowTripPointValues("CompDecomp");
    })) {
        files::SettingsRecord& s = state().settings;
        // Only the settings this dialog offers are carried over; the rest of the shared record is
        // left as it is.
        s.CompressionSwap = copy.CompressionSwap;
        s.CompressionTripPoint = copy.CompressionTripPoint;
        s.DecompressionSwap = copy.DecompressionSwap;
        s.DecompressionTripPoint = copy.DecompressionTripPoint;
        s.UseEMSForExecSwap = copy.UseEMSForExecSwap;
        s.UseXMSForExecSwap = copy.UseXMSForExecSwap;
        s.SwappingPriorityEMS = priority == 1;
        if (write_settings()) break;
    }
    d.erase();
}

void EditCompressionPaths() {
    files::SettingsRecord copy = state().settings;
    EditorDialog d;
    init_editor_dialog(d, 6, 8, 74, 17, " Compression Paths ");
    // The control numbers of the three path fields are kept so that the callback can tell which
    // one was edited.
    const int arj = add_string(d, "&ARJ Path:", 2, 2, 2, 12, 29, 127, '!', 59, copy.ARJPath);
    // The list has a single entry with code 0, so the version is shown but offers no alternative.
    add_radio(d, "AR&J Version:", 2, 44, 2, 57, 10, 1, 60, copy.ARJVersion)
        .add_item("2.41", 1, 1, 0);
    const int lha = add_string(d, "&LHA Path:", 4, 2, 4, 12, 29, 127, '!', 61, copy.LHAPath);
    add_radio(d, "LHA &Version:", 4, 44, 4, 57, 10, 1, 62, copy.LHAVersion)
        .add_item("2.13", 1, 1, 0);
    const int zip = add_string(d, "&ZIP Path:", 6, 2, 6, 12, 29, 127, '!', 63, copy.ZIPPath);
    kit::RadioCluster& zip_version =
        add_radio(d, "ZI&P Version:", 6, 44, 6, 57, 10, 2, 64, code_of(copy.ZIPVersion));
    zip_version.add_item("1.1", 1, 1, 0);
    zip_version.add_item("2.04G", 2, 1, 1);
    add_ok_cancel(d, 9, 25, 36, 0);
    check_dialog(d);
    d.changed = [&](EditorDialog& dialog, int field) {  // CompressionPathsChanged
        // A path typed with the program's name is cut down to its directory, so C:\ARJ\ARJ.EXE
        // becomes C:\ARJ\. The redraw then shows the shortened text.
        if (field == arj) copy.ARJPath = ExtractDirectory(copy.ARJPath);
        if (field == lha) copy.LHAPath = ExtractDirectory(copy.LHAPath);
        if (field == zip) copy.ZIPPath = ExtractDirectory(copy.ZIPPath);
        if (dialog.visible()) dialog.redraw();
    };
    while (run_dialog(d)) {
        state().settings = copy;
        if (write_settings()) break;
    }
    d.erase();
}

void EditTameOptions() {
    files::SettingsRecord& s = state().settings;
    // The two fields are bound to different records: the tick box writes straight into the shared
    // record, the path into the copy. The accept loop has to bring them together.
    files::SettingsRecord copy = s;
    EditorDialog d;
    init_editor_dialog(d, 14, 9, 66, 16, " TAME Options ");
    const int box =
        add_check(d, "&Use Custom TAME Batch File", 2, 2, 32, 77, s.UseCustomTameBatchFile);
    const int path = add_string(d, "Tame &Path:", 4, 2, 4, 13, 39, 127, '!', 78, copy.TamePath);
    const int create =
        add_button(d, "C&reate Custom TUVPTAME.BAT Batch File", 7, 2, 39, 3, false, 79);
    add_button(d, "&Cancel", 7, 44, 8, 4, false);
    // Sets the opening state; the callback repeats the same rule whenever the box is changed.
    d.protect(path, !s.UseCustomTameBatchFile);
    d.protect(create, !s.UseCustomTameBatchFile);
    check_dialog(d);
    d.changed = [&](EditorDialog& dialog, int field) {  // TameOptionsChanged
        if (field == box) {
            dialog.protect(path, !s.UseCustomTameBatchFile);
            dialog.protect(create, !s.UseCustomTameBatchFile);
        }
        if (dialog.visible()) dialog.redraw();
    };
    while (run_dialog(d)) {
        // The tick exists only in the shared record, so it must move into the copy first; the
        // assignment below would otherwise restore the old value.
        copy.UseCustomTameBatchFile = s.UseCustomTameBatchFile;
        s = copy;
        // The directory is tidied in the shared record only, so after a failed write the dialog
        // reopens with the path just as it was typed.
        s.TamePath = ExtractDirectory(s.TamePath);
        // The batch file is written only after the settings file has succeeded. If the batch file
        // then fails, the dialog runs again and the next accept writes both.
        if (!write_settings()) continue;
        const std::string batch = state().HomeDirectory + files::kTameBatchFileName;
        if (report_write(files::WriteTameBatchFile(state().HomeDirectory, s.TamePath), batch)) {
            break;
        }
    }
    d.erase();
}

void EditVideoOptions() {
    files::SettingsRecord copy = state().settings;
    EditorDialog d;
    init_editor_dialog(d, 19, 8, 63, 18, " Video Options ");
    kit::RadioCluster& writes = add_radio(d, "Screen &Writes..........:", 2, 2, 2, 27, 17, 3, 80,
                                          code_of(copy.ScreenWrites));
    writes.add_item("Use &BIOS", 1, 1, 0);
    writes.add_item("Use &Direct", 2, 1, 1);
    writes.add_item("&Auto Detect", 3, 1, 2);
    kit::RadioCluster& scan = add_radio(d, "Scan Activity &Indicator:", 6, 2, 6, 27, 19, 3, 80,
                                        code_of(copy.ScanActivityIndicator));
    // File Count stands first on screen but stores 1, while Twirling Bars stores 0; the codes are
    // what the settings file depends on, not the order.
    scan.add_item("&File Count", 1, 1, 1);
    scan.add_item("&Twirling Bars", 2, 1, 0);
    scan.add_item("&None", 3, 1, 2);
    add_ok_cancel(d, 10, 13, 24, 0);
    check_dialog(d);
    while (run_dialog(d)) {
        state().settings = copy;
        if (write_settings()) break;
    }
    d.erase();
}

void ShowTripPointValues(std::string_view which) {
    kit::Dialog d;
    // This name selects the program and command values; any other text, such as the "CompDecomp"
    // that EditSwapping passes, shows the compression tables.
    if (which == "ProgramINOUT") {
        plain_dialog(d, 19, 9, 62, 17, " Trip Point Values ", shared::QuestionColors);
        add_box(d, 2, 2, 6, 43);
        // Each label is 25 characters and the number 11, so a line starting at column 5 ends at
        // column 40, inside the box that closes at column 43.
        add_static(d, 3, 5, "Program Trip Point.....: " + trip_point_text(550000), d.text_attr());
        add_static(d, 4, 5, "IN Commands Trip Point.: " + trip_point_text(400000), d.text_attr());
        add_static(d, 5, 5, "OUT Commands Trip Point: " + trip_point_text(400000), d.text_attr());
        add_button(d, "O&k", 8, 19, 8, 3, true);
    } else {
        plain_dialog(d, 27, 4, 54, 20, " Trip Point Values ", shared::QuestionColors);
        add_box(d, 2, 2, 7, 27);
        // Sits on the top border row of the box, so it has to be added after the box to show over
        // the line; the Decompression heading works the same way.
        add_static(d, 2, 8, " Compression ", d.text_attr());
        add_static(d, 4, 5, "ARJ....: " + trip_point_text(350000), d.text_attr());
        add_static(d, 5, 5, "LHA....: " + trip_point_text(143000), d.text_attr());
        add_static(d, 6, 5, "PKZIP..: " + trip_point_text(233000), d.text_attr());
        add_box(d, 9, 2, 14, 27);
        add_static(d, 9, 7, " Decompression ", d.text_attr());
        add_static(d, 11, 5, "ARJ....: " + trip_point_text(225000), d.text_attr());
        add_static(d, 12, 5, "LHA....: " + trip_point_text(143000), d.text_attr());
        add_static(d, 13, 5, "PKUNZIP: " + trip_point_text(140000), d.text_attr());
        add_button(d, "O&k", 16, 11, 8, 3, true);
    }
    // The window only informs, so it does not matter how it was closed.
    run_dialog(d);
    d.erase();
}

}  // namespace editor

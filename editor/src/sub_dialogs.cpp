// The compression options of each archiver and the floppy options: plain
// dialogs on a copy of the information record, copied back on "O&k".

#include "editor_state.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

// Each coordinate is narrowed to a byte, so callers must pass values from 0 to 255; a larger one
// would wrap without notice.
void plain_dialog(kit::Dialog& d, int x1, int y1, int x2, int y2, std::string_view title) {
    shared::CreateDialogBox(d, static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1),
                            static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(y2),
                            shared::MainColors, title, true, 5, true, true);
}

// Runs after O&k and Cancel alike, once any values have been copied back, so each editor has a
// single way out.
void finish(kit::Dialog& d) {
    d.erase();
}

}  // namespace

// Dispatches on the type held in the shared record, so a newly chosen type must be stored there
// before this is called. NONE and LHA fall to the default and open nothing.
void EditCompressionOptions() {
    switch (state().info.CompressionType) {
        case files::CompressionType::ARJ:
            EditArjOptions();
            break;
        case files::CompressionType::INTZIP:
            EditInternalZipOptions();
            break;
        case files::CompressionType::ZIP:
            EditZipOptions();
            break;
        default:
            break;
    }
}

void EditArjOptions() {
    // The controls work on this copy, so Cancel needs no undo: the shared record is not written
    // until run_dialog has answered true.
    files::InformationRecord copy = state().info;
    kit::Dialog d;
    plain_dialog(d, 24, 5, 57, 20, " ARJ Compression Options ");
    kit::RadioCluster& options =
        add_radio(d, "ARJ Compression Options", 2, 2, 3, 2, 32, 9, 31, copy.CompressionOptions);
    // The ampersand marks each hot key. The nine letters differ from one another and from those of
    // the check box and buttons (T, k, C); a new label needs an unused one.
    const char* labels[9] = {"-m&0 switch",     "-m&1 switch",      "-m&2 switch",
                             "-m&3 switch",     "-m&4 switch",      "-m1 -&jm switch",
                             "-m2 -j&m switch", "-m1 -jm1 &switch", "-m2 -jm1 s&witch"};
    // The last argument is the code to store, offset by 6 because codes 1 to 5 of the same field
    // belong to PKZIP. So "-m0" at i = 0 gives 6 and the last label at i = 8 gives 14.
    for (int i = 0; i < 9; ++i) {
        options.add_item(labels[i], i + 1, 1, static_cast<std::uint8_t>(6 + i));
    }
    add_check(d, "&Test Temporary ARJ Archive ", 13, 2, 32, 32, copy.TestTemporaryArchive);
    add_button(d, "O&k", 15, 8, 8, 3, true, 31);
    add_button(d, "&Cancel", 15, 19, 8, 4, false, 31);
    if (run_dialog(d)) {
        files::InformationRecord& r = state().info;
        r.CompressionOptions = copy.CompressionOptions;
        r.TestTemporaryArchive = copy.TestTemporaryArchive;
    }
    finish(d);
}

// Uses seven locals in place of a record copy. The reference r0 is the live record and serves only
// to fill them, so edits stay local until they are accepted.
void EditZipOptions() {
    const files::InformationRecord& r0 = state().info;
    std::uint8_t level = r0.CompressionOptions;
    bool no32 = r0.Disable32BitInstructions, slow = r0.SlowMemCopy, dpmi = r0.DisableDPMI,
         ems = r0.DisableEMS, xms = r0.DisableXMSUMB, net = r0.DisableNetworkDetection;
    kit::Dialog d;
    plain_dialog(d, 21, 4, 60, 21, " ZIP Compression Options ");
    kit::RadioCluster& levels =
        add_radio(d, "PKZIP 2.04g Compression Options", 2, 2, 3, 2, 38, 5, 31, level);
    // The stored codes are 1 to 5, with 4 ("en") the record's default. Code 0 and the ARJ codes 6
    // to 14 have no item here.
    levels.add_item("e&0  (No Compression/Store)", 1, 1, 1);
    levels.add_item("e&s  (Super-Fast Compression)", 2, 1, 2);
    levels.add_item("e&f  (Fast Compression)", 3, 1, 3);
    levels.add_item("e&n  (Normal Compression)", 4, 1, 4);
    levels.add_item("e&x  (Maximum Compression)", 5, 1, 5);
    kit::CheckCluster& switches =
        add_checks(d, "PKZIP / PKUNZIP 2.04g Advanced Options", 9, 2, 10, 2, 38, 6, 31);
    // Each item is tied to its own variable, so the order on screen need not follow the order of
    // the record's fields. A ticked "Disable" item stores true, meaning the feature is off.
    switches.add_item("Disable &32-bit Instruction Usage", 1, 1, no32);
    switches.add_item("Disable &DPMI Support", 2, 1, dpmi);
    switches.add_item("Use \"Slow\" &MemCopy", 3, 1, slow);
    switches.add_item("Disable &EMS Usage", 4, 1, ems);
    switches.add_item("Disable XMS/&UMB Usage", 5, 1, xms);
    switches.add_item("Disable Net&work Detection", 6, 1, net);
    add_button(d, "O&k", 17, 9, 10, 3, false, 31);
    add_button(d, "&Cancel", 17, 22, 10, 4, false, 31);
    check_dialog(d);
    if (run_dialog(d)) {
        files::InformationRecord& r = state().info;
        r.CompressionOptions = level;
        r.Disable32BitInstructions = no32;
        r.SlowMemCopy = slow;
        r.DisableDPMI = dpmi;
        r.DisableEMS = ems;
        r.DisableXMSUMB = xms;
        r.DisableNetworkDetection = net;
    }
    finish(d);
}

void EditInternalZipOptions() {
    files::InformationRecord copy = state().info;
    shared::DropDownDialog d;
    plain_dialog(d, 14, 6, 67, 20, " Internal ZIP Compression Options ");
    kit::RadioCluster& mode = add_radio(d, "Com&pression Method..:", 2, 2, 2, 23, 31, 5, 93,
                                        code_of(copy.IntZipCompressionMode));
    // Positions count from 1 but the stored codes are the enumeration's values from 0: Implode is
    // item 3 and stores 2.
    mode.add_item("&Use Best Method  (default)", 1, 1, 0);
    mode.add_item("&Deflate", 2, 1, 1);
    mode.add_item("&Implode", 3, 1, 2);
    mode.add_item("&Shrink", 4, 1, 3);
    mode.add_item("S&tore", 5, 1, 4);
    d.AddWordField("Deflate &Level.......:", 8, 2, "9", 8, 24, 1, 93, 1, 9,
                   copy.IntZipDeflateLevel);
    // Three digits could spell 999, so the limits 4 and 288 are passed as well; the repetitions
    // field does the same with 4 and 960.
    d.AddWordField("Implode &Match Length:", 10, 2, "999", 10, 24, 3, 93, 4, 288,
                   copy.IntZipMatchLength);
    d.AddWordField("Implode &Repetitions.:", 11, 2, "999", 11, 24, 3, 93, 4, 960,
                   copy.IntZipRepetitions);
    // These hints are fixed text. A change to a field's limits or to the record's defaults (5, 4
    // and 4) must be repeated here.
    add_static(d, 8, 29, "(1 - 9)    (default=5)");
    add_static(d, 10, 29, "(4 - 288)  (default=4)");
    add_static(d, 11, 29, "(4 - 960)  (default=4)");
    add_button(d, "O&k", 14, 14, 8, 3, true, 93);
    add_button(d, "&Cancel", 14, 25, 8, 4, false, 93);
    check_dialog(d);
    // All three numbers are stored whichever method is chosen, so a deflate level survives a
    // switch to Implode.
    if (run_dialog(d)) {
        files::InformationRecord& r = state().info;
        r.IntZipCompressionMode = copy.IntZipCompressionMode;
        r.IntZipDeflateLevel = copy.IntZipDeflateLevel;
        r.IntZipMatchLength = copy.IntZipMatchLength;
        r.IntZipRepetitions = copy.IntZipRepetitions;
    }
    finish(d);
}

void EditFloppyOptions() {
    files::InformationRecord copy = state().info;
    kit::Dialog d;
    plain_dialog(d, 7, 7, 74, 18, " Floppy Options ");
    kit::RadioCluster& format =
        add_radio(d, "Options When Creating A Compressed File On A Floppy Diskette", 2, 2, 3, 2, 66,
                  5, 45, code_of(copy.FloppyFormat));
    // The last arguments must match the FloppyFormat values: item 4, the low-density quick format,
    // stores 3, which is LDQUICK.
    format.add_item("&Erase All Files and Sub-directories", 1, 1, 0);
    format.add_item("Format Destination Diskette (&Quick Format)", 2, 1, 1);
    format.add_item("Format Destination Diskette (&Full Format)", 3, 1, 2);
    format.add_item("Format &Low-Density Disk in High-Density Drive (Quick Format)", 4, 1, 3);
    format.add_item("Format Low-&Density Disk in High-Density Drive (Full Format)", 5, 1, 4);
    add_check(d, "&Use DOS Verify", 9, 2, 20, 46, copy.FloppyDosVerify);
    add_button(d, "O&k", 11, 23, 10, 3, false);
    add_button(d, "&Cancel", 11, 35, 10, 4, false);
    check_dialog(d);
    // Only the two fields shown here go back; the rest of the shared record, its lists and file
    // layout included, is left alone.
    if (run_dialog(d)) {
        files::InformationRecord& r = state().info;
        r.FloppyFormat = copy.FloppyFormat;
        r.FloppyDosVerify = copy.FloppyDosVerify;
    }
    finish(d);
}

}  // namespace editor

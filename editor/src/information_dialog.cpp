// The " Edit TVF File " dialog: one information file's fields for the
// user-interface level, the button column, the Save path with its overwrite
// question, and the buttons that open the sub-dialogs.

#include "information_dialog.h"
#include "kit/colors.h"
#include "shared/file_dialog.h"
#include "shared/message_boxes.h"
#include "shared/text_buffer.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

// Commands of this dialog's own buttons, told apart in run(). The number 201 also belongs to
// buttons in the advanced and swapping dialogs, which does no harm because each dialog handles its
// own commands.
enum InformationCommand : std::uint16_t {
    kCommandAdvanced = 200,
    kCommandBrowse = 201,
    kCommandSpecial = 202,
    kCommandCompression = 203,
    kCommandFloppy = 204,
};

// The count must agree with the loop at the end of build(), which puts one line on each row from 9
// to 15.
constexpr const char* kBeginnerText[7] = {
    "To compress this program, type TUVKPRO PROGRAM from",
    "the DOS command line.  (Replace PROGRAM with the",
    "filename used in the TVF Filename field.)  Tuvik Pro",
    "will use internal compression to compress the program",
    "you specify.  For more advanced options, select User",
    "Interface from the main menu.  Choose Intermediate or",
    "Advanced, and more options will appear on this screen.",
};

kit::ColorPair edge(int byte) {
    return kit::ColorPair{shared::MainColors[byte], shared::MainColors[7]};
}

// The title over the fields' part and the grooves that set off the button
// column and, at the two upper levels, the compression fields.
void decorate_frame(InformationFileDialog& d, files::UserInterface ui) {
    const int w = d.frame_width();
    const int h = d.frame_height();
    const std::string title = " Edit TVF File ";
    // Centres the title over the fields only, leaving out the button column. In a frame 78 wide
    // the fields' part ends at column 58, so the 15 characters start at 58 / 2 - 15 / 2 = 29 - 7 =
    // 22.
    const int title_col = (w - 1 - 19) / 2 - static_cast<int>(title.size()) / 2;
    d.add_frame_text(title_col, 0, title,
                     kit::ColorPair{shared::MainColors[6], shared::MainColors[7]});
    const kit::ColorPair dark = edge(shared::kDarkEdgeColor);
    const kit::ColorPair light = edge(shared::kLightEdgeColor);
    // The dark line closes the fields' part and the light one opens the button column. At a width
    // of 78 they stand in columns 58 and 60, with one column between them.
    const int outer = w - 1 - 19;
    const int inner = w - 1 - 17;
    // Code page 437 line characters: a bar over the full height with a tee at each end. The
    // corners added next go on the same end cells, so that the two parts look like separate boxes.
    // The order matters wherever a later text is to cover an earlier one.
    std::string outer_line(static_cast<std::size_t>(h), '\xB3');
    outer_line.front() = '\xC2';
    outer_line.back() = '\xC1';
    d.add_frame_text(outer, 0, outer_line, dark, true);
    d.add_frame_text(outer, 0, "\xBF", dark);
    d.add_frame_text(outer, h - 1, "\xD9", dark);
    std::string inner_line(static_cast<std::size_t>(h), '\xB3');
    inner_line.front() = '\xC2';
    inner_line.back() = '\xC1';
    d.add_frame_text(inner, 0, inner_line, light, true);
    d.add_frame_text(inner, 0, "\xDA", light);
    d.add_frame_text(inner, h - 1, "\xC0", light);
    // The groove takes this row and the next, and both must be free of fields in build(). Advanced
    // uses 9 and 10, between Maximum Users on 8 and Compressed Filename on 11; intermediate uses 7
    // and 8, between Parameters on 6 and Compression Type on 9. Zero means no groove.
    int groove = 0;
    if (ui == files::UserInterface::ADVANCED) groove = 9;
    if (ui == files::UserInterface::INTERMEDIATE) groove = 7;
    if (groove != 0) {
        // The 57 dashes fill columns 1 to 57 and the corner falls on column 58, which is the outer
        // line of a frame 78 wide. Changing the dialog's width means changing these fixed numbers
        // too.
        d.add_frame_text(1, groove, std::string(57, '\xC4') + "\xD9", dark);
        d.add_frame_text(0, groove, "\xC0", light);
        d.add_frame_text(0, groove + 1, "\xDA" + std::string(57, '\xC4') + "\xBF", light);
        // The lower line has just put a light corner here; it is drawn again in the dark colour to
        // match the vertical line it joins.
        d.add_frame_text(58, groove + 1, "\xBF", dark);
    }
}

void build(InformationFileDialog& d) {
    // The fields work on the record itself, not on a copy as in the advanced and swapping dialogs.
    // What is typed is therefore already in state().info when save() or a sub-dialog reads it.
    files::InformationRecord& r = state().info;
    const files::UserInterface ui = level();
    const bool advanced = ui == files::UserInterface::ADVANCED;
    const bool intermediate = ui == files::UserInterface::INTERMEDIATE;
    const shared::WindowColors& c = shared::MainColors;
    // Only the advanced level needs the taller window, rows 4 to 22; the others use rows 6 to 20
    // with the same columns.
    const bool ok = advanced ? d.init(3, 4, 78, 22, shared::window_color_set(c.data()),
                                      shared::dialog_color_set(c.data()),
                                      kit::kDefaultWindowOptions | kit::kWinFramed)
                             : d.init(3, 6, 78, 20, shared::window_color_set(c.data()),
                                      shared::dialog_color_set(c.data()),
                                      kit::kDefaultWindowOptions | kit::kWinFramed);
    if (!ok) fail_dialog();
    // The title is left empty because decorate_frame() adds its own, centred over the fields and
    // not over the whole frame.
    DecorateDialog(d, c, "", true, 5, true, true);

    // Control numbers depend on which controls the level adds, so each is noted under a fixed name
    // by which other code can find it. A control that the level leaves out is never noted.
    d.note(kTvfName, add_string(d, "&TVF Filename.......:", 2, 2, 2, 23, 34, 127, '!', 14,
                                r.InformationFilePath));
    d.note(kExecutableName,
           add_string(d, "E&xecutable Filename:", 4, 2, 4, 23, 34, 127, '!', 15, r.ExecutablePath));
    d.note(kParameters,
           add_string(d, "&Parameters.........:", 6, 2, 6, 23, 34, 127, 'X', 16, r.Parameters));
    if (advanced) {
        d.note(kMaximumUsers, d.AddByteField("M&aximum Users......:", 8, 2, "999", 8, 23, 3, 17, 1,
                                             255, r.ProgramConcurrentAccess));
        d.note(kCompressedName, add_string(d, "Co&mpressed Filename:", 11, 2, 11, 23, 34, 127, '!',
                                           18, r.CompressedFilePath));
    }
    if (advanced || intermediate) {
        // The compression fields keep their arrangement at both levels and only start on another
        // row: the type on 13 or 9, the options four rows below it on 17 or 13.
        const int row = advanced ? 13 : 9;
        int index = -1;
        kit::RadioCluster& type = add_radio(d, "Compression &Type...:", row, 2, row, 23, 19, 3, 19,
                                            code_of(r.CompressionType), &index);
        // The last number is the code of the compression type and does not follow the order on the
        // screen: ARJ is 1, LHA 3, PKZIP 4, NONE 0 and Internal ZIP 2. Rearranging the items must
        // leave these codes with their names.
        type.add_item("ARJ", 1, 1, 1);
        type.add_item("LHA", 2, 1, 3);
        type.add_item("PKZIP", 1, 10, 4);
        type.add_item("NONE", 2, 10, 0);
        type.add_item("Internal ZIP", 3, 1, 2);
        d.note(kCompressionType, index);
        const int options = advanced ? 17 : 13;
        add_static(d, options, 2, "Compression Options:");
        d.note(kTestIntegrity,
               add_check(d, "T&est Integrity", options, 23, 20, 20, r.TestArchiveIntegrity));
        d.note(kQueryOption, add_check(d, "&Query Option", options + 1, 23, 20, 21, r.QueryOption));
        d.note(kUpdateOption,
               add_check(d, "&Update Option", options + 2, 23, 20, 22, r.UpdateOption));
    }
    d.note(kSaveButton, add_button(d, "&Save", 2, 62, 13, shared::kCommandAccept, true));
    d.note(kCancelButton, add_button(d, "&Cancel", 4, 62, 13, shared::kCommandCancel, false));
    d.note(kBrowseButton, add_button(d, "&Browse", 6, 62, 13, kCommandBrowse, false, 47));
    if (advanced) {
        d.note(kAdvancedButton, add_button(d, "Ad&vanced", 10, 62, 13, kCommandAdvanced, false));
        d.note(kCompressionButton,
               add_button(d, "C&ompression", 12, 62, 13, kCommandCompression, false));
        d.note(kFloppyButton, add_button(d, "F&loppy", 14, 62, 13, kCommandFloppy, false));
        d.note(kSpecialButton, add_button(d, "Spec&ial", 16, 62, 13, kCommandSpecial, false));
    }
    decorate_frame(d, ui);
    // The beginner level has no compression fields, so the advice takes the rows where the
    // intermediate level has them.
    if (!advanced && !intermediate) {
        for (int i = 0; i < 7; ++i) add_static(d, 9 + i, 2, kBeginnerText[i]);
    }
}

// The names of keys, one after another, without their "=".
std::string key_names(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        if (!text.empty()) text += ", ";
        // Drops the last character unseen, so each key must come with its "=": the keys "A=" and
        // "B=" give "A, B". An empty list gives "none", which keeps the sentence in the warning
        // whole.
        text += key.substr(0, key.size() - 1);
    }
    return text.empty() ? std::string("none") : text;
}

// Another editor may have saved the file since it was opened here. Writing
// the lines read at Open would undo that user's changes, so the file as it
// now stands takes this editor's changed values only (those of both users
// changed, this one's). False when the user goes back to the dialog.
bool agree_with_the_file_as_it_is(files::InformationRecord& r) {
    std::vector<std::string> both;
    // Besides the verdict, this collects in both the keys that the two users changed, for the
    // second part of the warning. An unchanged file needs no question.
    const files::FileSinceRead since = files::InformationFileSinceRead(r, &both);
    if (since == files::FileSinceRead::unchanged) return true;
    shared::TextBuffer text;
    // With the file gone there is nothing to merge with, so Yes lets the record be written as it
    // stands, and any other answer goes back to the dialog.
    if (since == files::FileSinceRead::gone) {
        shared::CopyStringToBuffer("The file " + r.InformationFilePath +
                                       " has been deleted since it was opened.  Save it again?",
                                   text);
        return shared::ShowTextBox(" Warning ", text.text(), shared::QuestionColors, 'C', 2, true,
                                   5, false, true,
                                   shared::TextOverflow::cut) == shared::kTextBoxYes;
    }
    std::string message = "The file " + r.InformationFilePath +
                          " was changed by another user after you opened it.\r\r"
                          "Yes saves only the values you changed into the file as it is now, "
                          "so the other user's changes stay.  No goes back to the dialog.\r\r"
                          "You changed: " +
                          key_names(files::ChangedInformationKeys(r)) + ".";
    if (!both.empty()) {
        // Added only when there is a real conflict, since these are the values of the other user
        // that a Yes will replace.
        message +=
            "\rThe other user changed these too; yours replace theirs: " + key_names(both) + ".";
    }
    shared::CopyStringToBuffer(message, text);
    if (shared::ShowTextBox(" Warning ", text.text(), shared::QuestionColors, 'L', 2, true, 5,
                            false, true, shared::TextOverflow::cut) != shared::kTextBoxYes) {
        return false;
    }
    // Merging waits for the Yes, so a refusal leaves the record as the user typed it. If the file
    // cannot be read at this point, the false result stops save() before it writes.
    if (!files::MergeWithCurrentFile(r)) {
        shared::ShowMessageBox(" Error! ", "The file " + r.InformationFilePath +
                                               " could not be read again; nothing was saved.");
        return false;
    }
    return true;
}

// The Save button: true when the dialog ends (written, or "No" to overwriting); a
// failed write is shown and the dialog stays with what was typed.
bool save(InformationFileDialog&) {
    files::InformationRecord& r = state().info;
    // Without a file name there is nowhere to write, so the dialog just stays open. The blank
    // checks come before any question, so the user is not asked about overwriting with a record
    // that cannot be saved yet.
    if (r.InformationFilePath.empty()) return false;
    if (r.ExecutablePath.empty()) {
        shared::ShowMessageBox(" Information ", "Executable Filename field cannot be blank.");
        return false;
    }
    // Checked at every level, though only the advanced one shows a field for this name.
    if (r.CompressedFilePath.empty()) {
        shared::ShowMessageBox(" Information ", "Compressed Filename field cannot be blank.");
        return false;
    }
    if (file_exists(r.InformationFilePath)) {
        shared::TextBuffer text;
        shared::CopyStringToBuffer("File " + r.InformationFilePath + " already exists.  Overwrite?",
                                   text);
        const shared::TextBoxResult answer =
            shared::ShowTextBox(" Information ", text.text(), shared::QuestionColors, 'C', 3, true,
                                5, false, true, shared::TextOverflow::cut);
        // The three answers part here: Cancel goes back to the dialog, No ends it with nothing
        // written, and Yes goes on to the check for another user's changes.
        if (answer == shared::kTextBoxCancel) return false;
        if (answer == shared::kTextBoxNo) return true;
    }
    // Called even when the file was not found above, because that is how a file deleted since it
    // was opened gets its own warning. It must come before the write, as it may merge the file's
    // present values into the record that is written next.
    if (!agree_with_the_file_as_it_is(r)) return false;
    return report_write(files::WriteInformationFile(r), r.InformationFilePath);
}

void browse(InformationFileDialog& d) {
    EditorState& s = state();
    const std::string chosen = shared::BrowseForFile(" Browse ", s.HomeDirectory + "*.*",
                                                     shared::QuestionColors, true, 5, 47);
    // An empty result means that no file was chosen, and the field keeps its value.
    if (!chosen.empty()) {
        s.info.ExecutablePath = chosen;
        // The name was put into the record directly and not typed into the field, so the check on
        // it is called by hand.
        ValidateExecutableName(d);
    }
    if (d.visible()) d.redraw();
}

void run(InformationFileDialog& d) {
    for (;;) {
        d.process();
        const std::uint16_t c = d.last_command();
        if (c == shared::kCommandAccept) {
            // A false result covers a blank field, a refused question and a failed write alike:
            // the loop goes on and the user can correct the entries and try again.
            if (save(d)) return;
            continue;
        }
        if (c == shared::kCommandCancel || c == shared::kCommandDone) return;
        if (c == shared::kCommandHotSpot || c == shared::kCommandMouse) {
            // A click ends the dialog only on the close box; other mouse and hot spot commands go
            // back to process().
            if (closed_by_close_box(d)) return;
            continue;
        }
        switch (c) {
            case kCommandAdvanced:
                EditAdvancedFileOptions();
                break;
            case kCommandBrowse:
                browse(d);
                break;
            case kCommandSpecial:
                EditSpecialFeatures();
                break;
            case kCommandCompression:
                EditCompressionOptions();
                break;
            case kCommandFloppy:
                EditFloppyOptions();
                break;
            default:
                break;
        }
        // A sub-dialog has drawn over this one and may have changed the record, so the fields are
        // shown afresh before the next command.
        if (d.visible()) d.redraw();
    }
}

}  // namespace

// Edits the record already in state().info, from building the dialog to erasing it. The order
// counts: the compression rules must have made their changes before TakeShownValuesAsRead() sets
// the starting point, or those changes would pass for the user's own, and both must be done before
// run() allows a Save.
void EditInformationFile() {
    InformationFileDialog dialog;
    build(dialog);
    check_dialog(dialog);
    dialog.draw();
    ApplyCompressionTypeRules(dialog);
    // The rules may show a value otherwise than the file holds it; the
    // record as shown is what later changes are measured from, so a value
    // the user does not touch keeps its line as read.
    std::vector<std::string> adjusted = files::TakeShownValuesAsRead(state().info);
    // A copy, so that adding the adjusted lines for the message does not alter the list held in
    // the record's Layout.
    std::vector<std::string> listed = state().info.Layout.not_shown;
    for (std::string& line : adjusted) listed.push_back(std::move(line));
    if (!listed.empty()) {
        // Values the fields cannot hold as the launcher reads them: the user
        // learns of them before anything is saved, and Save keeps their lines.
        std::string text =
            "The launcher reads these values otherwise than the editor can show them.  "
            "Each line is kept as written unless its field is changed:\r";
        // Each line brings its own "\r" in front. Together with the one that ends the heading,
        // this leaves a blank row before the first value.
        for (const std::string& line : listed) text += "\r" + line;
        shared::ShowTextBox(" Information ", text, shared::QuestionColors, 'L', 1, false, 0, false,
                            true, shared::TextOverflow::cut);
        if (dialog.visible()) dialog.redraw();
    }
    run(dialog);
    files::InformationRecord& r = state().info;
    // Done however run() ended, whether by a save, a No or a cancel. The list holds pointers, so
    // the record's own entry lists are emptied and not copies of them; its other fields keep their
    // values.
    for (files::EntryList* list : {&r.INCommand, &r.OUTCommand, &r.TSRPreProgramCommand,
                                   &r.TSRPostProgramCommand, &r.ExtractFile, &r.ExcludeFile}) {
        list->clear();
    }
    dialog.erase();
}

}  // namespace editor

// The rules of the " Edit TVF File " dialog: what the compression type allows,
// how the file names are completed after each edit, and what the executable's
// path fills in.

#include "editor/editor.h"
#include "information_dialog.h"
#include "shared/message_boxes.h"

namespace editor {

namespace {

// Keeps the information-file dialog consistent while the user edits. The dialog's after_edit
// override hands control to InformationFileChanged, which finds the edited field by its noted
// identity and completes its text in the shared record state().info. Edits to the compression type
// or the compressed name also run the type rules. Options that a type rules out are cleared in the
// record as well as locked on screen. Changes go to the record first and show up with the redraw
// at the end.
bool contains(std::string_view text, char c) {
    return text.find(c) != std::string_view::npos;
}

}  // namespace

// Looks for the three characters anywhere in the text, without checking their order:
// C:\UTIL\TOOL.EXE passes, C:TOOL.EXE fails for want of a backslash.
bool IsFullPath(std::string_view text) {
    return contains(text, '.') && contains(text, ':') && contains(text, '\\');
}

std::string ExtractDirectory(std::string_view text) {
    std::string out(text);
    // A dot marks the text as ending in a file name, which is dropped; text without a dot is taken
    // as a directory already.
    if (contains(out, '.')) {
        std::string directory, name, extension;
        split_path(out, directory, name, extension);
        out = directory;
    }
    // Callers can append a file name directly: C:\ARJ becomes C:\ARJ\. Empty text stays empty, and
    // a bare C: is left alone because a backslash would turn it into the root.
    if (!out.empty() && out.back() != '\\' && out.back() != ':') out += '\\';
    return out;
}

std::string directory_for_field(const std::string& directory) {
    if (directory.size() == 3 || directory.empty() || directory.back() != '\\') return directory;
    return directory.substr(0, directory.size() - 1);
}

void InformationFileDialog::protect_field(InformationField field, bool on) {
    if (ids[field] != kAbsentField) protect(ids[field], on);
}

void InformationFileDialog::after_edit() {
    InformationFileChanged(*this);
}

void ApplyCompressionTypeRules(InformationFileDialog& dialog) {
    files::InformationRecord& r = state().info;
    using files::CompressionType;
    const CompressionType type = r.CompressionType;
    if (type == CompressionType::ZIP) {
        dialog.protect_field(kUpdateOption, false);
    } else {
        // The flag is cleared before the box is shown, so the message appears once and later runs
        // of these rules stay quiet.
        if (r.SelectiveExtraction) {
            r.SelectiveExtraction = false;
            shared::ShowMessageBox(" Information ",
                                   "Selective Extraction can only be used in combination with "
                                   "PKUNZIP.  Selective Extraction will now be disabled.");
        }
        if (r.SelectiveExclusion) {
            r.SelectiveExclusion = false;
            shared::ShowMessageBox(" Information ",
                                   "Selective Exclusion can only be used in combination with "
                                   "PKUNZIP.  Selective Exclusion will now be disabled.");
        }
        if (type == CompressionType::INTZIP) {
            dialog.protect_field(kUpdateOption, false);
        } else {
            r.UpdateOption = false;
            dialog.protect_field(kUpdateOption, true);
        }
    }
    if (type == CompressionType::NONE || type == CompressionType::INTZIP) {
        r.TestArchiveIntegrity = false;
        dialog.protect_field(kTestIntegrity, true);
        if (type == CompressionType::NONE) {
            r.QueryOption = false;
            dialog.protect_field(kQueryOption, true);
        } else {
            dialog.protect_field(kQueryOption, false);
        }
    } else {
        dialog.protect_field(kTestIntegrity, false);
        dialog.protect_field(kQueryOption, false);
    }
    switch (type) {
        case CompressionType::LHA:
        case CompressionType::NONE:
            r.CompressionOptions = 0;
            dialog.protect_field(kCompressionButton, true);
            break;
        case CompressionType::INTZIP:
            r.CompressionOptions = 0;
            dialog.protect_field(kCompressionButton, false);
            break;
        case CompressionType::ZIP:
            // ZIP keeps settings 1 to 5 and ARJ those from 6 up. A 7 left over from ARJ therefore
            // becomes 4 here, and a 4 from ZIP becomes 7 under ARJ.
            if (r.CompressionOptions == 0 || r.CompressionOptions > 5) r.CompressionOptions = 4;
            dialog.protect_field(kCompressionButton, false);
            break;
        case CompressionType::ARJ:
            if (r.CompressionOptions < 6) r.CompressionOptions = 7;
            dialog.protect_field(kCompressionButton, false);
            break;
        default:
            break;
    }
    // An empty path yields '\0', which matches neither drive letter, so the floppy button stays
    // locked.
    const char drive = r.CompressedFilePath.empty() ? '\0' : r.CompressedFilePath[0];
    dialog.protect_field(kFloppyButton,
                         !(type == CompressionType::ZIP && (drive == 'A' || drive == 'B')));
    if (dialog.visible()) dialog.redraw();
}

void ValidateExecutableName(InformationFileDialog&) {
    files::InformationRecord& r = state().info;
    if (r.ExecutablePath.empty()) return;
    std::string directory, name, extension;
    split_path(r.ExecutablePath, directory, name, extension);
    // The extension is added only when there is a directory, a name and no dot: C:\UTIL\TOOL
    // becomes C:\UTIL\TOOL.EXE. Both checks below then see the completed path.
    if (!directory.empty() && !name.empty() && !contains(r.ExecutablePath, '.')) {
        r.ExecutablePath += ".EXE";
    }
    if (!contains(r.ExecutablePath, ':')) {
        shared::ShowMessageBox(" Information ", "You must specify a full path!");
        return;
    }
    if (!IsFullPath(r.ExecutablePath)) {
        shared::ShowMessageBox(" Information ", "Not a valid filename");
        return;
    }
    // Split again because the path may have gained its extension. The compressed name is filled
    // only while empty, and the two directories follow the executable unless their flags say they
    // are set separately.
    split_path(r.ExecutablePath, directory, name, extension);
    if (r.CompressedFilePath.empty()) r.CompressedFilePath = directory + name;
    if (!r.UseAlternateEXELaunchDirectory)
        r.AlternateEXELaunchPath = directory_for_field(directory);
    if (!r.ParentDirectoryDiffers) r.ProgramParentPath = directory_for_field(directory);
}

void InformationFileChanged(InformationFileDialog& dialog) {
    EditorState& s = state();
    files::InformationRecord& r = s.info;
    const int field = dialog.current_index();
    if (dialog.is(kTvfName, field)) {
        std::string& name = r.InformationFilePath;
        if (name.empty()) name = s.HomeDirectory + "UNTITLED." + "TVD";
        // The extension comes before the directory: GAME becomes GAME.TVD, then gets the home
        // directory in front because it names no drive.
        if (!contains(name, '.')) name += std::string(".") + "TVD";
        if (!contains(name, ':')) name = s.HomeDirectory + name;
    } else if (dialog.is(kExecutableName, field)) {
        ValidateExecutableName(dialog);
    } else if (dialog.is(kCompressedName, field)) {
        std::string& name = r.CompressedFilePath;
        if (!name.empty() && contains(name, '.')) name.resize(name.find('.'));
        // The floppy button depends on the drive letter of this path, so a new name needs the
        // rules as much as a new type does.
        ApplyCompressionTypeRules(dialog);
    } else if (dialog.is(kCompressionType, field)) {
        ApplyCompressionTypeRules(dialog);
    }
    if (dialog.visible()) dialog.redraw();
}

}  // namespace editor

// " Edit Advanced Options " (how the program is run and from where) and
// " Edit Swapping Defaults " (the swap policies of the program and of the IN
// and OUT commands). Both work on a copy of the information record.

#include "editor/editor.h"
#include "editor_state.h"
#include "shared/window_frames.h"

namespace editor {

namespace {

// A directory typed into a directory field: cut to its directory, without its
// trailing "\" unless it is a drive root such as C:\.
std::string typed_directory(const std::string& text) {
    std::string out = ExtractDirectory(text);
    // A drive root is exactly three characters with a colon second, so "C:\" keeps its backslash,
    // while "C:\TOOLS\" is nine long and becomes "C:\TOOLS". The size is tested first, which keeps
    // out[1] in range, and the empty() test below does the same for back() when the field was
    // blank.
    const bool root = out.size() == 3 && out[1] == ':';
    if (!root && !out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// The executable's directory, as the box turned off gives it to its field.
void take_executable_directory(const files::InformationRecord& r, std::string& target) {
    // With no executable named, or one without a directory part such as a bare file name, target
    // keeps the text it already held instead of being blanked.
    if (r.ExecutablePath.empty()) return;
    std::string directory, name, extension;
    split_path(r.ExecutablePath, directory, name, extension);
    if (!directory.empty()) target = directory_for_field(directory);
}

void add_swap_cluster(EditorDialog& d, std::string_view prompt, int row, std::uint8_t& variable) {
    kit::RadioCluster& c = add_radio(d, prompt, row, 2, row, 21, 26, 2, 29, variable);
    // The first two numbers place the item in a two by two grid, the last is the policy code it
    // stands for. Items can be moved freely, but the codes must go on agreeing with
    // files::SwapPolicy, because the callers hand in code_of() of such a value.
    c.add_item("Default", 1, 1, 0);
    c.add_item("Auto", 1, 14, 1);
    c.add_item("Always", 2, 1, 2);
    c.add_item("Never", 2, 14, 3);
}

}  // namespace

void EditAdvancedFileOptions() {
    // Typing and ticking change this copy only, so Cancel simply lets it go. The swapping
    // sub-dialog is separate: it writes to state().info on its own Ok, and a later Cancel here
    // does not take that back.
    files::InformationRecord copy = state().info;
    EditorDialog d;
    init_editor_dialog(d, 9, 6, 71, 20, " Edit Advanced Options ");
    add_check(d, "Compress / &Decompress Program Only (Do Not Execute)", 2, 3, 59, 23,
              copy.CompressDecompressOnly);
    add_check(d, "Use Command &Processor To Execute Program", 3, 3, 59, 24,
              copy.UseCommandProcessorForProgram);
    shared::AddSeparatorLine(d, 5, shared::MainColors);
    const int parent_box = add_check(d, "&Use Alternate Directory As Program Parent Directory", 7,
                                     3, 59, 25, copy.ParentDirectoryDiffers);
    const int parent = add_string(d, "Progra&m Parent Directory:", 8, 4, 8, 30, 31, 127, '!', 26,
                                  copy.ProgramParentPath);
    // Each directory field can be edited only while its box is on. The state is set here for the
    // opening display and again in the callback whenever a box changes.
    d.protect(parent, !copy.ParentDirectoryDiffers);
    const int launch_box = add_check(d, "Use Alternate Directory To &Launch Executable Program", 10,
                                     3, 59, 27, copy.UseAlternateEXELaunchDirectory);
    const int launch = add_string(d, "L&aunch Directory........:", 11, 4, 11, 30, 31, 127, '!', 28,
                                  copy.AlternateEXELaunchPath);
    d.protect(launch, !copy.UseAlternateEXELaunchDirectory);
    add_button(d, "O&k", 14, 9, 8, 3, true);
    add_button(d, "&Cancel", 14, 20, 8, 4, false);
    add_button(d, "&Edit Swapping Defaults", 14, 31, 24, 201, false);
    check_dialog(d);
    // The callback refers to copy and to the control numbers by reference. That holds because the
    // dialog is run and erased before this function returns.
    d.changed = [&](EditorDialog& dialog, int field) {  // FileAdvancedOptionsChanged
        const files::InformationRecord& r = state().info;
        if (field == parent_box) {
            // Turning the box off replaces the typed directory with the executable's own; turning
            // it on leaves the text as a starting point for editing.
            if (!copy.ParentDirectoryDiffers) take_executable_directory(r, copy.ProgramParentPath);
            dialog.protect(parent, !copy.ParentDirectoryDiffers);
        } else if (field == parent) {
            copy.ProgramParentPath = typed_directory(copy.ProgramParentPath);
        } else if (field == launch_box) {
            if (!copy.UseAlternateEXELaunchDirectory) {
                take_executable_directory(r, copy.AlternateEXELaunchPath);
            }
            dialog.protect(launch, !copy.UseAlternateEXELaunchDirectory);
        } else if (field == launch) {
            copy.AlternateEXELaunchPath = typed_directory(copy.AlternateEXELaunchPath);
        }
        if (dialog.visible()) dialog.redraw();
    };
    const bool accepted = run_dialog(d, [&](std::uint16_t command) {
        // 201 is the command of the Edit Swapping Defaults button above. It opens the sub-dialog
        // without ending this one.
        if (command == 201) EditSwappingDefaults();
    });
    if (accepted) {
        // Copied field by field, not as a whole record. If the user set new swap policies through
        // the sub-dialog, they are already in state().info while copy still has the old ones, and
        // assigning all of copy would bring those back.
        files::InformationRecord& r = state().info;
        r.CompressDecompressOnly = copy.CompressDecompressOnly;
        r.UseCommandProcessorForProgram = copy.UseCommandProcessorForProgram;
        r.ParentDirectoryDiffers = copy.ParentDirectoryDiffers;
        r.ProgramParentPath = copy.ProgramParentPath;
        r.UseAlternateEXELaunchDirectory = copy.UseAlternateEXELaunchDirectory;
        r.AlternateEXELaunchPath = copy.AlternateEXELaunchPath;
    }
    d.erase();
}

void EditSwappingDefaults() {
    files::InformationRecord copy = state().info;
    EditorDialog d;
    init_editor_dialog(d, 7, 7, 74, 19, " Edit Swapping Defaults ");
    add_swap_cluster(d, "Pro&gram Swapping.:", 2, code_of(copy.ProgramSwap));
    // The trip point takes six digits, 0 to 999999. The returned control number is kept so that
    // the callback can protect and reload the field.
    const int program_trip = d.AddLongIntField("&Trip Point:", 2, 50, "999999", 2, 62, 6, 30, 0,
                                               999999, copy.ProgramTripPoint);
    add_swap_cluster(d, "I&N File Swapping.:", 5, code_of(copy.INFileSwap));
    const int in_trip = d.AddLongIntField("T&rip Point:", 5, 50, "999999", 5, 62, 6, 30, 0, 999999,
                                          copy.INFileTripPoint);
    add_swap_cluster(d, "&OUT File Swapping:", 8, code_of(copy.OUTFileSwap));
    const int out_trip = d.AddLongIntField("Tr&ip Point:", 8, 50, "999999", 8, 62, 6, 30, 0, 999999,
                                           copy.OUTFileTripPoint);
    add_button(d, "O&k", 12, 12, 8, 3, true);
    add_button(d, "&Cancel", 12, 23, 8, 4, false);
    const int view = add_button(d, "&View Trip Point Values", 12, 34, 24, 201, false);
    check_dialog(d);
    // The number of the changed control is ignored: all three kinds are worked out afresh each
    // time, which is what lets the opening call below pass -1.
    d.changed = [&](EditorDialog& dialog, int) {  // SwappingDefaultsChanged
        using files::SwapPolicy;
        const struct {
            SwapPolicy policy;
            // A reference, so that setting it reaches the copy even through the const array. The
            // policy beside it is a plain value, hence the table is built anew on each call.
            std::int32_t& trip;
            int field;
        } kinds[3] = {{copy.ProgramSwap, copy.ProgramTripPoint, program_trip},
                      {copy.INFileSwap, copy.INFileTripPoint, in_trip},
                      {copy.OUTFileSwap, copy.OUTFileTripPoint, out_trip}};
        bool any_default = false;
        for (const auto& k : kinds) {
            // A trip point counts only under AUTO. Going from Auto with 300 to Always sets it to
            // 0, and going back to Auto starts from 0, since the 300 is not remembered.
            if (k.policy != SwapPolicy::AUTO) k.trip = 0;
            dialog.protect(k.field, k.policy != SwapPolicy::AUTO);
            // The number was changed behind the field's back, so the field has to fetch it again.
            if (auto* f = dynamic_cast<kit::NumberField*>(dialog.control(k.field))) f->reload();
            any_default = any_default || k.policy == SwapPolicy::DEFAULT;
        }
        // The view button can be used only while at least one of the three policies is DEFAULT.
        dialog.protect(view, !any_default);
        if (dialog.visible()) dialog.redraw();
    };
    d.draw();
    // Brings the protection into line with the values before the first key. It also zeroes, in the
    // copy, a trip point whose policy is not AUTO, so Ok stores that 0 even if the user touched
    // nothing.
    d.changed(d, -1);
    const bool accepted = run_dialog(d, [&](std::uint16_t command) {
        if (command == 201) ShowTripPointValues("ProgramINOUT");
    });
    if (accepted) {
        files::InformationRecord& r = state().info;
        r.ProgramSwap = copy.ProgramSwap;
        r.ProgramTripPoint = copy.ProgramTripPoint;
        r.INFileSwap = copy.INFileSwap;
        r.INFileTripPoint = copy.INFileTripPoint;
        r.OUTFileSwap = copy.OUTFileSwap;
        r.OUTFileTripPoint = copy.OUTFileTripPoint;
    }
    d.erase();
}

}  // namespace editor

// The command line, the screen set-up, the command processor and the home
// directory: what a run settles before it reads any file.

#include <cstdio>

#include "directories.h"
#include "error_path.h"
#include "key_values.h"
#include "launcher_steps.h"
#include "message_library.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "runtime_usage.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"

namespace runtime {

namespace {

// The lines of the launcher's message box.
constexpr int kUsageLines = 10;

// "/H", "/?" and, as Linux programs take them, "-h" and "--help".
bool asks_for_usage(const std::string& first_word_upper) {
    return first_word_upper == "/H" || first_word_upper == "/?" || first_word_upper == "-H" ||
           first_word_upper == "--HELP";
}

// Prints the lines of a usage text on standard output, as its box would
// break them.
void print_usage_lines(const std::string& text) {
    const shared::BoxText box =
        shared::break_box_text(text, kUsageLines, false, shared::TextOverflow::cut);
    for (const std::string& line : box.lines) {
        const std::string shown = platform::cp437_to_utf8(line) + "\n";
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
}

// The usage text is message 14 of the message library, so a site that
// rewrote it there sees its own text: a box on a terminal, its lines on
// standard output otherwise. Where the library cannot be read (no home
// directory yet, a wrong drive map, a damaged library), which is when a user
// most needs the usage, the text built into the launcher is printed instead.
[[noreturn]] void show_usage() {
    std::string text;
    if (!read_library_message_text(14, text)) {
        std::fputs(kUsageText, stdout);
    } else if (platform::headless()) {
        print_usage_lines(text);
    } else {
        SetupScreenWrites();
        ShowMessageNumber(14, 0);
    }
    shared::StopProgram(1);
}

}  // namespace

void ReadRuntimeCommandLine() {
    RunState& s = run_state();
    const std::string first = s.arguments.size() > 0 ? upper(s.arguments[0]) : std::string();
    const std::string second = s.arguments.size() > 1 ? upper(s.arguments[1]) : std::string();
    // The usage needs neither the command processor nor the settings file:
    // it must be readable where they are not yet right.
    if (asks_for_usage(first)) show_usage();
    if (second == "/TEST") s.TestMode = 1;
    SetupScreenWrites();
    FindCommandProcessor();
    FindHomeDirectory();
    LoadSettingsFile();
    if (s.settings.ScreenWrites == "AUTO") {
        s.direct_writes = IsEgaPresent() || IsVgaPresent();
    } else if (s.settings.ScreenWrites == "DIRECT") {
        s.direct_writes = true;
    } else if (s.settings.ScreenWrites == "BIOS") {
        s.direct_writes = false;
    }
    std::string name = first;
    if (name.empty()) {
        name = upper(PickProgram());
        if (name.empty()) shared::StopProgram(0);
    }
    s.paths.InformationFilePath =
        s.paths.TUVKPROPath + name + (name.find(".TVD") == std::string::npos ? ".TVD" : "");
}

void SetupScreenWrites() {
    RunState& s = run_state();
    s.SavedVideoMode = platform::video_mode();
    platform::set_video_mode(3);
    ResetScreen();
}

// The screen model is a VGA: both adapter tests answer as one does.
bool IsEgaPresent() {
    return true;
}
bool IsVgaPresent() {
    return true;
}

void FindCommandProcessor() {
    RunState& s = run_state();
    const std::string current = platform::current_directory();
    s.paths.CurrentDriveLetter = current.substr(0, 1);
    s.paths.CurrentDrive = s.paths.CurrentDriveLetter + ":";
    // COMSPEC names the command processor (searched as given, then along
    // PATH); unset, the bundled one serves. Either must exist.
    const std::string comspec = platform::get_environment("COMSPEC");
    const std::string found = platform::command_processor_host_path();
    if (found.empty()) stop_with_message(29);
    s.paths.COMSPECCommand = comspec.empty() ? found : comspec;
    if (s.TestMode) ShowCommandProcessorDisplay();
}

void FindHomeDirectory() {
    RunState& s = run_state();
    s.paths.TUVKPROPath = home_directory();
    if (s.TestMode) ShowHomeDirectoryDisplay();
}

}  // namespace runtime

// The command line, the screen set-up, the command processor and the home
// directory: what a run settles before it reads any file.

#include <cstdio>

#include "directories.h"
#include "error_path.h"
#include "launcher_steps.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "runtime_usage.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"
#include "text_rules.h"

namespace runtime {

namespace {

// "/H", "/?" and, as Linux programs take them, "-h" and "--help".
bool asks_for_usage(const std::string& first_word_upper) {
    return first_word_upper == "/H" || first_word_upper == "/?" || first_word_upper == "-H" ||
           first_word_upper == "--HELP";
}

}  // namespace

void ReadRuntimeCommandLine() {
    RunState& s = run_state();
    const std::string first = s.arguments.size() > 0 ? upper(s.arguments[0]) : std::string();
    const std::string second = s.arguments.size() > 1 ? upper(s.arguments[1]) : std::string();
    // The usage is printed before anything is set up: it must be readable
    // where the home directory, the settings or the drive map are not yet
    // right, which is when a user asks for it. Its text is message 14 of the
    // message library, built into the launcher.
    if (asks_for_usage(first)) {
        std::fputs(kUsageText, stdout);
        shared::StopProgram(1);
    }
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

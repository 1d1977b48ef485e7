// The command line, the screen set-up, the command processor and the home
// directory: what a run settles before it reads any file.

#include "error_path.h"
#include "launcher_exit.h"
#include "launcher_steps.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "shared/strings.h"
#include "text_rules.h"

namespace runtime {

// The order of the steps matters: test mode is known before the Find steps that look at it, the
// settings are loaded before ScreenWrites is tested, and the home directory is settled before
// InformationFilePath is built from it.
void ReadRuntimeCommandLine() {
    RunState& s = run_state();
    const std::string first = s.arguments.size() > 0 ? upper(s.arguments[0]) : std::string();
    const std::string second = s.arguments.size() > 1 ? upper(s.arguments[1]) : std::string();
    // Only the second argument is tested; the first is always taken as the program name or a help
    // switch.
    if (second == "/TEST") s.TestMode = 1;
    SetupScreenWrites();
    FindCommandProcessor();
    FindHomeDirectory();
    LoadSettingsFile();
    // Any value other than these three leaves direct_writes unchanged. AUTO comes out as direct,
    // since both adapter tests answer true.
    if (s.settings.ScreenWrites == "AUTO") {
        s.direct_writes = IsEgaPresent() || IsVgaPresent();
    } else if (s.settings.ScreenWrites == "DIRECT") {
        s.direct_writes = true;
    } else if (s.settings.ScreenWrites == "BIOS") {
        s.direct_writes = false;
    }
    std::string name = first;
    if (name.empty()) {
        // Put in capitals like a typed name, because the search for ".TVD" below is
        // case-sensitive.
        name = upper(PickProgram());
        if (name.empty()) shared::StopProgram(0);
    } else if (name == "/H" || name == "/?") {
        stop_with_message(14);
    }
    // With the home directory C:\TUVKPRO\, both "game" and "game.tvd" give C:\TUVKPRO\GAME.TVD.
    // The parts are simply joined, which relies on TUVKPROPath ending in a backslash.
    s.paths.InformationFilePath =
        s.paths.TUVKPROPath + name + (name.find(".TVD") == std::string::npos ? ".TVD" : "");
}

void SetupScreenWrites() {
    RunState& s = run_state();
    // Read before the mode is changed, or the mode the user started in would be lost.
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
    // A COMSPEC that is set is kept as written; the path found takes its place only when it is
    // unset.
    s.paths.COMSPECCommand = comspec.empty() ? found : comspec;
    if (s.TestMode) ShowCommandProcessorDisplay();
}

std::string home_directory() {
    std::string home = platform::get_environment("TUVKPRO");
    home = home.empty() ? std::string("C:\\TUVKPRO\\") : upper(home);
    // A home directory that does not exist, whether configured or the default, gives way to the
    // current one.
    if (!shared::DirectoryExists(home)) home = platform::current_directory();
    return shared::AddBackslash(home);
}

void FindHomeDirectory() {
    RunState& s = run_state();
    s.paths.TUVKPROPath = home_directory();
    if (s.TestMode) ShowHomeDirectoryDisplay();
}

// On entry path is the configured directory, ending in a backslash; on success it is the directory
// that holds the archiver. When false is returned it is unchanged.
bool LocateArchiver(std::uint8_t kind, std::string& path) {
    const char* name = nullptr;
    switch (kind) {
        case 0:
            name = "ARJ.EXE";
            break;
        case 2:
            name = "LHA.EXE";
            break;
        case 3:
            name = "PKZIP.EXE";
            break;
        case 4:
            name = "PKUNZIP.EXE";
            break;
        default:
            return false;
    }
    if (file_exists(path + name)) return true;
    const std::string& home = run_state().paths.TUVKPROPath;
    if (file_exists(home + name)) {
        path = home;
        return true;
    }
    // Then along PATH. The current directory is never searched: it may lie
    // inside a program's unpacked tree, where a planted archiver would run.
    const std::string search = platform::get_environment("PATH");
    std::size_t begin = 0;
    // Each turn takes the piece up to the next semicolon. In "C:\DOS;;D:\ARC" the empty middle
    // piece is skipped, and after the last piece begin lies past the end, which stops the loop.
    while (begin <= search.size()) {
        std::size_t end = search.find(';', begin);
        if (end == std::string::npos) end = search.size();
        const std::string directory = search.substr(begin, end - begin);
        if (!directory.empty()) {
            const std::string candidate = shared::AddBackslash(directory);
            if (file_exists(candidate + name)) {
                // Stored as a full path, so it still holds after the run changes directory.
                path = shared::AddBackslash(platform::full_dos_path(directory));
                return true;
            }
        }
        begin = end + 1;
    }
    return false;
}

// A missing file is passed over silently, so callers need not test for it.
void ClearFileAttributes(const std::string& name) {
    if (file_exists(name)) platform::set_attributes(name, 0);
}

void MakeFileReadOnly(const std::string& name) {
    if (file_exists(name)) platform::set_attributes(name, platform::kAttrReadOnly);
}

}  // namespace runtime

#pragma once
// The start-up steps of one run, in the order the run driver calls them:
// command line, settings, information file, test displays, detection, the
// prelog screen, and the program picker with the editor it can start.
//
// Private to the start room.

#include <array>
#include <cstdint>
#include <string>

namespace runtime {

// Command line, screen set-up, command processor, home directory, settings
// file, the usage text and InformationFilePath (command_line.cpp).
void ReadRuntimeCommandLine();
void SetupScreenWrites();
bool IsEgaPresent();
bool IsVgaPresent();
void FindCommandProcessor();
void FindHomeDirectory();

// The program picker (program_picker.cpp): the chosen program's name, or
// empty when the user closed the picker; the editor runs from here.
std::string PickProgram();
// Runs the information-file editor with the argument (a name, or empty for a
// new file); returns when it ended with 0, else ends the run.
void StartEditor(const std::string& argument);

void LoadSettingsFile();     // settings_file.cpp
void LoadInformationFile();  // information_file.cpp

// Test-mode displays (test_displays.cpp).
void ShowCommandProcessorDisplay();
void ShowHomeDirectoryDisplay();
void ShowSettingsDisplay();
void ShowInformationDisplay();

void DetectNetworkMultitasker();  // network_detection.cpp
void InitIpxProbe();              // network_detection.cpp: the IPX probe, at start-up
void ShowPrelogScreen();          // prelog_screen.cpp

// The prelog's fade (prelog_screen.cpp): a fade out dims the palette it found
// step by step and returns both; a fade in brightens the dimmed one back
// towards the one found and ends by putting that back whole.
struct PaletteFade {
    using Palette = std::array<std::uint8_t, 256 * 3>;
    Palette saved{};    // the palette the fade out found
    Palette working{};  // the one on the screen now
};
PaletteFade FadeOutPalette(int steps, unsigned delay_ms);
void FadeInPalette(PaletteFade& fade, int steps, unsigned delay_ms);

}  // namespace runtime

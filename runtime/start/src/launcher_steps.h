#pragma once
// The start-up steps of one run, in the order the run driver calls them:
// command line, settings, information file, test displays, detection, the
// prelog screen, and the program picker with the editor it can start.
//
// Private to the start room.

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

}  // namespace runtime

#pragma once
// The screens the launcher shows while it packs, unpacks or lists an archive,
// and the questions it asks before packing and unpacking.
//
// Status layouts: the plain one (a title box over the archiver's own output)
// for unwindowed and swapped runs and for the estimate and list steps; the
// windowed one (title box and an output window the child's output is kept
// in); and the progress screen of the internal ZIP engine (title box, an
// optional percent-complete bar and an output window that becomes the
// console window, so that the engine's lines scroll inside it).
//
// Internal to runtime/.

#include <cstdint>
#include <string>

namespace runtime {

// The counters the percent-complete bar is drawn from. The ZIP glue sets the
// entry count (or the files to move) before a pass, clears files_done and
// advances it once per finished file.
struct ProgressCounters {
    std::int32_t files_done = 0;
    std::int32_t entry_count = 0;    // 100 % of compression and extraction
    std::int32_t files_to_move = 0;  // 100 % of the deletion pass
};
ProgressCounters& progress_counters();

// Kinds of ShowPercentComplete.
enum PercentKind : std::uint8_t {
    kPercentCompression = 1,
    kPercentExtraction = 2,
    kPercentDeletion = 3,
};

// Cleared screen, a band over rows 1 to 5 with the title box on row 3, the
// text centred in it; the console is left at the full screen in grey on black
// with the cursor at row 7, where the run's output starts.
void ShowStatus(const std::string& text);
// Backdrop, title box with a shadow, and the output window (columns 3 to 76,
// rows 8 to 22, black on grey) that a windowed child writes into.
void ShowWindowedStatus(const std::string& text);
// The internal engine's progress screen, with or without the percent window.
// The inner output window becomes the console window.
void OpenProgressWindow(const std::string& text, bool with_percent_window);
// The title box of the progress screen (columns 3 to 76, row 3).
void OpenTitleWindow(const std::string& text);
// Redraws the bar and the "Percent Complete" line from the counters, then
// gives the console back to the inner output window.
void ShowPercentComplete(std::uint8_t kind);
// The percentage ShowPercentComplete shows: files done x 100 div the kind's
// total, 0 while the total is 0, never above 100.
std::int32_t percent_complete(std::uint8_t kind);

// The scan activity indicator inside the title box (row 3), in the form the
// settings choose: a running count (FILECOUNT), a turning bar
// (TWIRLINGBARS) or nothing (NONE).
// Starts a new scan: the count back to 0, the bar to its first phase, the
// count's brackets drawn.
void StartScanIndicator();
// Draws the brackets of the count again (the level-4 estimate draws them
// before every line, over whatever the listing run left there).
void DrawScanIndicatorFrame();
// One step: draws the count or the bar phase, then advances it.
void AdvanceScanIndicator();

}  // namespace runtime

// The prelog screen: a full-screen summary of the machine and of the program
// about to run, shown for a countdown, until a key, or both, then faded out.
//
// With direct video writes the layout arrives as a stored screen image that
// slides down from the top, one row more every 20 ms; without them it is
// drawn with the screen-drawing routines on a lighter background. The image
// is the layout with empty fields, made by drawing it once into the screen
// buffer and keeping the cells; the figures are written over it afterwards
// in both cases.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "launcher_steps.h"
#include "memory_services.h"
#include "message_numbers.h"
#include "platform/clock.h"
#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "screen_reset.h"
#include "shared/screen_draw.h"

namespace runtime {

// Declared here: the prelog's own parts, also used by its tests.
void DrawPrelogBackground(int kind);
// Writes only the field values, so DrawPrelogBackground must have put the layout on the screen
// first. It then holds the screen as the prelog type asks, fades it out and resets it.
void FillPrelogScreen();

namespace {

// Text-mode colour numbers. The enum is unscoped so that they convert to the std::uint8_t colour
// arguments without a cast.
enum Colour : std::uint8_t {
    kBlack = 0,
    kBlue = 1,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kLightGrey = 7,
    kDarkGrey = 8,
    kLightBlue = 9,
    kLightCyan = 11,
    kLightRed = 12,
    kYellow = 14,
    kWhite = 15,
};

// The square root sign of code page 437, which reads as a tick.
constexpr std::uint8_t kCheckMark = 0xFB;

// The palette is one flat array with three components per entry: entry 7 lies at indexes 21, 22
// and 23.
void write_palette(const PaletteFade::Palette& p) {
    for (int i = 0; i < 256; ++i) {
        platform::set_palette(static_cast<std::uint8_t>(i), p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
    }
}

// Column comes before row here, while shared::WriteCentred takes the row first. The colours set
// here stay current after the call, so code that writes through shared:: directly sets its own
// beforehand.
void at(int col, int row, std::uint8_t fg, std::uint8_t bg, const std::string& text) {
    shared::SetColors(fg, bg);
    shared::WriteAt(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row), text);
}

// The layout with its fields empty, on the given background.
void draw_layout(std::uint8_t background_char, std::uint8_t background_fg) {
    // The positions here are tied to those in FillPrelogScreen: moving a label means moving the
    // value written into it. The blanks in "Virtual....(  ):" start at column 47 + 12 = 59, which
    // is where the drive letter goes.
    const RunState& s = run_state();
    shared::FillScreen(background_char, background_fg, kBlack);

    shared::DrawShadowBox(3, 2, 40, 9, kBlue, kLightBlue, kBlack, true);
    shared::SetColors(kYellow, kBlue);
    shared::WriteCentred(3, 3, 40, s.paths.Banner);
    shared::SetColors(kLightCyan, kBlue);
    shared::WriteCentred(4, 3, 40, "The program is being prepared.");
    shared::WriteCentred(5, 3, 40, "Please do not switch off or reboot.");
    shared::SetColors(kLightBlue, kBlue);
    // 196 is the horizontal line character and 179, further down, the vertical one.
    shared::WriteCharRun(5, 6, 34, 196);

    shared::DrawShadowBox(45, 2, 76, 14, kLightGrey, kBlack, kWhite, true);
    at(47, 3, kWhite, kMagenta, "     System Information     ");
    at(47, 9, kWhite, kMagenta, "  Target Drive Information  ");
    at(62, 12, kWhite, kMagenta, "   Program   ");
    const char* const labels[] = {"Conventional...:", "Heap Available.:", "EMS............:",
                                  "Virtual....(  ):", "Environment....:"};
    for (int i = 0; i < 5; ++i) at(47, 4 + i, kBlack, kLightGrey, labels[i]);
    at(47, 10, kBlack, kLightGrey, "Free Space (  ):");
    at(47, 11, kBlack, kLightGrey, "Cluster Size...:");
    at(62, 13, kBlack, kLightGrey, "Max Users:");

    shared::DrawShadowBox(3, 12, 40, 18, kCyan, kBlack, kLightCyan, true);
    // Drawn from column 5, so the tick places fall on columns 6 and 14 and the two-digit counts on
    // columns 26 and 36.
    const char* const options[] = {"( )QRY  ( )UPD   IN [  ]   OUT[  ]",
                                   "( )SRT  ( )SEL   SXT[  ]   SXC[  ]", "( )SDD  ( )INT   TSR[  ]",
                                   "( )C/D  ( )ATL", "( )NET  ( )MUL   AFSC Level:"};
    for (int i = 0; i < 5; ++i) at(5, 13 + i, kBlack, kCyan, options[i]);
    // All four levels stand here dimmed; FillPrelogScreen repaints the digit of the chosen one in
    // yellow.
    at(34, 17, kDarkGrey, kBlack, "1234");
    shared::SetColors(kWhite, kCyan);
    shared::WriteCharColumn(20, 13, 4, 179);
    shared::WriteCharRun(22, 16, 17, 196);

    shared::SetColors(kBlack, kBlack);
    shared::WriteCharColumn(50, 17, 2, ' ');
    shared::WriteCharColumn(71, 17, 2, ' ');
    shared::DrawShadowBox(51, 17, 70, 19, kBlack, kWhite, kDarkGrey, false);

    shared::DrawShadowBox(1, 21, 80, 25, kRed, kBlack, kLightRed, false);
    at(3, 22, kWhite, kRed, "Program Path/Name..:");
    at(3, 23, kWhite, kRed, "Parameters.........:");
    at(3, 24, kWhite, kRed, "Compressed Filename:");
}

// Free bytes of a drive as DOS answers them; false when it cannot be read.
bool drive_free(const std::string& drive, std::int64_t& bytes) {
    // An empty string has no drive letter to pass on. On either failure the caller's bytes keeps
    // its old value.
    if (drive.empty()) return false;
    platform::DiskFigures f;
    if (platform::get_disk_figures(drive[0], f) != platform::kDosOk) return false;
    // The first factor is widened so that the whole product is computed in 64 bits: 65,000
    // clusters of 128 sectors of 512 bytes make 4,259,840,000, too much for a signed 32-bit
    // number.
    bytes = std::int64_t{f.free_clusters} * f.sectors_per_cluster * f.bytes_per_sector;
    return true;
}

// A figure in the picture ###,###,###, right-aligned in columns 64 to 74.
// Larger figures show as the largest the picture holds.
void figure(int row, std::int64_t value) {
    // The value is clamped before it is narrowed, so a large one cannot wrap: 4,259,840,000 shows
    // as 999,999,999, and a negative one as 0.
    const auto shown = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 999999999));
    at(64, row, kYellow, kLightGrey, format_number_picture(shown));
}

void not_available(int row) {
    // Eight blanks and three letters fill the same eleven columns as a figure, so the text ends in
    // column 74 too.
    at(64, row, kYellow, kLightGrey, std::string(8, ' ') + "N/A");
}

void right(int col, int row, int width, std::int64_t value, std::uint8_t fg, std::uint8_t bg) {
    shared::SetColors(fg, bg);
    shared::WriteAtWidth(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row),
                         std::to_string(value), static_cast<std::int16_t>(width));
}

// An option that is off leaves the layout's blank alone. A dimmed tick is for an option that is
// set but is drawn as not applying to the archive type or the other options.
void mark(int col, int row, bool shown, bool dimmed) {
    if (!shown) return;
    at(col, row, dimmed ? kDarkGrey : kYellow, kCyan,
       std::string(1, static_cast<char>(kCheckMark)));
}

// Free bytes of the master environment: DOS's largest environment (32 KB)
// less what the environment holds now.
std::int64_t master_environment_free() {
    // A paragraph is 16 bytes: 100 paragraphs are 1,600 bytes and leave 31,168. From 2,048
    // paragraphs on the answer is 0, never negative.
    const std::int64_t used = std::int64_t{platform::environment_block_paragraphs()} * 16;
    return std::max<std::int64_t>(0, 32768 - used);
}

}  // namespace

// Both branches leave the same layout on the screen, on shade character 176 without direct writes
// and on 178 with them.
void DrawPrelogBackground(int kind) {
    (void)kind;  // the launcher has one layout
    const RunState& s = run_state();
    if (!s.direct_writes) {
        draw_layout(176, kLightGrey);
        return;
    }
    draw_layout(178, kDarkGrey);
    // This has to be a copy, not a reference: the screen buffer is blanked two lines below, and
    // the slide takes its rows from the copy.
    const platform::CellArray image = platform::screen_cells();
    platform::CellArray& screen = platform::screen_cells();
    for (auto& cell : screen) cell = {' ', kLightGrey};
    // Each step copies the bottom rows of the image to the top of the screen. With 25 rows, step 1
    // shows image row 24 alone, step 10 puts rows 15 to 24 on screen rows 0 to 9, and the last
    // step starts at row 0 and shows the image whole.
    for (int step = 1; step <= platform::kScreenRows; ++step) {
        const int first = platform::kScreenRows - step;  // image row shown on screen row 0
        std::copy(image.begin() + first * platform::kScreenCols, image.end(), screen.begin());
        platform::flush_screen();
        platform::delay_ms(20);
    }
}

void FillPrelogScreen() {
    RunState& s = run_state();
    const RuntimeInformation& r = s.info;
    platform::set_cursor_shape(platform::kCursorHidden);
    platform::console::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    shared::SetColors(kYellow, kBlue);
    shared::WriteCentred(3, 3, 40, s.paths.Banner);

    figure(4, GetLauncherMemorySize());
    figure(5, platform::largest_free_block());
    figure(6, GetEmsFreeBytes());
    // Shared by both drive queries below, and read only after the query that filled it succeeded.
    std::int64_t bytes = 0;
    // The drive part of the home path: "C:\DIR\" gives "C:". Its letter is written into the label
    // even when the figure is N/A.
    const std::string home = s.paths.TUVKPROPath.substr(0, 2);
    if (drive_free(home, bytes)) {
        figure(7, bytes);
    } else {
        not_available(7);
    }
    at(59, 7, kYellow, kLightGrey, home.substr(0, 1) + ":");
    figure(8, master_environment_free());
    const std::string program_drive = r.ProgramDrive.substr(0, 1);
    if (drive_free(program_drive, bytes)) {
        figure(10, bytes);
        // The cluster size comes from the settings record, not from this query, yet it is shown
        // only when the drive answers.
        figure(11, s.settings_numbers.ClusterSize);
    } else {
        not_available(10);
        not_available(11);
    }
    at(59, 10, kYellow, kLightGrey, program_drive + ":");
    // The stored limit is one less than the number of users shown: 0 appears as 1.
    right(72, 13, 3, s.info_numbers.ProgramUserLimit + 1, kYellow, kLightGrey);

    const bool zip = r.CompressionType == kTypeZip;
    const bool selective = r.SelectiveExtraction != 0 || r.SelectiveExclusion != 0;
    // The dimming follows the archive type. Query dims when kTypeZip meets a selective option,
    // update dims for types other than the two ZIP ones, and sorted and selective extraction dim
    // for types other than kTypeZip.
    mark(6, 13, r.QueryOption != 0, zip && selective);
    mark(14, 13, r.UpdateOption != 0, r.CompressionType != kTypeIntZip && !zip);
    mark(6, 14, s.settings.SortedExtraction != 0, !zip);
    mark(14, 14, selective, !zip);
    mark(6, 15, s.settings.SubdirectoryDeletion != 0, false);
    mark(14, 15, r.TestArchiveIntegrity != 0, false);
    mark(6, 16, r.CompressDecompressOnly != 0, false);
    mark(14, 16, s.settings.UseAtomicLockFiles != 0, false);
    mark(6, 17, s.network_flag, false);
    mark(14, 17, s.multitasker_flag, false);

    const auto count = [](const EntryList& list) { return static_cast<std::int64_t>(list.size()); };
    right(26, 13, 2, count(r.INCommand), kYellow, kCyan);
    right(36, 13, 2, count(r.OUTCommand), kYellow, kCyan);
    // A list can hold entries while its option is off; the field then shows 0 instead of the
    // count. Column 27 is the last of the two-column field.
    if (r.SelectiveExtraction != 0) {
        right(26, 14, 2, count(r.ExtractFile), kYellow, kCyan);
    } else {
        at(27, 14, kYellow, kCyan, "0");
    }
    if (r.SelectiveExclusion != 0) {
        right(36, 14, 2, count(r.ExcludeFile), kYellow, kCyan);
    } else {
        at(37, 14, kYellow, kCyan, "0");
    }
    // One field serves both TSR lists, so it shows their sum.
    right(26, 15, 2, count(r.TSRPreProgramCommand) + count(r.TSRPostProgramCommand), kYellow,
          kCyan);
    const std::string& level = s.settings.AccurateFileSizeCalculation;
    // The length is tested first, so that level[5] exists. "LEVEL3" gives offset 2 and lights the
    // 3 at column 36; a value of another form leaves all four digits dimmed.
    if (level.size() == 6 && level.compare(0, 5, "LEVEL") == 0 && level[5] >= '1' &&
        level[5] <= '4') {
        at(34 + (level[5] - '1'), 17, kYellow, kBlack, level.substr(5));
    }

    // A backslash is added only before the program name, so drive and directory must already join
    // correctly as they stand.
    at(24, 22, kYellow, kRed, r.ProgramDrive + r.ProgramDirectory + "\\" + r.ProgramName);
    at(24, 23, kYellow, kRed, r.Parameters);
    // Stays as it is for a compression type without a case below.
    std::string archive = "NONE";
    switch (r.CompressionType) {
        case kTypeArj:
            archive = s.paths.ArchivePath + ".ARJ";
            break;
        case kTypeLha:
            archive = s.paths.ArchivePath + ".LZH";
            break;
        case kTypeIntZip:
        case kTypeZip:
            archive = s.paths.ArchivePath + ".ZIP";
            break;
        default:
            break;
    }
    at(24, 24, kYellow, kRed, archive);

    const std::uint8_t type = s.settings.PrelogType;
    if (type == kPrelogDelay || type == kPrelogBoth) {
        at(54, 18, kYellow, kBlack, "Delaying... ");
        // Zero is counted too, so a delay of 5 shows 5 down to 0 and lasts six seconds. Keys are
        // not looked at in this loop.
        for (int n = s.settings_numbers.PrelogDelay; n >= 0; --n) {
            right(66, 18, 2, n, kYellow, kBlack);
            platform::flush_screen();
            platform::delay_ms(1000);
        }
    }
    if (type == kPrelogPause || type == kPrelogBoth) {
        // With kPrelogBoth the countdown text is still here. Fifteen blanks from column 54 to 68
        // cover it and its two-digit counter at columns 66 and 67.
        at(54, 18, kYellow, kBlack, std::string(15, ' '));
        shared::SetColors(kYellow, kBlack);
        shared::WriteCentred(18, 51, 70, "Press Any Key");
        WaitForKey();
    }
    shared::SetColors(kLightGrey, kBlack);
    // The order hides the change: the layout is dimmed over 25 steps of 25 ms, the screen is reset
    // while dark, and only then does a fade in of no steps put the palette back at once.
    PaletteFade fade = FadeOutPalette(25, 25);
    ResetScreen();
    FadeInPalette(fade, 0, 0);
}

// The caller must keep the returned fade, since it holds the only copy of the palette to go back
// to.
PaletteFade FadeOutPalette(int steps, unsigned delay_ms) {
    PaletteFade fade;
    for (int i = 0; i < 256; ++i) {
        platform::get_palette(static_cast<std::uint8_t>(i), fade.saved[i * 3],
                              fade.saved[i * 3 + 1], fade.saved[i * 3 + 2]);
    }
    fade.working = fade.saved;
    for (int step = 0; step < steps; ++step) {
        for (auto& c : fade.working) {
            // Each component drops by one per step and stops at 0, since an unsigned byte would
            // wrap to 255. After 25 steps 42 has become 17 and 20 has become 0, so brighter
            // components may not reach black.
            if (c > 0) --c;
        }
        write_palette(fade.working);
        platform::delay_ms(delay_ms);
    }
    return fade;
}

void FadeInPalette(PaletteFade& fade, int steps, unsigned delay_ms) {
    for (int step = 0; step < steps; ++step) {
        for (std::size_t i = 0; i < fade.working.size(); ++i) {
            // Each component climbs by one per step until it meets its saved value, so dim colours
            // arrive before bright ones.
            if (fade.working[i] < fade.saved[i]) ++fade.working[i];
        }
        write_palette(fade.working);
        platform::delay_ms(delay_ms);
    }
    // Covers whatever the steps did not reach, which also makes 0 steps a plain restore.
    // fade.working is not updated by this write.
    write_palette(fade.saved);
}

void ShowPrelogScreen() {
    const RunState& s = run_state();
    const std::uint8_t type = s.settings.PrelogType;
    // A delay of 0 skips the screen only for kPrelogDelay. With kPrelogBoth it still appears,
    // counts a single 0 for one second and then waits for a key.
    if (type == kPrelogNone || (type == kPrelogDelay && s.settings_numbers.PrelogDelay == 0)) {
        return;
    }
    DrawPrelogBackground(0);
    FillPrelogScreen();
}

}  // namespace runtime

/*
 * Draws the launcher's status screens: a title, framed output windows, a 50-cell percentage bar
 * and a scan indicator on the title's row. One static StatusDisplay holds the windows, the
 * counters and the indicator's state, so later calls update the screen an earlier one opened.
 * ShowStatus, ShowWindowedStatus and OpenProgressWindow drop the previous windows before they open
 * their own. ShowPercentComplete redraws the bar if a percent window is open, then selects the
 * inner window again so that output which follows lands there.
 */
#include "status_windows.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kit/colors.h"
#include "kit/window.h"
#include "platform/screen.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/dos_files.h"
#include "shared/screen_draw.h"
#include "shared/window_colors.h"
#include "shared/window_frames.h"

namespace runtime {

namespace {

namespace con = platform::console;

constexpr std::uint8_t kTitleAttr = 0x1F;      // white on blue
constexpr std::uint8_t kTitleTextAttr = 0x1E;  // yellow on blue
constexpr std::uint8_t kOutputAttr = 0x70;     // black on grey
constexpr std::uint8_t kPercentAttr = 0x40;    // black on red
constexpr std::uint8_t kPercentTextAttr = 0x4F;
constexpr std::uint8_t kBarEmptyAttr = 0x08;
constexpr std::uint8_t kBarFullAttr = 0x0E;
// One cell stands for two percent, so the p / 2 cells of ShowPercentComplete never pass the end of
// the bar.
constexpr int kBarCells = 50;

// The windows of the screen being shown. They are dropped when the next
// status screen replaces them; none of them keeps what was under it, so
// dropping one never paints an older screen back.
struct StatusScreen {
    std::unique_ptr<kit::RawWindow> band;
    std::unique_ptr<kit::RawWindow> title;
    std::unique_ptr<kit::RawWindow> percent;
    std::unique_ptr<kit::RawWindow> outer;
    std::unique_ptr<kit::RawWindow> inner;
};

// The status display in one place: its windows, the progress figures and
// where the scan indicator stands.
struct StatusDisplay {
    StatusScreen windows;
    ProgressCounters counters;
    std::int32_t scan_count = 0;  // files counted so far
    int scan_phase = 1;           // the twirling bar's next position, 1 to 4
};

StatusDisplay& status_display() {
    static StatusDisplay d;
    return d;
}

StatusScreen& screen() {
    return status_display().windows;
}

std::unique_ptr<kit::RawWindow> framed_window(int x1, int y1, int x2, int y2, std::uint8_t attr,
                                              bool shadow) {
    auto w = std::make_unique<kit::RawWindow>();
    shared::CreateRawWindow(*w, static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1),
                            static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(y2), attr,
                            shadow, shared::MainColors);
    // Cleared before the caller draws the window, since drawing is when the screen beneath would
    // be kept. The other options stay as CreateRawWindow set them.
    w->set_options(w->options() & ~kit::kWinSaveUnder);
    return w;
}

// Writes text centred on the first row of a window's interior.
void write_centred(kit::RawWindow& w, const std::string& text, std::uint8_t attr) {
    // With a width of 74 and 10 characters this is 1 + 36.5 - 5 = 32.5, rounded to column 33. A
    // text wider than the window would start below 1, so it begins at column 1.
    const double start = 1 + (w.width() - 1) / 2.0 - static_cast<double>(text.size()) / 2.0;
    w.write_text(std::max(1, static_cast<int>(std::lround(start))), 1, text, attr);
}

void open_title(const std::string& text, bool shadow) {
    StatusScreen& s = screen();
    s.title = framed_window(3, 3, 76, 3, kTitleAttr, shadow);
    s.title->draw();
    write_centred(*s.title, text, kTitleTextAttr);
}

void drop_windows() {
    StatusScreen& s = screen();
    // Assigning an empty set frees all five windows. The reference from screen() stays valid, but
    // a window pointer taken from it earlier does not.
    s = StatusScreen{};
}

void select_inner_window() {
    const kit::RawWindow* inner = screen().inner.get();
    // Only OpenProgressWindow creates an inner window; after the other status screens the console
    // window is left as it is.
    if (inner == nullptr) return;
    con::set_window(inner->x1(), inner->y1(), inner->x2(), inner->y2());
    con::set_attribute(kOutputAttr);
}

void draw_empty_bar(kit::RawWindow& w) {
    // The bar takes columns 7 to 56, between the "0%" at column 4 and the "100%" at column 58, so
    // redrawing it leaves both labels alone.
    w.write_text(7, 2, std::string(kBarCells, '\xB0'), kBarEmptyAttr);
}

// Writes at an absolute screen place in colours 15 on 1, whatever console
// window is current, and leaves the colours at 7 on 0.
void write_indicator(int col, const std::string& text) {
    int l = 0, t = 0, r = 0, b = 0;
    con::get_window(l, t, r, b);
    con::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    shared::SetColors(15, 1);
    shared::WriteAt(static_cast<std::int16_t>(col), 3, text);
    con::set_window(l, t, r, b);
    shared::SetColors(7, 0);
}

}  // namespace

// Hands out the live counters: a change made through the reference shows at the next
// ShowPercentComplete. Opening or dropping windows does not reset them.
ProgressCounters& progress_counters() {
    return status_display().counters;
}

void ShowStatus(const std::string& text) {
    ResetScreen();
    drop_windows();
    StatusScreen& s = screen();
    s.band = std::make_unique<kit::RawWindow>();
    s.band->init(1, 1, platform::kScreenCols, 5, kit::default_window_colors(), kit::kWinClear);
    // The band covers rows 1 to 5 and must be drawn before the title, which lies on top of it at
    // row 3.
    s.band->draw();
    open_title(text, false);
    con::set_window(1, 1, platform::kScreenCols, platform::kScreenRows);
    shared::SetColors(7, 0);
    // Plain output after this call starts below the band, with the whole screen as its window.
    con::go_to(1, 7);
}

void ShowWindowedStatus(const std::string& text) {
    drop_windows();
    // The cursor stays hidden when this returns; ResetScreen gives it its normal shape again.
    platform::set_cursor_shape(platform::kCursorHidden);
    shared::FillScreen(176, 7, 0);
    open_title(text, true);
    StatusScreen& s = screen();
    s.outer = framed_window(3, 8, 76, 22, kOutputAttr, false);
    s.outer->draw();
}

// Replaces the title window alone; the other status windows stay open.
void OpenTitleWindow(const std::string& text) {
    open_title(text, false);
}

void OpenProgressWindow(const std::string& text, bool with_percent_window) {
    drop_windows();
    shared::FillScreen(176, 7, 0);
    OpenTitleWindow(text);
    StatusScreen& s = screen();
    int start_row = 9;
    if (with_percent_window) {
        s.percent = framed_window(8, 8, 71, 9, kPercentAttr, false);
        s.percent->draw();
        draw_empty_bar(*s.percent);
        s.percent->write_text(4, 2, "0%", kPercentTextAttr);
        s.percent->write_text(58, 2, "100%", kPercentTextAttr);
        // Output starts at row 15 below the percent window instead of row 9. The inner window ends
        // at row 21 either way, so it has 7 rows rather than 13.
        start_row = 15;
    }
    s.outer = framed_window(3, start_row - 1, 76, 22, kOutputAttr, false);
    s.outer->draw();
    s.inner = framed_window(5, start_row, 74, 21, kOutputAttr, false);
    s.inner->draw();
    select_inner_window();
    con::go_to(1, 1);
}

std::int32_t percent_complete(std::uint8_t kind) {
    const ProgressCounters& counters = status_display().counters;
    const std::int32_t total =
        kind == kPercentDeletion ? counters.files_to_move : counters.entry_count;
    // A total of 0 (nothing counted yet) shows 0 rather than dividing by it,
    // and more files done than counted shows a full bar, not one that runs
    // out of the window.
    if (total <= 0) return 0;
    // The product is taken in 64 bits because more than 21,474,836 files times 100 would not fit
    // in 32. The division drops the fraction: 199 of 200 gives 99, so 100 appears only when the
    // total is reached.
    const std::int64_t p = static_cast<std::int64_t>(counters.files_done) * 100 / total;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(p, 0, 100));
}

void ShowPercentComplete(std::uint8_t kind) {
    platform::set_cursor_shape(platform::kCursorHidden);
    kit::RawWindow* w = screen().percent.get();
    if (w != nullptr) {
        const std::int32_t p = percent_complete(kind);
        // The whole bar is emptied first, so a percentage lower than the last one leaves no old
        // full cells behind.
        draw_empty_bar(*w);
        // At 57 percent, 57 / 2 fills 28 cells; at 0 or 1 none are filled.
        w->write_text(7, 2, std::string(static_cast<std::size_t>(p / 2), '\xFE'), kBarFullAttr);
        std::string figure = std::to_string(p);
        // Padding to three characters keeps the line the same length, so a shorter figure fully
        // covers a longer one.
        figure.insert(0, figure.size() < 3 ? 3 - figure.size() : 0, ' ');
        w->write_text(23, 1, "Percent Complete = " + figure + "%", kPercentTextAttr);
    }
    select_inner_window();
}

void StartScanIndicator() {
    StatusDisplay& d = status_display();
    d.scan_count = 0;
    d.scan_phase = 1;
    DrawScanIndicatorFrame();
}

// Draws the brackets without touching the count, so it can be repeated when a new title window has
// covered them.
void DrawScanIndicatorFrame() {
    if (run_state().settings.ScanActivityIndicator != kScanFileCount) return;
    write_indicator(6, "[       ]");
    write_indicator(67, "[       ]");
}

void AdvanceScanIndicator() {
    switch (run_state().settings.ScanActivityIndicator) {
        case kScanFileCount: {
            const std::string count = std::to_string(status_display().scan_count);
            const int length = static_cast<int>(count.size());
            // Right-aligned against the closing brackets at columns 14 and 75: a count of 123
            // starts at columns 11 and 72 and ends just before them.
            write_indicator(14 - length, count);
            write_indicator(75 - length, count);
            ++status_display().scan_count;
            break;
        }
        case kScanTwirlingBars: {
            static const char kPhases[] = {'|', '/', '\xC4', '\\'};
            int& phase = status_display().scan_phase;
            // The phase runs from 1 to 4 while the array starts at 0, hence the minus one; after 4
            // it returns to 1. Each bar overwrites the one before, so nothing has to be erased.
            const std::string bar(1, kPhases[phase - 1]);
            write_indicator(9, bar);
            write_indicator(71, bar);
            phase = phase == 4 ? 1 : phase + 1;
            break;
        }
        default:
            break;
    }
}

}  // namespace runtime

// The test-mode displays: what the launcher found at each stage of its start,
// as "key=value" lines, ten to a box. They change nothing.

#include <string>
#include <vector>

#include "error_path.h"
#include "launcher_steps.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "screen_reset.h"
#include "shared/message_boxes.h"

namespace runtime {

namespace {

// Turns the launcher's shared run state into boxes of text for a person to read. Each Show
// function creates one Display, which clears the screen and draws the banner, then feeds it key
// and value pairs; stored bytes first pass through the small converters that turn them into words.
// Display gathers the pairs, shortens long ones when a box would overflow, and shows a box
// whenever ten are waiting. The caller must flush at the end, because a partly filled box is not
// shown by itself.
std::string BooleanText(std::uint8_t v) {
    return v ? "True" : "False";
}
// The stored byte is the index into the name table, so the order of the names must follow the
// stored values: 2 gives "Internal ZIP". A value past the table, such as 5, gives empty text, and
// the box then shows the key with nothing after the equals sign.
std::string CompressionTypeText(std::uint8_t v) {
    static const char* const kNames[] = {"NONE", "ARJ", "Internal ZIP", "LHA", "ZIP"};
    return v < 5 ? kNames[v] : "";
}
std::string FloppyFormatText(std::uint8_t v) {
    static const char* const kNames[] = {"ERASE", "QUICK", "FULL", "LDQUICK", "LDFULL"};
    return v < 5 ? kNames[v] : "";
}
std::string IntZipModeText(std::uint8_t v) {
    static const char* const kNames[] = {"BESTMETHOD", "STORE", "SHRINK", "IMPLODE", "DEFLATE"};
    return v < 5 ? kNames[v] : "";
}
// The bound is the number of names, here 4; it has to grow together with the table, or a new last
// name would never be shown.
std::string PrelogTypeText(std::uint8_t v) {
    static const char* const kNames[] = {"NONE", "BOTH", "DELAY", "PAUSE"};
    return v < 4 ? kNames[v] : "";
}
std::string ScanIndicatorText(std::uint8_t v) {
    static const char* const kNames[] = {"NONE", "FILECOUNT", "TWIRLINGBARS"};
    return v < 3 ? kNames[v] : "";
}
std::string SwapPolicyText(std::uint8_t v) {
    static const char* const kNames[] = {"DEFAULT", "AUTO", "YES", "NO"};
    return v < 4 ? kNames[v] : "";
}

// Collects display lines and shows them ten to a box. A box holds ten box
// lines; a value that wraps onto further lines may push the keys after it off
// the box, so when the lines of a box need more than ten box lines, the
// longest values are cut to one box line each (ending in "...") until all
// ten keys fit. A key is never lost to a long value.
class Display {
  public:
    // The screen is reset before the banner is drawn, so that the reset cannot wipe the banner.
    // The boxes come later, from flush.
    explicit Display(std::string title) : m_title(std::move(title)) {
        ResetScreen();
        ShowBannerWindow();
    }
    // Only resets the screen; lines still waiting in m_lines are dropped, so flush has to run
    // before the object goes out of scope.
    ~Display() { ResetScreen(); }
    void add(const std::string& key, const std::string& value) {
        m_lines.push_back(key + "=" + value);
        // The tenth line shows the box at once and empties the list, so m_lines never holds more
        // than ten lines, which fit_lines relies on.
        if (m_lines.size() == kLinesPerBox) flush();
    }
    void flush() {
        // A caller's closing flush may find nothing left: after exactly 20 lines, both boxes have
        // already been shown by add, and this return prevents an empty third one.
        if (m_lines.empty()) return;
        fit_lines(m_lines);
        std::string text;
        for (const std::string& line : m_lines) text += line + "\r";
        show_text_box(m_title, text);
        m_lines.clear();
    }

  private:
    static constexpr std::size_t kLinesPerBox = 10;

    // Counts the box lines one entry takes by running the shared line breaker, instead of dividing
    // its length by the width.
    static std::size_t box_lines(const std::string& line) {
        return shared::break_box_text(line, 1000, false, shared::TextOverflow::cut).lines.size();
    }

    // Shortens lines in place until the box holds no more than kLinesPerBox box lines. Eight
    // entries of which one takes 3 box lines total 10 and stay whole; ten entries of which one
    // takes 3 total 12, so that one is cut and the total falls to 10.
    static void fit_lines(std::vector<std::string>& lines) {
        std::vector<std::size_t> counts;
        std::size_t total = 0;
        for (const std::string& line : lines) {
            counts.push_back(box_lines(line));
            total += counts.back();
        }
        // This ends because there are at most ten entries: a total above ten means at least one
        // takes two or more box lines, and each pass brings one such entry down to one.
        while (total > kLinesPerBox) {
            std::size_t widest = 0;
            for (std::size_t i = 1; i < lines.size(); ++i) {
                // The strict comparison keeps the earlier entry when two are equally tall.
                if (counts[i] > counts[widest]) widest = i;
            }
            // Keeps 60 characters and adds three dots, exactly 63. The key stands first, so it
            // survives: "CompressedFileDirectory=" takes 24 characters and leaves 36 for the
            // value.
            lines[widest].resize(kBoxWidth - 3);
            lines[widest] += "...";
            // The total must be lowered while counts still holds the old height; a line of 3 takes
            // off 2.
            total -= counts[widest] - 1;
            counts[widest] = 1;
        }
    }

    static constexpr std::size_t kBoxWidth = 63;  // the text box's line width

    std::string m_title;
    std::vector<std::string> m_lines;
};

// Shows a list in a box of its own, repeating the key for each entry. Entries after the tenth are
// left out, and an empty list shows no box. The display must have been flushed beforehand, or
// earlier lines would share the box.
void show_list(Display& display, const char* key, const EntryList& list) {
    if (list.empty()) return;
    for (std::size_t i = 0; i < list.size() && i < 10; ++i) display.add(key, list[i]);
    display.flush();
}

}  // namespace

void ShowCommandProcessorDisplay() {
    const LauncherPaths& p = run_state().paths;
    Display d(" Command Processor Information Display ");
    d.add("CurrentDriveLetter", p.CurrentDriveLetter);
    d.add("CurrentDrive", p.CurrentDrive);
    d.add("COMSPECCommand", p.COMSPECCommand);
    d.flush();
}

void ShowHomeDirectoryDisplay() {
    Display d(" Tuvik Pro Path Display ");
    d.add("TUVKPROPath", run_state().paths.TUVKPROPath);
    d.flush();
}

// LoadSettingsFile calls this after finish_settings, so the values shown are the finished ones,
// not the raw text of the file. The 28 lines make two full boxes and a last one of eight.
void ShowSettingsDisplay() {
    const RunState& st = run_state();
    const RuntimeSettings& s = st.settings;
    const SettingsNumbers& n = st.settings_numbers;
    Display d(" INI Parameter Display ");
    d.add("AccurateFileSizeCalculation", s.AccurateFileSizeCalculation);
    d.add("ARJPath", s.ARJPath);
    d.add("ARJVersion", s.ARJVersion);
    d.add("ClusterSize", std::to_string(n.ClusterSize));
    d.add("ClusterSizeCalculation", s.ClusterSizeCalculation);
    d.add("CompressionSwap", SwapPolicyText(s.CompressionSwap));
    d.add("CompressionTripPoint", std::to_string(n.CompressionTripPoint));
    d.add("CrushPath", s.CrushPath);
    d.add("DecompressionSwap", SwapPolicyText(s.DecompressionSwap));
    d.add("DecompressionTripPoint", std::to_string(n.DecompressionTripPoint));
    d.add("LHAPath", s.LHAPath);
    d.add("LHAVersion", s.LHAVersion);
    d.add("ManualSubdirectoryCreationUnderOS2", BooleanText(s.ManualSubdirectoryCreationUnderOS2));
    d.add("NetworkMultitasker", s.NetworkMultitasker);
    d.add("PrelogDelay", std::to_string(n.PrelogDelay));
    d.add("PrelogType", PrelogTypeText(s.PrelogType));
    d.add("ScanActivityIndicator", ScanIndicatorText(s.ScanActivityIndicator));
    d.add("ScreenWrites", s.ScreenWrites);
    d.add("SortedExtraction", BooleanText(s.SortedExtraction));
    d.add("SubdirectoryDeletion", BooleanText(s.SubdirectoryDeletion));
    d.add("SwappingPriorityEMS", BooleanText(n.SwappingPriorityEMS));
    d.add("UseAtomicLockFiles", BooleanText(s.UseAtomicLockFiles));
    d.add("UseEMSForExecSwap", BooleanText(n.UseEMSForExecSwap));
    d.add("UseXMSForExecSwap", BooleanText(n.UseXMSForExecSwap));
    d.add("WindowedCompression", BooleanText(s.WindowedCompression));
    d.add("WindowedDecompression", BooleanText(s.WindowedDecompression));
    d.add("ZIPPath", s.ZIPPath);
    d.add("ZIPVersion", s.ZIPVersion);
    d.flush();
}

void ShowInformationDisplay() {
    const RunState& st = run_state();
    const RuntimeInformation& r = st.info;
    const InformationNumbers& n = st.info_numbers;
    Display d(" TVD Parameter Display ");
    d.add("CompressDecompressOnly", BooleanText(r.CompressDecompressOnly));
    d.add("CompressedFileDirectory", r.CompressedFileDirectory);
    d.add("CompressedFileDrive", r.CompressedFileDrive);
    d.add("CompressedFileName", r.CompressedFileName);
    d.add("CompressionOptions", r.CompressionOptions);
    d.add("CompressionType", CompressionTypeText(r.CompressionType));
    d.add("FloppyDosVerify", BooleanText(r.FloppyDosVerify));
    d.add("FloppyFormat", FloppyFormatText(r.FloppyFormat));
    d.add("INFileSwap", SwapPolicyText(r.INFileSwap));
    d.add("INFileTripPoint", std::to_string(n.INFileTripPoint));
    d.add("IntZipCompressionMode", IntZipModeText(r.IntZipCompressionMode));
    d.add("IntZipDeflateLevel", std::to_string(r.IntZipDeflateLevel));
    d.add("IntZipMatchLength", std::to_string(r.IntZipMatchLength));
    d.add("IntZipRepetitions", std::to_string(r.IntZipRepetitions));
    d.add("OUTFileSwap", SwapPolicyText(r.OUTFileSwap));
    d.add("OUTFileTripPoint", std::to_string(n.OUTFileTripPoint));
    d.add("Parameters", r.Parameters);
    d.add("ProgramConcurrentAccess", r.ProgramConcurrentAccess);
    d.add("ProgramDirectory", r.ProgramDirectory);
    d.add("ProgramDrive", r.ProgramDrive);
    d.add("ProgramName", r.ProgramName);
    d.add("ProgramParentDirectory", r.ProgramParentDirectory);
    d.add("ProgramParentDrive", r.ProgramParentDrive);
    d.add("ProgramSwap", SwapPolicyText(r.ProgramSwap));
    d.add("ProgramTripPoint", std::to_string(n.ProgramTripPoint));
    d.add("QueryOption", BooleanText(r.QueryOption));
    d.add("SelectiveExtraction", BooleanText(r.SelectiveExtraction));
    d.add("SelectiveExclusion", BooleanText(r.SelectiveExclusion));
    d.add("TestArchiveIntegrity", BooleanText(r.TestArchiveIntegrity));
    d.add("TestTemporaryArchive", BooleanText(r.TestTemporaryArchive));
    d.add("UpdateOption", BooleanText(r.UpdateOption));
    d.add("UseAlternateEXELaunchDirectory", BooleanText(r.UseAlternateEXELaunchDirectory));
    d.add("UseCommandProcessorForProgram", BooleanText(r.UseCommandProcessorForProgram));
    d.add("UseCrush", BooleanText(r.UseCrush));
    d.add("UseINCommands", BooleanText(r.UseINCommands));
    d.add("UseOUTCommands", BooleanText(r.UseOUTCommands));
    d.add("UseTSRPreCommands", BooleanText(r.UseTSRPreCommands));
    d.add("UseTSRPostCommands", BooleanText(r.UseTSRPostCommands));
    d.add("TVFVersion", r.TVFVersion);
    d.add("ZIPCompressionOptions", r.ZIPCompressionOptions);
    // The 40 lines above fill four boxes exactly, so this does nothing now; it keeps the first
    // list in a fresh box if the number of lines changes.
    d.flush();
    show_list(d, "ExcludeFile", r.ExcludeFile);
    show_list(d, "ExtractFile", r.ExtractFile);
    show_list(d, "INCommand", r.INCommand);
    show_list(d, "OUTCommand", r.OUTCommand);
    show_list(d, "TSRPostProgramCommand", r.TSRPostProgramCommand);
    show_list(d, "TSRPreProgramCommand", r.TSRPreProgramCommand);
}

}  // namespace runtime

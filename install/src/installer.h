#pragma once
// Internal to install/: the installer's one state, its product table and the
// routines of its three stages, shared by the sources of the folder and by
// its tests.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialog.h"
#include "kit/window.h"
#include "platform/files.h"
#include "shared/window_colors.h"

namespace install {

// ---- Product table ---------------------------------------------------------------

// Where a product file goes: the destination directory, or one of the two
// Windows directories the user is asked for.
enum class Placement : std::uint8_t { destination, windows_directory, windows_system_directory };

struct ProductFile {
    std::string_view name;
    Placement placement = Placement::destination;
};

struct ProductRow {
    std::string_view key;                // section name in INSTALL.REF, any letter case
    std::string_view display_name;       // shown in the header and the messages
    std::string_view default_directory;  // proposed destination; needs no SET line
    std::string_view settings_file;      // a destination holding this text is asked about
    std::string_view set_text;           // the AUTOEXEC.BAT line up to its "="
    std::span<const ProductFile> files;  // copied in this order
    bool HasSetLine = false;
};

// The products this installer knows.
std::span<const ProductRow> ProductTable();

constexpr int kGenericMode = -1;
// The exit code after an installation in which files could not be copied.
constexpr int kExitFilesFailed = 2;
constexpr std::string_view kGenericDirectory = "C:\\SHARE";
constexpr std::string_view kReferenceFileName = "INSTALL.REF";

// ---- State -------------------------------------------------------------------------

struct InstallerState {
    std::string InstallTitle;
    std::string SourcePath;       // the field holds at most 127 characters
    std::string DestinationPath;  // likewise
    // Set from the product table.
    std::span<const ProductRow> table = ProductTable();
    int ProductIndex = kGenericMode;
    std::string DefaultDirectory{kGenericDirectory};
    std::vector<ProductFile> ProductFiles;
    bool HasSetLine = false;
    std::string ProductSettingsFile;
    bool NotDefaultDirectory = false;
    std::vector<std::string> HelpLines;
    // Set by the copy phase: files that could not be copied (the program
    // then ends with kExitFilesFailed), and the backups of replaced
    // settings files.
    std::int32_t FailedFiles = 0;
    std::vector<std::string> SettingsBackups;
    // Files left out by the user's answer (a settings file kept, a Windows
    // directory cancelled): not copied, though not failed.
    std::vector<std::string> SkippedFiles;

    shared::WindowColors InstallDialogColors{};
    shared::WindowColors InstallTitleColors{};
    shared::WindowColors InstallInfoColors{};
    std::unique_ptr<kit::RawWindow> TitlePanel;
    std::unique_ptr<kit::RawWindow> InfoPanel;
    std::unique_ptr<kit::RawWindow> ProgressWindow;
    std::unique_ptr<kit::Dialog> PathDialog;

    const ProductRow* product() const {
        return ProductIndex == kGenericMode ? nullptr
                                            : &table[static_cast<std::size_t>(ProductIndex)];
    }
};

// ---- Start screen and path dialog ---------------------------------------------------

void InitInstallWindows(InstallerState& state);
void ShowInstallScreen(InstallerState& state);
void RunPathDialog(InstallerState& state);
// The dialog's hooks, run before a control is edited and after one was left.
void PathDialogPreEdit(InstallerState& state, kit::Dialog& dialog);
void PathDialogPostEdit(InstallerState& state, kit::Dialog& dialog);

// Blanks the rectangle in `light` and frames it: top and left edges in
// `light`, bottom and right edges in `dark` (interior-relative positions).
void DrawPanelBox(kit::RawWindow& window, int left, int top, int right, int bottom,
                  std::uint8_t light, std::uint8_t dark);
// The text word-wrapped at `width`, at most `lines` lines, each trimmed.
std::vector<std::string> WrapTextToList(std::string_view text, int width, int lines);
void ShowHelpLines(InstallerState& state);
// `text` centred on a row of the window's interior.
void write_centred(kit::RawWindow& window, int row, std::string_view text, std::uint8_t attr);

// ---- Product detection ---------------------------------------------------------------

void DetectProduct(InstallerState& state);
void LoadProductTable(InstallerState& state);
std::string_view GetProductName(const InstallerState& state);
void ShowProductHeader(InstallerState& state);

// ---- Copy phase ------------------------------------------------------------------------

// Results of CopyOneFile.
enum CopyResult : std::uint16_t {
    kCopied = 0,
    kSourceNotOpened = 1,
    kDestinationNotCreated = 2,
    kReadError = 3,
    kWriteError = 4,
    kSourceDateNotRead = 5,
    kDestinationDateNotSet = 6,
    kDestinationNotClosed = 7,
    kSameFile = 99,
};
// Statuses of the same-file test.
enum SameFileStatus : std::uint8_t {
    kSameFileNone = 0,
    kSourceAttributesUnread = 1,
    kDestinationAttributesUnread = 2,
    kAttributesNotChanged = 3,
};

std::uint16_t CopyOneFile(std::string_view source, std::string_view destination,
                          std::uint8_t& same_file_status);
void ReportCopyError(std::string_view source, std::string_view destination, std::uint16_t result,
                     std::uint8_t same_file_status);
// True when the user cancelled; otherwise path holds an existing directory.
bool AskWindowsPath(InstallerState& state, std::string& path);
bool AskWindowsSystemPath(InstallerState& state, std::string& path);
void ShowProgressFrame(InstallerState& state);
void ShowCopyPercent(InstallerState& state, std::int32_t done, std::int32_t total);
void ClearCopyLines(InstallerState& state);
void CopyProgramFiles(InstallerState& state);

// ---- AUTOEXEC.BAT ----------------------------------------------------------------------

// The SET line step of the copy phase.
void OfferSetLine(InstallerState& state);

// The new text of AUTOEXEC.BAT from its old bytes: the line first, then every
// old line that does not hold set_text in any letter case, each with the end
// it had; the new line takes the first line's end (CR LF in an empty file).
// Fails with a reason when the old bytes are not a text file this program
// may rewrite.
struct AutoexecEdit {
    bool ok = false;
    std::string reason;  // why the file is left alone
    std::string text;
};
AutoexecEdit EditAutoexecLines(std::string_view old_bytes, std::string_view set_text,
                               std::string_view line);

// The first free backup name for a file: its name with the extension OLD,
// else O01 ... O99, in its directory ("C:\AUTOEXEC.BAT": C:\AUTOEXEC.OLD);
// empty when none is free.
std::string FreeBackupName(std::string_view path);

// ---- Files --------------------------------------------------------------------------------

// Reads a whole file of at most `limit` bytes. 0, a DOS error, or -1 when the
// file is larger than the limit.
constexpr std::int16_t kFileTooLarge = -1;
[[nodiscard]] std::int16_t read_whole_file(std::string_view path, std::size_t limit,
                                           std::string& bytes);
// A line of a text and the bytes that ended it: CR LF, LF, CR, or nothing
// for a last line without an end.
struct TextLine {
    std::string text;
    std::string end;
};
// The lines of a text: CR LF, LF or CR alone ends a line, Ctrl-Z ends the text.
std::vector<TextLine> split_lines_keeping_ends(std::string_view bytes);
// The same lines without their ends.
std::vector<std::string> split_text_lines(std::string_view bytes);
// Writes bytes to a new file in the directory of path and renames it over
// path, so that path always holds its old contents or the new ones whole.
// The new file keeps the old one's permission bits. 0 or a DOS error.
[[nodiscard]] std::int16_t replace_file_contents(std::string_view path, std::string_view bytes);
// The directory part of a DOS path, with its "\" or ":" (empty for a bare name).
std::string directory_part(std::string_view path);
// The extension of the installer's temporary files (eight hexadecimal
// digits, a dot and this).
constexpr std::string_view kTemporaryExtension = "IN$";
// Creates a new file of a free temporary name in directory (ending in "\"
// or ":", or empty for the current directory). The file is held (marked as
// in use) while the handle is open: keep it open until the file has its real
// name (replace_file) or is gone (drop_temporary).
[[nodiscard]] std::int16_t create_temporary(const std::string& directory, std::string& name,
                                            platform::DosFile& file);
// Deletes a temporary file and then closes its handle.
void drop_temporary(const std::string& name, platform::DosFile& file);
// Removes the temporary files that killed installers left in a directory:
// those that no living process holds. Links, directories and other names
// are left alone, and so is a network drive.
void remove_abandoned_temporaries(std::string_view directory);
// A plain file (not a directory) exists under the name.
bool file_exists(std::string_view path);

}  // namespace install

// The products the installer knows, and which one a source directory holds.
//
// A source directory names its product in the reference file INSTALL.REF: a
// section line "[name]" whose name is a row's key. Without the file, or when
// it names no known product, the installer copies every plain file of the
// source (generic mode). Detection runs each time the source field of the
// path dialog is left, so the header always shows the current source's product.

#include <algorithm>
#include <array>

#include "installer.h"
#include "kit/window.h"
#include "platform/dos_text.h"
#include "shared/message_boxes.h"
#include "shared/strings.h"

namespace install {

namespace {

// What the launcher needs to run: itself, the editor and its help file, the
// message library, the settings file, the command processor that runs batch
// files and IN and OUT commands, and the outside archivers' programs, which
// the launcher finds in its home directory.
constexpr std::array kTuvikFiles{
    ProductFile{"ERRORS.OPL"}, ProductFile{"TVFPRO.EXE"},  ProductFile{"TVFPRO.HLP"},
    ProductFile{"TUVKPRO"},    ProductFile{"TUVKPRO.INI"}, ProductFile{"tuvkcmd"},
    ProductFile{"ARJ.EXE"},    ProductFile{"LHA.EXE"},     ProductFile{"PKUNZIP.EXE"},
    ProductFile{"PKZIP.EXE"},  ProductFile{"CRUSH.EXE"},   ProductFile{"UNCRUSH.EXE"},
};

constexpr std::array kProducts{
    ProductRow{"Tuvik PRO", "Tuvik Pro", "C:\\TUVKPRO", "TUVKPRO.INI", "SET TUVKPRO=", kTuvikFiles,
               true},
};

// The largest reference file read: a few section lines are all it ever holds.
constexpr std::size_t kLargestReferenceFile = 65536;

}  // namespace

std::span<const ProductRow> ProductTable() {
    return kProducts;
}

void DetectProduct(InstallerState& state) {
    state.ProductIndex = kGenericMode;
    const std::string name =
        shared::AddBackslash(state.SourcePath) + std::string(kReferenceFileName);
    if (!file_exists(name)) return;
    std::string bytes;
    const std::int16_t error = read_whole_file(name, kLargestReferenceFile, bytes);
    // An unreadable or binary file names no product: the user is told, and
    // the installer goes on as for an unknown product.
    if (error != 0) {
        shared::ShowMessageBox(" Error! ", "The file " + name + " could not be read.");
        return;
    }
    if (bytes.find('\0') != std::string::npos) {
        shared::ShowMessageBox(" Error! ", "The file " + name + " is damaged.");
        return;
    }
    for (const std::string& raw : split_text_lines(bytes)) {
        const std::string line = platform::ascii_upper(shared::TrimBlanks(raw));
        if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
        const std::string section = line.substr(1, line.size() - 2);
        for (std::size_t row = 0; row < state.table.size(); ++row) {
            if (section == platform::ascii_upper(state.table[row].key)) {
                state.ProductIndex = static_cast<int>(row);
            }
        }
    }
}

void LoadProductTable(InstallerState& state) {
    const ProductRow* row = state.product();
    if (row == nullptr) {
        state.DefaultDirectory = std::string(kGenericDirectory);
        state.ProductFiles.clear();
        state.HasSetLine = false;
        state.ProductSettingsFile.clear();
        return;
    }
    state.DefaultDirectory = std::string(row->default_directory);
    state.ProductFiles.assign(row->files.begin(), row->files.end());
    state.HasSetLine = row->HasSetLine;
    state.ProductSettingsFile = std::string(row->settings_file);
}

std::string_view GetProductName(const InstallerState& state) {
    const ProductRow* row = state.product();
    return row == nullptr ? std::string_view{} : row->display_name;
}

void ShowProductHeader(InstallerState& state) {
    kit::RawWindow& panel = *state.TitlePanel;
    DrawPanelBox(panel, 1, 10, 41, 11, 0x11, 0x11);
    if (state.product() == nullptr) {
        write_centred(panel, 11, "Installing A New Shareware Program", 0x1E);
        return;
    }
    write_centred(panel, 10, "Installing: " + std::string(GetProductName(state)), 0x1E);
    write_centred(panel, 11, "Total Files: " + std::to_string(state.ProductFiles.size()), 0x1E);
}

}  // namespace install

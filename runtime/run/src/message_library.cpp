// Showing entries of the message library. The library is opened read-only
// and read whole (it is small); every length and offset in it is checked by
// the reader in library_format.cpp before it is used.

#include "message_library.h"

#include "directories.h"
#include "exit_path.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "runtime_records.h"
#include "runtime_ui.h"
#include "shared/screen_draw.h"

namespace runtime {

namespace {

// A library larger than this is not one the generator wrote.
constexpr std::int64_t kLargestLibrary = 4 * 1024 * 1024;

// The directory of the library: the home directory, also for the messages a
// run can show before it has settled it (a missing command processor).
std::string library_directory() {
    const std::string& home = run_state().paths.TUVKPROPath;
    return home.empty() ? home_directory() : home;
}

[[noreturn]] void stop_with_status(int status) {
    show_message_box(" Error! ", "Could not open library.  Status = " + std::to_string(status));
    shared::StopProgram(1);
}

int read_library(const std::string& name, std::string& bytes) {
    platform::DosFile file;
    std::int16_t error = platform::open_file(name, platform::OpenMode::read, file);
    if (error != platform::kDosOk) return 10000 + error;
    const std::int64_t size = file.size();
    if (size < 0 || size > kLargestLibrary) return 10000 + platform::kDosReadFault;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    error = file.read(bytes.data(), bytes.size(), got);
    if (error != platform::kDosOk) return 10000 + error;
    bytes.resize(got);
    return 0;
}

}  // namespace

void ShowLibraryMessage(std::uint8_t number, const std::string& detail) {
    const std::string name = library_directory() + "ERRORS.OPL";
    if (!file_exists(name)) {
        show_text_box(" Error! ",
                      "Tuvik Pro cannot locate the file " + name + "." + "\r\r" +
                          "This file is needed to display information about the error that just "
                          "occurred.  This problem can be caused by not have the file ERRORS.OPL "
                          "in the Tuvik Pro sub-directory, or by losing a network connection.");
        return;
    }
    std::string bytes;
    int status = read_library(name, bytes);
    MessageLibrary library;
    if (status == 0) status = open_message_library(std::move(bytes), library);
    if (status != 0) stop_with_status(status);
    LibraryRecord record;
    if (!load_library_message(library, number, record)) {
        show_message_box(" Error! ", "Could not read entry from library!");
        shared::StopProgram(1);
    }
    if (record.type == kRuntimeErrorMessageType) {
        ShowRuntimeErrorMessage(number, record);
    } else {
        ShowLibraryMessageText(number, record, detail);
    }
}

bool read_library_message_text(std::uint8_t number, std::string& text) {
    std::string bytes;
    MessageLibrary library;
    LibraryRecord record;
    if (read_library(library_directory() + "ERRORS.OPL", bytes) != 0 ||
        open_message_library(std::move(bytes), library) != 0 ||
        !load_library_message(library, number, record) || record.type == kRuntimeErrorMessageType) {
        return false;
    }
    text.clear();
    for (const std::string& line : record.lines) text += line;
    return true;
}

void ShowLibraryMessageText(std::uint8_t, const LibraryRecord& record, const std::string& detail) {
    std::string text;
    for (const std::string& line : record.lines) text += line;
    if (!detail.empty()) text += "\r\r" + detail;
    show_text_box(" Error! ", text);
}

void ShowRuntimeErrorMessage(std::uint8_t, const LibraryRecord& record) {
    // A run-time error on this machine has no code address to report.
    show_text_box(" Error! ",
                  std::string("A run-time error has occurred.  Please write down the ") +
                      "information below and pass it on to whoever looks after this system." +
                      "\r\r" + "Address = 0:0" + "\r" + "Code = " + std::to_string(record.code) +
                      "\r\r" + "Message = " + record.line);
}

}  // namespace runtime

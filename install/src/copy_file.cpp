// Copying one file, and the message for a copy that failed.
//
// A copy never writes into the destination's name directly: it fills a new
// file of a random name in the destination's directory, gives it the
// source's date, time and attributes, and only then renames it over the
// destination. A full disk, a read error or a kill at any moment leaves the
// destination as it was (an installation being replaced keeps its files
// whole) and at worst a stray temporary file beside it, which the next
// installation removes (temporary_files.cpp): the new file stays open, and so
// held, until it has the destination's name.

#include <array>

#include "installer.h"
#include "platform/dos_errors.h"
#include "platform/files.h"
#include "shared/dos_files.h"
#include "shared/message_boxes.h"

namespace install {

namespace {

constexpr std::size_t kCopyBufferSize = 16384;

// The steps after the destination file was created: data, date and time,
// commit. 0 or the copy result of the step that failed.
std::uint16_t fill_copy(platform::DosFile& source, platform::DosFile& target) {
    std::array<char, kCopyBufferSize> buffer;
    for (;;) {
        std::size_t got = 0;
        if (source.read(buffer.data(), buffer.size(), got) != platform::kDosOk) return kReadError;
        if (got == 0) break;
        if (target.write(buffer.data(), got) != platform::kDosOk) return kWriteError;
    }
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    if (source.get_date_time(date, time) != platform::kDosOk) return kSourceDateNotRead;
    if (target.set_date_time(date, time) != platform::kDosOk) return kDestinationDateNotSet;
    // On the disk before it takes the destination's name.
    if (target.commit() != platform::kDosOk) return kWriteError;
    return kCopied;
}

}  // namespace

std::uint16_t CopyOneFile(std::string_view source, std::string_view destination,
                          std::uint8_t& same_file_status) {
    same_file_status = kSameFileNone;
    std::uint8_t source_attr = 0;
    if (platform::get_attributes(source, source_attr) != platform::kDosOk) {
        same_file_status = kSourceAttributesUnread;
        return kSameFile;
    }
    std::uint8_t target_attr = 0;
    const std::int16_t target_error = platform::get_attributes(destination, target_attr);
    if (target_error != platform::kDosOk && target_error != platform::kDosFileNotFound) {
        same_file_status = kDestinationAttributesUnread;
        return kSameFile;
    }
    platform::DosFile in;
    if (platform::open_file(source, platform::OpenMode::read, in) != platform::kDosOk) {
        return kSourceNotOpened;
    }
    if (in.is_same_file_as(destination)) return kSameFile;
    // DOS creates no file over a read-only one or a directory.
    if (target_error == platform::kDosOk &&
        (target_attr & (platform::kAttrReadOnly | platform::kAttrDirectory)) != 0) {
        return kDestinationNotCreated;
    }
    std::string temporary;
    platform::DosFile out;
    if (create_temporary(directory_part(destination), temporary, out) != platform::kDosOk) {
        return kDestinationNotCreated;
    }
    std::uint16_t result = fill_copy(in, out);
    if (result == kCopied && platform::replace_file(temporary, destination) != platform::kDosOk) {
        result = kDestinationNotCreated;
    }
    if (result != kCopied) {
        drop_temporary(temporary, out);
        return result;
    }
    // Closed only under its real name.
    if (out.close() != platform::kDosOk) result = kDestinationNotClosed;
    // The source's execute bits and attributes follow the copy where the
    // drive keeps them. Where it keeps no extended attributes the attribute
    // byte is skipped without an error; a drive that keeps no permission
    // bits refuses the mode change, and the copy, whole and dated, keeps the
    // drive's own. Neither makes the copy fail.
    (void)platform::copy_execute_bits(source, destination);
    (void)platform::set_attributes(destination,
                                   source_attr & (platform::kAttrReadOnly | platform::kAttrHidden |
                                                  platform::kAttrSystem | platform::kAttrArchive));
    return result;
}

void ReportCopyError(std::string_view source, std::string_view destination, std::uint16_t result,
                     std::uint8_t same_file_status) {
    const std::string from(source);
    const std::string to(destination);
    std::string text;
    switch (same_file_status) {
        case kSameFileNone:
            break;
        case kSourceAttributesUnread:
            text = "The file " + from + " does not exist!";
            break;
        case kDestinationAttributesUnread:
            text = "The file " + to + " does not exist!";
            break;
        case kAttributesNotChanged:
            text = "The attributes for the file " + to + " could not be set or retrieved.";
            break;
        default:
            text = "An unknown error has occurred while attempting to verify that the file " +
                   from + " was not the " + "same file as " + to + ".";
            break;
    }
    if (same_file_status == kSameFileNone) {
        switch (result) {
            case kCopied:
                return;
            case kSourceNotOpened:
                text = "Unable to open the file " + from + ".";
                break;
            case kDestinationNotCreated:
                text = "Unable to open the file " + to + ".";
                break;
            case kReadError:
                text = "Error reading from the file " + from + ".";
                break;
            case kWriteError:
                // Almost always a full disk; the file that was there is kept.
                text = "Error writing to the file " + to + ".  The disk may be full.";
                break;
            case kSourceDateNotRead:
                text = "Error getting the date/time stamp from the file " + from + ".";
                break;
            case kDestinationDateNotSet:
                text = "Error setting the date/time stamp for the file " + to + ".";
                break;
            case kDestinationNotClosed:
                text = "Error closing the file " + to + ".";
                break;
            default:
                text = "An unknown error has occurred while copying the file " + from + " to " +
                       to + ".";
                break;
        }
    }
    shared::ShowMessageBox(" Error! ", text);
}

}  // namespace install

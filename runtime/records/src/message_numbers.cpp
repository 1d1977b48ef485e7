/*
 * Translates what went wrong into a message number and writes the text of the messages that are
 * built in. MapExitCodeToMessage handles children that failed to start or ended with a code, and
 * runtime_error_message_number handles runtime errors; both return 0 when no message belongs to
 * the code. is_built_in_message tells whether built_in_message_text can supply the wording, using
 * the values the caller collected in BuiltInContext.
 */
#include "message_numbers.h"

#include <cstdlib>

#include "key_values.h"
#include "shared/strings.h"

namespace runtime {

MessageNumber MapExitCodeToMessage(std::uint8_t operation, std::uint8_t what_failed,
                                   std::int16_t code) {
    // A command line too long for a DOS program, whatever the child: its own
    // message, not a bare code.
    if (what_failed == kStartError && code == kStartCommandTooLong) return 216;
    // IN, OUT and program commands get one number each whatever the code, while the four archivers
    // share a table by code. Each path returns, so a start error never reaches the exit code
    // tables below.
    if (what_failed == kStartError) {
        switch (operation) {
            case kOpInCommand:
                return 211;
            case kOpOutCommand:
                return 212;
            case kOpProgram:
                return 213;
            case kOpArj:
            case kOpLha:
            case kOpPkunzip:
            case kOpPkzip:
                switch (code) {
                    case 2:
                        return 92;
                    case 3:
                        return 93;
                    case 5:
                        return 94;
                    case 6:
                        return 95;
                    case 8:
                        return 96;
                    case 10:
                        return 97;
                    case 11:
                        return 98;
                    case 18:
                        return 99;
                    case -1:
                        return 100;
                    case -2:
                        return 101;
                    case -3:
                        return 102;
                    case -4:
                        return 103;
                    case -5:
                        return 104;
                    default:
                        return 0;
                }
            default:
                return 0;
        }
    }
    switch (operation) {
        case kOpArj:
            // Consecutive codes map to consecutive numbers: 1 gives 60 and 9 gives 68. Code 0 and
            // codes above 9 give 0.
            return code >= 1 && code <= 9 ? static_cast<MessageNumber>(59 + code) : 0;
        case kOpLha:
            // Continues after the ARJ numbers: 1 gives 69 and 3 gives 71.
            return code >= 1 && code <= 3 ? static_cast<MessageNumber>(68 + code) : 0;
        case kOpPkunzip:
            if (code == 1) return 72;
            if (code == 2 || code == 3) return 73;
            if (code >= 4 && code <= 8) return 74;
            // Codes 9, 10 and 11 give 75, 76 and 77.
            if (code >= 9 && code <= 11) return static_cast<MessageNumber>(75 + code - 9);
            if (code == 50) return 78;
            if (code == 51) return 79;
            if (code == 255) return 80;
            return 0;
        case kOpPkzip:
            if (code == 1) return 81;
            if (code == 2 || code == 3) return 82;
            if (code >= 4 && code <= 11) return 83;
            // Code 12 gives 84 and code 18 gives 90, just below the 91 used for 255.
            if (code >= 12 && code <= 18) return static_cast<MessageNumber>(84 + code - 12);
            if (code == 255) return 91;
            return 0;
        case kOpInCommand:
            // Any nonzero code, negative ones included, counts as a failure; the code itself
            // appears only in the message text.
            return code != 0 ? 208 : 0;
        case kOpOutCommand:
            return code != 0 ? 209 : 0;
        case kOpProgram:
            return code != 0 ? 210 : 0;
        default:
            return 0;
    }
}

MessageNumber runtime_error_message_number(int c) {
    struct Range {
        int first, last;
        MessageNumber number;
    };
    // Each row holds the first and last code and the message number of the first. The rows follow
    // on from one another and fill 105 to 207 without a gap: codes 50 to 72 give 141 to 163, and
    // code 80 then gives 164.
    static const Range kRanges[] = {
        {1, 36, 105},    {50, 72, 141},   {80, 80, 164},   {82, 90, 165},
        {94, 94, 174},   {98, 98, 175},   {100, 106, 176}, {150, 163, 183},
        {200, 207, 197}, {390, 390, 205}, {399, 399, 206}, {1008, 1008, 207},
    };
    for (const Range& r : kRanges) {
        if (c >= r.first && c <= r.last)
            return static_cast<MessageNumber>(r.number + (c - r.first));
    }
    return 0;
}

bool is_built_in_message(MessageNumber n) {
    // This set has to match the numbers handled in built_in_message_text, which returns an empty
    // text for any other.
    return n == 23 || n == 34 || n == 37 || n == 54 || (n >= 208 && n <= 213) || n == 216;
}

std::string format_number_picture(std::int32_t value) {
    // Widened before the sign is dropped, because the magnitude of the lowest 32-bit value does
    // not fit in 32 bits.
    std::string digits = std::to_string(std::llabs(static_cast<long long>(value)));
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // Digits are taken from the right, so a comma goes in before every fourth, seventh and
        // tenth one: 1234567 becomes 1,234,567.
        if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    if (value < 0) out.insert(out.begin(), '-');
    // Pads on the left to 11 characters, so 1,234,567 gets two blanks in front. Longer results are
    // not cut: -2147483648 takes 14 characters.
    if (out.size() < 11) out.insert(out.begin(), 11 - out.size(), ' ');
    return out;
}

std::string built_in_message_text(MessageNumber n, std::int16_t code, const BuiltInContext& c) {
    const std::string cr = "\r";
    switch (n) {
        case 23:
            return "An error occurred attempting to open the file " + c.ArchivePath + ".ZIP.";
        case 34:
            return "This program is currently being used by the maximum number of users allowed." +
                   cr + cr + "Up to " + c.ProgramConcurrentAccess +
                   " user(s) may use this program at the same time." + cr + cr +
                   "Please choose another program or try again later.";
        // The padding of the number picture is trimmed off, since the figures stand inside a
        // sentence.
        case 37:
            return "There may not be enough disk space available to successfully decompress this "
                   "program." +
                   cr + cr + "This file will require approximately " +
                   shared::TrimBlanks(format_number_picture(c.DiskSpaceNeeded)) +
                   " bytes of disk space to decompress properly." + cr + cr +
                   "There are currently " +
                   shared::TrimBlanks(format_number_picture(c.DiskSpaceAvailable)) +
                   " bytes available." + cr + cr +
                   "Please move or delete some files and try again.";
        case 54:
            return "The file " + c.InformationFilePath + " could not be found." + cr + cr +
                   "Please check your command line and try again.";
        case 216:
            return "This command line is longer than a DOS program can receive: its arguments "
                   "are " +
                   std::to_string(c.RefusedTailLength) + " characters long, and a DOS program " +
                   "receives at most " + std::to_string(kLongestCommandTail) + "." + cr + cr +
                   "Please shorten the command (its parameters, paths or list of files) and try "
                   "again.";
        default:
            break;
    }
    // Two runs of three numbers share the closings: 208 to 210 report exit codes and 211 to 213
    // start errors. The remainder picks the closing, so 209 and 212 both give 1, the OUT command.
    if (n >= 208 && n <= 213) {
        static const char* const kClosing[] = {
            "attempting to execute an IN command.",
            "attempting to execute an OUT command.",
            "attempting to execute the selected program.",
        };
        const char* opening = n <= 210 ? "An exit code of " : "An error code of ";
        std::string text =
            opening + std::to_string(code) + " was reported while " + kClosing[(n - 208) % 3];
        // The high byte of an exit code says how the child ended: 1 by
        // Ctrl-C, 2 by another signal. The number alone does not tell a user.
        // A child that writes to an output nobody reads any more is ended by
        // SIGPIPE; a shell reports that of its command as 141 (128 + 13).
        const std::string who = n == 210 ? "The program" : "The command";
        // The extra sentence is added for exit codes only; in a start error the same value would
        // not tell how a child ended.
        if (n <= 210 && code == 0x0100) {
            text += cr + cr + who + " was interrupted (Ctrl-C).";
        } else if (n <= 210 && code == 0x0200 && c.OutputReaderGone) {
            text += cr + cr + who + " was ended by a signal, most likely SIGPIPE: its output was " +
                    "closed (whatever read it, such as head, stopped reading).";
        } else if (n <= 210 && code == 0x0200) {
            text += cr + cr + who + " was ended by a signal.";
        } else if (n <= 210 && code == 141 && c.OutputReaderGone) {
            text += cr + cr + who + " ended by SIGPIPE: its output was closed (whatever read " +
                    "it, such as head, stopped reading).";
        }
        return text;
    }
    // Reached for numbers that have no built-in wording, which callers can rule out with
    // is_built_in_message.
    return {};
}

}  // namespace runtime

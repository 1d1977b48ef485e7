#pragma once
// The launcher's message numbers: the mapping of archiver exit codes, DOS
// start errors and run-time error codes onto numbers, and the texts of the
// numbers that are built into the program. Everything else is an entry of the
// message library ERRORS.OPL (message_library.h).
//
// Internal to runtime/.

#include <cstdint>
#include <string>

namespace runtime {

using MessageNumber = std::uint8_t;

// 1 shows nothing (only AbortRun honours it).
constexpr MessageNumber kNoMessage = 1;

// Operation kinds of MapExitCodeToMessage.
enum OperationKind : std::uint8_t {
    kOpArj = 0,
    kOpLha = 1,
    kOpPkunzip = 2,
    kOpPkzip = 3,
    kOpInCommand = 4,
    kOpOutCommand = 5,
    kOpProgram = 6,
};
// What failed: the child could not be started (a DOS error) or it ended with
// a non-zero exit code.
enum FailureKind : std::uint8_t { kStartError = 0, kExitCode = 1 };
// The start error of a command line whose arguments are longer than the
// command tail a DOS program receives (kLongestCommandTail characters).
constexpr std::int16_t kStartCommandTooLong = -6;
constexpr std::size_t kLongestCommandTail = 126;

MessageNumber MapExitCodeToMessage(std::uint8_t operation, std::uint8_t what_failed,
                                   std::int16_t code);
// The number of a run-time error code (0 when it has none).
MessageNumber runtime_error_message_number(int runtime_error_code);

// True for the numbers whose texts are built in: 23, 34, 37, 54, 208-213, 216.
bool is_built_in_message(MessageNumber number);
// True for the library entries that are run-time error records (105-207).
inline bool is_runtime_error_message(MessageNumber number) {
    return number >= 105 && number <= 207;
}

// The values the built-in texts show.
struct BuiltInContext {
    std::string ArchivePath;
    std::string InformationFilePath;
    std::string ProgramConcurrentAccess;
    std::int32_t DiskSpaceNeeded = 0;
    std::int32_t DiskSpaceAvailable = 0;
    std::int32_t RefusedTailLength = 0;
    bool OutputReaderGone = false;  // the run's output is a pipe nobody reads
};
// The built-in text of a number (CR ends a line); empty for other numbers.
std::string built_in_message_text(MessageNumber number, std::int16_t code,
                                  const BuiltInContext& context);

// The window kit's number picture "###,###,###": thousands commas, blanks in
// front, 11 columns.
std::string format_number_picture(std::int32_t value);

}  // namespace runtime

// Message numbers, built-in texts, and the message library: the generated
// ERRORS.OPL holds every message the launcher can show, and the reader
// refuses damaged libraries with a status or a failed load, never a crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors_library/library_writer.h"
#include "library_format.h"
#include "message_numbers.h"
#include "test_helpers.h"

namespace runtime {
namespace {

// Each operation has its own table of numbers, so the cases probe the ends of the ranges and the
// codes just past them. ARJ exit codes 1 to 9 run from 60 to 68, and 10 gives 0, the result for a
// code without a number. IN, OUT and program exit codes share one number per operation, because
// the message text itself carries the code.
TEST(MessageNumbers, ExitCodesAndStartErrorsMapByOperation) {
    struct Case {
        std::uint8_t operation, what;
        // Signed and wider than a byte: a start error may be negative (-5 for LHA gives 104), and
        // an exit code may carry a high byte (256).
        std::int16_t code;
        MessageNumber number;
    } cases[] = {
        {kOpArj, kExitCode, 1, 60},          {kOpArj, kExitCode, 9, 68},
        {kOpArj, kExitCode, 10, 0},          {kOpLha, kExitCode, 3, 71},
        {kOpLha, kExitCode, 4, 0},           {kOpPkunzip, kExitCode, 3, 73},
        {kOpPkunzip, kExitCode, 8, 74},      {kOpPkunzip, kExitCode, 11, 77},
        {kOpPkunzip, kExitCode, 51, 79},     {kOpPkunzip, kExitCode, 255, 80},
        {kOpPkzip, kExitCode, 11, 83},       {kOpPkzip, kExitCode, 18, 90},
        {kOpPkzip, kExitCode, 19, 0},        {kOpPkzip, kExitCode, 255, 91},
        {kOpInCommand, kExitCode, 7, 208},   {kOpOutCommand, kExitCode, 256, 209},
        {kOpProgram, kExitCode, 3, 210},     {kOpPkunzip, kStartError, 8, 96},
        {kOpArj, kStartError, 18, 99},       {kOpPkzip, kStartError, 4, 0},
        {kOpLha, kStartError, -5, 104},      {kOpOutCommand, kStartError, 8, 212},
        {kOpInCommand, kStartError, 2, 211}, {kOpProgram, kStartError, 2, 213},
    };
    for (const Case& c : cases) {
        // Operation and kind are bytes, which a stream would print as characters; the casts in the
        // failure text make them readable numbers.
        EXPECT_EQ(MapExitCodeToMessage(c.operation, c.what, c.code), c.number)
            << int(c.operation) << "/" << int(c.what) << "/" << c.code;
    }
}

// The message numbers are dense although the run-time error codes have holes. Codes 1 to 36 give
// 105 to 140 (code plus 104), 37 lies in a hole and gives 0, and code 50 resumes at 141. The pairs
// sit mostly at the edges of such ranges, where a wrong offset or bound shows first.
TEST(MessageNumbers, RuntimeErrorsMapOntoConsecutiveNumbers) {
    const std::pair<int, MessageNumber> cases[] = {
        {1, 105},   {36, 140},  {37, 0},    {50, 141},   {72, 163},  {80, 164},
        {81, 0},    {82, 165},  {90, 173},  {94, 174},   {98, 175},  {100, 176},
        {106, 182}, {150, 183}, {163, 196}, {200, 197},  {202, 199}, {203, 200},
        {207, 204}, {390, 205}, {399, 206}, {1008, 207}, {0, 0},
    };
    for (const auto& [code, number] : cases) {
        EXPECT_EQ(runtime_error_message_number(code), number) << code;
    }
}

TEST(MessageNumbers, BuiltInTextsCarryTheirValues) {
    BuiltInContext c;
    // The path has no extension; message 23 below is expected to add .ZIP.
    c.ArchivePath = "C:\\GAMES\\DEMO";
    c.InformationFilePath = "C:\\TUVKPRO\\DEMO.TVD";
    // Held as text, so the leading zero survives into message 34 as "03".
    c.ProgramConcurrentAccess = "03";
    c.DiskSpaceNeeded = 1234567;
    c.DiskSpaceAvailable = 999;
    EXPECT_EQ(built_in_message_text(212, 8, c),
              "An error code of 8 was reported while attempting to execute an OUT command.");
    EXPECT_EQ(built_in_message_text(210, 3, c),
              "An exit code of 3 was reported while attempting to execute the selected program.");
    // A negative code keeps its sign and gets no added sentence about how the child ended,
    // although its high byte is not zero.
    EXPECT_EQ(built_in_message_text(208, -1, c),
              "An exit code of -1 was reported while attempting to execute an IN command.");
    // The high byte of the exit code says how the child ended.
    EXPECT_EQ(built_in_message_text(210, 256, c),
              "An exit code of 256 was reported while attempting to execute the selected "
              "program.\r\rThe program was interrupted (Ctrl-C).");
    // Same code as above, but the added sentence speaks of the command instead of the program.
    EXPECT_EQ(built_in_message_text(208, 256, c),
              "An exit code of 256 was reported while attempting to execute an IN command."
              "\r\rThe command was interrupted (Ctrl-C).");
    EXPECT_EQ(built_in_message_text(209, 512, c),
              "An exit code of 512 was reported while attempting to execute an OUT command."
              "\r\rThe command was ended by a signal.");
    // An output whose reader went away ends a child that writes by SIGPIPE,
    // which a shell reports as 141; said only when the output is gone.
    const std::string pipe_141 =
        "An exit code of 141 was reported while attempting to execute the selected program.";
    // 141 is 128 plus 13, the number of SIGPIPE. A program may also return 141 by itself, so the
    // code alone adds nothing.
    EXPECT_EQ(built_in_message_text(210, 141, c), pipe_141);
    c.OutputReaderGone = true;
    EXPECT_EQ(built_in_message_text(210, 141, c),
              pipe_141 +
                  "\r\rThe program ended by SIGPIPE: its output was closed (whatever "
                  "read it, such as head, stopped reading).");
    // With a high byte of 2 the code says that some signal ended the child but not which one,
    // hence the weaker "most likely".
    EXPECT_EQ(built_in_message_text(208, 512, c),
              "An exit code of 512 was reported while attempting to execute an IN command."
              "\r\rThe command was ended by a signal, most likely SIGPIPE: its output was closed "
              "(whatever read it, such as head, stopped reading).");
    // An ordinary exit code is not blamed on the closed output, even while the flag is set.
    EXPECT_EQ(built_in_message_text(210, 3, c),
              "An exit code of 3 was reported while attempting to execute the selected program.");
    // The context is shared by the whole test, so the flag is reset before the cases that do not
    // concern it.
    c.OutputReaderGone = false;
    // A start error is a DOS error code, whatever its value.
    EXPECT_EQ(built_in_message_text(213, 256, c),
              "An error code of 256 was reported while attempting to execute the selected "
              "program.");
    EXPECT_EQ(built_in_message_text(23, 0, c),
              "An error occurred attempting to open the file C:\\GAMES\\DEMO.ZIP.");
    EXPECT_NE(built_in_message_text(34, 0, c).find("Up to 03 user(s)"), std::string::npos);
    // The number appears here without padding, while format_number_picture below returns it with
    // two leading blanks.
    EXPECT_NE(built_in_message_text(37, 0, c).find("approximately 1,234,567 bytes"),
              std::string::npos);
    EXPECT_EQ(built_in_message_text(54, 0, c),
              "The file C:\\TUVKPRO\\DEMO.TVD could not be found.\r\rPlease check your command "
              "line and try again.");
    EXPECT_EQ(format_number_picture(1234567), "  1,234,567");
    // A number without a built-in text gives an empty string, not an error.
    EXPECT_TRUE(built_in_message_text(35, 0, c).empty());
}

// Reads the library from the build directory, so ERRORS.OPL has to be generated before these tests
// run.
std::string generated_library() {
    return test_support::read_file(TUVK_BINARY_DIR "/data/ERRORS.OPL");
}

TEST(MessageLibrary, GeneratedLibraryHoldsEveryMessageAndEachFitsItsBox) {
    MessageLibrary library;
    ASSERT_EQ(open_message_library(generated_library(), library), 0);
    for (int number : errors_library::required_message_numbers()) {
        LibraryRecord record;
        ASSERT_TRUE(load_library_message(library, static_cast<std::uint8_t>(number), record))
            << number;
        // The two kinds of record fill different fields: a run-time error has a code and a single
        // line, other messages have a set of lines.
        if (is_runtime_error_message(static_cast<MessageNumber>(number))) {
            EXPECT_EQ(record.type, kRuntimeErrorMessageType);
            EXPECT_FALSE(record.line.empty());
            // Closes the circle between library and mapping: the record loaded as 105 must hold
            // code 1, which maps back to 105.
            EXPECT_EQ(runtime_error_message_number(record.code), number);
        } else {
            std::string text;
            for (const std::string& line : record.lines) text += line;
            // The stored lines are joined and wrapped again as the box would do it; the result may
            // take up to ten lines.
            EXPECT_LE(errors_library::box_lines(text).size(), 10u) << number;
            EXPECT_FALSE(text.empty()) << number;
        }
    }
    // Nothing the launcher builds in or never shows.
    LibraryRecord record;
    EXPECT_FALSE(load_library_message(library, 34, record));
    EXPECT_FALSE(load_library_message(library, 1, record));
}

// Sets just the name and the first line. Type and flags keep their defaults, which make a live
// entry of the ordinary message type; the lookup test relies on both.
errors_library::LibraryEntry message_entry(const std::string& name, const std::string& text) {
    errors_library::LibraryEntry e;
    e.name = name;
    e.lines[0] = text;
    return e;
}

TEST(MessageLibrary, LookupTakesTheFirstLiveEntryOfTheRightType) {
    std::vector<errors_library::LibraryEntry> entries{
        message_entry("ERRMSG36", "deleted"), message_entry("ERRMSG37", "first"),
        message_entry("ERRMSG37", "second"),  message_entry("errmsg0", "lower case"),
        message_entry("ERRMSG0", "zero"),     message_entry("ERRMSG105", "wrong type")};
    // Marks ERRMSG36 as deleted; its name stays in the directory, so the lookup has to check the
    // flags too.
    entries[0].flags = 2;
    MessageLibrary library;
    ASSERT_EQ(open_message_library(errors_library::build_library_image(entries), library), 0);
    LibraryRecord record;
    ASSERT_TRUE(load_library_message(library, 37, record));
    EXPECT_EQ(record.lines[0], "first");
    ASSERT_TRUE(load_library_message(library, 0, record));
    EXPECT_EQ(record.lines[0], "zero");  // names compare exactly: "errmsg0" is another name
    EXPECT_FALSE(load_library_message(library, 36, record));   // deleted
    // 105 lies in the run-time error range, so a matching name is not enough: the entry must also
    // have the run-time error type.
    EXPECT_FALSE(load_library_message(library, 105, record));  // a message, not a run-time error
}

TEST(MessageLibrary, DamagedLibrariesGiveAStatusOrAFailedLoad) {
    // One entry keeps the offsets patched below fixed: a 13-byte header, a 37-byte directory
    // entry, then the object at byte 50.
    const std::string good =
        errors_library::build_library_image({message_entry("ERRMSG2", std::string(200, 'x'))});
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", "", kLibraryStatusTruncated});
    // One byte short of the full header.
    cases.push_back({"header cut", good.substr(0, 12), kLibraryStatusTruncated});
    // Ends inside the first directory entry, which covers bytes 13 to 49.
    cases.push_back({"directory cut", good.substr(0, 30), kLibraryStatusTruncated});
    std::string wrong_id = good;
    wrong_id[1] = 'X';
    cases.push_back({"wrong id", wrong_id, kLibraryStatusWrongId});
    std::string long_id = good;
    // Byte 0 is the length of the id, whose characters start at byte 1.
    long_id[0] = 9;
    cases.push_back({"id too long", long_id, kLibraryStatusWrongId});
    std::string bad_mark = good;
    bad_mark[13 + 4] = 'X';
    // The mark belongs to the directory entry, yet damage to it is reported with the same status
    // as a wrong library id.
    cases.push_back({"bad mark", bad_mark, kLibraryStatusWrongId});
    std::string many = good;
    // Both bytes of the entry count become 0xFF, claiming 65535 entries where the image has one.
    many[9] = static_cast<char>(0xFF);
    many[10] = static_cast<char>(0xFF);
    cases.push_back({"entry count past the end", many, kLibraryStatusTruncated});
    for (Case& c : cases) {
        MessageLibrary library;
        EXPECT_EQ(open_message_library(c.bytes, library), c.status) << c.what;
    }

    // A directory that is sound but points at objects that are not.
    struct LoadCase {
        const char* what;
        std::string bytes;
    };
    std::vector<LoadCase> loads;
    // The cut falls within the object and leaves the directory whole, so opening still succeeds.
    loads.push_back({"object cut short", good.substr(0, good.size() - 100)});
    std::string far_offset = good;
    // Changes the highest byte of the four-byte object offset. 0x7F leaves the value positive even
    // when read as signed, so it is the bound at the end of the data that must catch it.
    far_offset[13 + 19 + 3] = 0x7F;
    loads.push_back({"offset past the end", far_offset});
    std::string bad_type = good;
    bad_type[13 + 37] = 0x01;
    loads.push_back({"unknown stream type", bad_type});
    std::string long_text = good;
    long_text[13 + 37 + 4] = static_cast<char>(0xFF);  // first line claims 255 characters
    loads.push_back({"text length past the end", long_text});
    for (LoadCase& c : loads) {
        MessageLibrary library;
        // Opening checks the directory and not the objects, so status 0 is required here; the
        // damage has to surface in the load.
        ASSERT_EQ(open_message_library(c.bytes, library), 0) << c.what;
        LibraryRecord record;
        EXPECT_FALSE(load_library_message(library, 2, record)) << c.what;
    }
}

// A line of 200 characters loads without failing and comes back with 80, unlike a length that runs
// past the data, which fails the load.
TEST(MessageLibrary, LinesLongerThanEightyAreCut) {
    MessageLibrary library;
    ASSERT_EQ(open_message_library(errors_library::build_library_image(
                                       {message_entry("ERRMSG2", std::string(200, 'x'))}),
                                   library),
              0);
    LibraryRecord record;
    ASSERT_TRUE(load_library_message(library, 2, record));
    EXPECT_EQ(record.lines[0].size(), 80u);
}

}  // namespace
}  // namespace runtime

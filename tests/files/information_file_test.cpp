/*
 * Tests the writing and reading of Tuvik information files through real files on a drive C: that
 * each test maps to its own temporary directory. A record goes to disk with WriteInformationFile
 * and comes back with ReadInformationFile, while the host side of the same file is checked or
 * prepared with get and put. Expected records are built up from the reset defaults plus what a
 * read derives, so a test states just the fields its input changes. The recorded message boxes
 * show whether a read complained. Later tests cover saving a file that was read first, where its
 * own lines, order and unknown keys are kept, and writes that are refused or break off halfway.
 */
#include "files/information_file.h"

#include <functional>

#include "drive_fixture.h"
#include "files/messages.h"

using files::InformationRecord;
using namespace std::string_literals;

namespace {

// Adds record builders to the fixture. They stack: reset gives the defaults, expected_base adds
// the two file names, and silent_base adds what a file without the matching keys is read as. Pick
// the highest one that fits the file under test, or unrelated fields will make the comparison
// fail.
class InformationFileTest : public BoxRecordingFixture {
  protected:
    // The level defaults to BEGINNER, and read uses that same default, so expected records built
    // from this helper start from the same values as the record being read.
    static InformationRecord reset(files::UserInterface level = files::UserInterface::BEGINNER) {
        InformationRecord r;
        files::SetInformationDefaults(r, level);
        return r;
    }
    // The name has to be in OpenFileName before the call, because ReadInformationFile takes its
    // input from there. The rest of the record is fresh, so nothing from an earlier read in the
    // same test can leak in through it.
    InformationRecord read(const std::string& dos_name) {
        InformationRecord r = reset();
        r.OpenFileName = dos_name;
        files::ReadInformationFile(r);
        return r;
    }
    // The lines are put under the host path and read under the DOS path. Both mean the same file,
    // since C: is mapped to the fixture's root; the two names must therefore be changed together.
    InformationRecord read_lines(const std::vector<std::string>& lines) {
        put("TUVKPRO/GAME.TVD", dos_text(lines));
        return read(m_file);
    }
    // What a read of a file with no path keys leaves: the reset record with
    // the file's name.
    InformationRecord expected_base() const {
        // A successful read copies the opened name into InformationFilePath, so that a later write
        // goes back to the same file. After a failed read that field stays empty, which is why the
        // missing file test starts from reset instead.
        InformationRecord r = reset();
        r.OpenFileName = m_file;
        r.InformationFilePath = m_file;
        return r;
    }
    // A file silent about them reads as the launcher uses them: no
    // compression type packs nothing, the program is swapped, trip points 0.
    InformationRecord silent_base() const {
        // These fields need overriding because the reset values differ: INTZIP for a beginner,
        // DEFAULT for the swap, and trip points of 550000, 400000 and 400000. INFileSwap and
        // OUTFileSwap are left out on purpose: a file without them still reads as DEFAULT.
        InformationRecord r = expected_base();
        r.CompressionType = files::CompressionType::NONE;
        r.ProgramSwap = files::SwapPolicy::YES;
        r.ProgramTripPoint = r.INFileTripPoint = r.OUTFileTripPoint = 0;
        return r;
    }

    // The DOS name of the host file TUVKPRO/GAME.TVD, which the tests look at directly with get.
    const std::string m_file = "C:\\TUVKPRO\\GAME.TVD";
};

// A record with nearly every field moved off its default, so that a key lost in writing or reading
// shows up as a difference. Values that a read derives or normalises are given in their final
// form: paths and file patterns in upper case, the archive without its extension. OpenFileName
// stays empty, and a round trip has to fill it in on the expected side.
InformationRecord full_record() {
    InformationRecord r;
    files::SetInformationDefaults(r, files::UserInterface::ADVANCED);
    r.InformationFilePath = "C:\\TUVKPRO\\GAME.TVD";
    r.ExecutablePath = "C:\\GAMES\\DOOM\\DOOM.EXE";
    r.Parameters = "-warp 1 /Nosound";
    // The largest value that comes back unchanged, as reading keeps the low byte: 300 would return
    // as 44.
    r.ProgramConcurrentAccess = 255;
    r.ProgramSwap = files::SwapPolicy::NO;
    r.ProgramTripPoint = 123456;
    r.ProgramParentPath = "C:\\GAMES";
    // There is no line for this flag in the file. A read works it out by comparing the program's
    // directory, here C:\GAMES\DOOM, with the parent path C:\GAMES, so it must agree with the two
    // paths above.
    r.ParentDirectoryDiffers = true;
    r.CompressedFilePath = "D:\\ARCHIVES\\DOOM";
    r.CompressionType = files::CompressionType::ARJ;
    // The last code that has a text of its own, "m2 -jm1"; 15 is already written as the fallback
    // "en".
    r.CompressionOptions = 14;
    r.Disable32BitInstructions = true;
    r.DisableEMS = true;
    r.DisableNetworkDetection = true;
    r.IntZipCompressionMode = files::IntZipCompressionMode::SHRINK;
    r.IntZipDeflateLevel = 9;
    r.IntZipMatchLength = 288;
    r.IntZipRepetitions = 960;
    r.TestArchiveIntegrity = true;
    r.TestTemporaryArchive = true;
    r.CompressDecompressOnly = true;
    r.UseAlternateEXELaunchDirectory = true;
    // This path survives a round trip because the flag before it is on. With the flag off it is
    // not written, and a read replaces it with the program's directory.
    r.AlternateEXELaunchPath = "E:\\RUN";
    r.UseCommandProcessorForProgram = false;
    r.SelectiveExtraction = true;
    r.ExtractFile.add("*.EXE");
    r.ExtractFile.add("DATA\\*.WAD");
    r.SelectiveExclusion = true;
    r.ExcludeFile.add("*.SAV");
    r.FloppyFormat = files::FloppyFormat::LDFULL;
    r.FloppyDosVerify = false;
    r.UpdateOption = true;
    r.QueryOption = true;
    r.UseINCommands = true;
    r.INCommand.add("copy a.cfg b.cfg");
    r.INCommand.add("echo In");
    r.INFileSwap = files::SwapPolicy::AUTO;
    r.INFileTripPoint = 1;
    r.UseOUTCommands = true;
    r.OUTCommand.add("echo Out");
    r.OUTFileSwap = files::SwapPolicy::YES;
    r.OUTFileTripPoint = 2;
    r.UseTSRPreCommands = true;
    r.TSRPreProgramCommand.add("mouse");
    r.UseTSRPostCommands = true;
    r.TSRPostProgramCommand.add("mouse off");
    return r;
}

// Compares the whole file, so the order of the keys, the CR LF after the last line and the absence
// of further lines are all fixed here. Lists give one line per entry under a repeated key, and the
// three Disable flags set in the record collapse into the single value "3+~". A new key in the
// writer has to be added here and in the default record test.
TEST_F(InformationFileTest, WriterProducesTheLinesInOrder) {
    InformationRecord r = full_record();
    r.ExecutablePath = "C:\\GAMES\\DOOM\\DOOM.EXE";
    r.CompressedFilePath = "D:\\ARCHIVES\\DOOM.ZIP";  // written without its extension
    EXPECT_EQ(files::WriteInformationFile(r), 0);
    EXPECT_EQ(get("TUVKPRO/GAME.TVD"),
              dos_text({"Tuvik Professional For DOS - Tuvik Information File",
                        "TVFVersion=2.11",
                        "ProgramDrive=C:",
                        "ProgramDirectory=\\GAMES\\DOOM",
                        "ProgramName=DOOM.EXE",
                        "Parameters=-warp 1 /Nosound",
                        "ProgramConcurrentAccess=255",
                        "ProgramSwap=NO",
                        "ProgramTripPoint=123456",
                        "ProgramParentDrive=C:",
                        "ProgramParentDirectory=\\GAMES",
                        "UseCommandProcessorForProgram=NO",
                        "UseAlternateEXELaunchDirectory=YES",
                        "AlternateEXELaunchDrive=E:",
                        "AlternateEXELaunchDirectory=\\RUN",
                        "CompressedFileDrive=D:",
                        "CompressedFileDirectory=\\ARCHIVES",
                        "CompressedFileName=DOOM",
                        "CompressionType=ARJ",
                        "CompressionOptions=m2 -jm1",
                        "ZIPCompressionOptions=3+~",
                        "IntZipCompressionMode=SHRINK",
                        "IntZipDeflateLevel=9",
                        "IntZipMatchLength=288",
                        "IntZipRepetitions=960",
                        "TestArchiveIntegrity=YES",
                        "TestTemporaryArchive=YES",
                        "CompressDecompressOnly=YES",
                        "SelectiveExtraction=YES",
                        "ExtractFile=*.EXE",
                        "ExtractFile=DATA\\*.WAD",
                        "SelectiveExclusion=YES",
                        "ExcludeFile=*.SAV",
                        "FloppyFormat=LDFULL",
                        "FloppyDosVerify=NO",
                        "UpdateOption=YES",
                        "QueryOption=YES",
                        "INFileSwap=AUTO",
                        "INFileTripPoint=1",
                        "UseINCommands=YES",
                        "INCommand=copy a.cfg b.cfg",
                        "INCommand=echo In",
                        "OUTFileSwap=YES",
                        "OUTFileTripPoint=2",
                        "UseOUTCommands=YES",
                        "OUTCommand=echo Out",
                        "UseTSRPreCommands=YES",
                        "TSRPreProgramCommand=mouse",
                        "UseTSRPostCommands=YES",
                        "TSRPostProgramCommand=mouse off"}));
}

// Besides the empty lists, the two AlternateEXELaunch path lines are missing, because they depend
// on their flag being YES. Empty paths and parameters, on the other hand, still get their keys
// with nothing after the equals sign.
TEST_F(InformationFileTest, DefaultRecordWritesEmptyListsAsNoLines) {
    InformationRecord r = reset(files::UserInterface::INTERMEDIATE);
    r.InformationFilePath = m_file;
    EXPECT_EQ(files::WriteInformationFile(r), 0);
    EXPECT_EQ(get("TUVKPRO/GAME.TVD"),
              dos_text({"Tuvik Professional For DOS - Tuvik Information File",
                        "TVFVersion=2.11",
                        "ProgramDrive=",
                        "ProgramDirectory=",
                        "ProgramName=",
                        "Parameters=",
                        "ProgramConcurrentAccess=1",
                        "ProgramSwap=DEFAULT",
                        "ProgramTripPoint=550000",
                        "ProgramParentDrive=",
                        "ProgramParentDirectory=",
                        "UseCommandProcessorForProgram=YES",
                        "UseAlternateEXELaunchDirectory=NO",
                        "CompressedFileDrive=",
                        "CompressedFileDirectory=",
                        "CompressedFileName=",
                        "CompressionType=ZIP",
                        "CompressionOptions=en",
                        "ZIPCompressionOptions=",
                        "IntZipCompressionMode=BEST",
                        "IntZipDeflateLevel=5",
                        "IntZipMatchLength=4",
                        "IntZipRepetitions=4",
                        "TestArchiveIntegrity=NO",
                        "TestTemporaryArchive=NO",
                        "CompressDecompressOnly=NO",
                        "SelectiveExtraction=NO",
                        "SelectiveExclusion=NO",
                        "FloppyFormat=ERASE",
                        "FloppyDosVerify=YES",
                        "UpdateOption=NO",
                        "QueryOption=NO",
                        "INFileSwap=DEFAULT",
                        "INFileTripPoint=400000",
                        "UseINCommands=NO",
                        "OUTFileSwap=DEFAULT",
                        "OUTFileTripPoint=400000",
                        "UseOUTCommands=NO",
                        "UseTSRPreCommands=NO",
                        "UseTSRPostCommands=NO"}));
    // An empty record reads back as itself, with empty paths.
    InformationRecord back = read(m_file);
    // The record was made for the INTERMEDIATE level but the expectation starts from BEGINNER. The
    // compression type is where the two differ, so setting it to ZIP is enough. expected_base fits
    // here rather than silent_base, because the file spells out the swap policy and the trip
    // points.
    InformationRecord expected = expected_base();
    expected.CompressionType = files::CompressionType::ZIP;
    EXPECT_EQ(back, expected);
}

TEST_F(InformationFileTest, DefaultsFollowTheUserInterfaceLevel) {
    EXPECT_EQ(reset(files::UserInterface::BEGINNER).CompressionType,
              files::CompressionType::INTZIP);
    EXPECT_EQ(reset(files::UserInterface::ADVANCED).CompressionType, files::CompressionType::ZIP);
    // Starting from a filled record proves that SetInformationDefaults clears old contents,
    // including lists and the open file name, and does not merely set the fields that have a
    // default.
    InformationRecord r = full_record();
    r.OpenFileName = "X";
    files::SetInformationDefaults(r, files::UserInterface::BEGINNER);
    EXPECT_EQ(r, reset());
    EXPECT_EQ(r.OpenFileName, "");
    EXPECT_EQ(r.INCommand.count(), 0);
}

// Each record is written to the same path and read back before the next one. None of them came
// from a read, so they carry no lines to preserve and the previous file's contents must not show
// through.
TEST_F(InformationFileTest, WriteThenReadGivesTheSameRecord) {
    std::vector<InformationRecord> records;
    records.push_back(full_record());

    InformationRecord r = full_record();  // long lists, roots, every word once more
    // Added to the entries from full_record this makes 77 commands, and the next loop makes 42
    // file patterns, so a small fixed limit on list length would be noticed.
    for (int i = 0; i < 75; ++i) r.INCommand.add("CMD " + std::to_string(i));
    for (int i = 0; i < 40; ++i) r.ExtractFile.add("FILE" + std::to_string(i) + ".DAT");
    r.ExecutablePath = "C:\\GAME.EXE";
    r.ProgramParentPath = "C:\\";
    // Must be false to match the paths: C:\GAME.EXE lies in the root, and the parent path is that
    // same root.
    r.ParentDirectoryDiffers = false;
    r.AlternateEXELaunchPath = "D:\\";
    r.CompressedFilePath = "A:\\GAME";
    r.UseCommandProcessorForProgram = true;
    // Code 0 is written as an empty value and must come back as 0. That differs from a file
    // without the key, which leaves the default code in place.
    r.CompressionOptions = 0;
    // The exact opposite of the flags in full_record, so that the two records together take each
    // of the six option characters through a round trip.
    r.SlowMemCopy = r.DisableDPMI = r.DisableXMSUMB = true;
    r.Disable32BitInstructions = r.DisableEMS = r.DisableNetworkDetection = false;
    r.IntZipDeflateLevel = 1;
    // The highest length the reader accepts in positive form; 32768 would put the default of 4
    // back.
    r.IntZipMatchLength = 32767;
    records.push_back(r);

    // Fifteen rounds cover the option codes 0 to 14 once each, while the remainders run through
    // the five compression types, modes and floppy formats three times.
    for (std::uint8_t code = 0; code < 15; ++code) {
        InformationRecord v = full_record();
        v.CompressionOptions = code;
        v.CompressionType = static_cast<files::CompressionType>(code % 5);
        v.IntZipCompressionMode = static_cast<files::IntZipCompressionMode>(code % 5);
        v.FloppyFormat = static_cast<files::FloppyFormat>(code % 5);
        v.ProgramSwap = static_cast<files::SwapPolicy>(code % 4);
        // The offsets keep the three swap policies different within a record. Code 3, for example,
        // gives 3, 0 and 1, so a reader that mixed up the keys would fail.
        v.INFileSwap = static_cast<files::SwapPolicy>((code + 1) % 4);
        v.OUTFileSwap = static_cast<files::SwapPolicy>((code + 2) % 4);
        v.UseAlternateEXELaunchDirectory = false;
        v.AlternateEXELaunchPath = "C:\\GAMES\\DOOM";  // derived from the executable
        v.ProgramConcurrentAccess = code;
        records.push_back(v);
    }
    for (const InformationRecord& written : records) {
        EXPECT_EQ(files::WriteInformationFile(written), 0);
        InformationRecord back = read(written.InformationFilePath);
        InformationRecord expected = written;
        // The one field that a round trip changes: it names the file that was opened, and the
        // written record had it empty.
        expected.OpenFileName = written.InformationFilePath;
        EXPECT_EQ(back, expected) << get("TUVKPRO/GAME.TVD");
    }
    EXPECT_TRUE(m_boxes.empty());
}

// Each cast yields a value that has no word. The writer must still produce a line that can be
// read, so it falls back to a fixed word instead of an empty or garbled value. 4 and 5 are the
// first values past the end of their sets, as is 15 for the options; 200 lies far outside.
TEST_F(InformationFileTest, CodesOutsideTheirSetsAreWrittenAsTheFallbackWords) {
    InformationRecord r = full_record();
    r.ProgramSwap = static_cast<files::SwapPolicy>(4);
    r.CompressionType = static_cast<files::CompressionType>(5);
    r.CompressionOptions = 15;
    r.IntZipCompressionMode = static_cast<files::IntZipCompressionMode>(200);
    r.FloppyFormat = static_cast<files::FloppyFormat>(5);
    EXPECT_EQ(files::WriteInformationFile(r), 0);
    const std::string text = get("TUVKPRO/GAME.TVD");
    for (const char* line : {"ProgramSwap=DEFAULT", "CompressionType=ZIP", "CompressionOptions=en",
                             "IntZipCompressionMode=BEST", "FloppyFormat=ERASE"}) {
        // The line ends on both sides force a match of the whole line, so that
        // "CompressionOptions=en" cannot be found inside a longer key such as
        // ZIPCompressionOptions. This works because none of the lines sought is the first in the
        // file.
        EXPECT_NE(text.find("\r\n"s + line + "\r\n"), std::string::npos) << line;
    }
}

// A root directory keeps its backslash, both as the written "\" and in the joined "C:\", while
// deeper directories are written and joined without one at the end. Since reset leaves the launch
// flag off, the launch path read back is derived from the program's directory.
TEST_F(InformationFileTest, PathsAreSplitAndJoined) {
    const struct {
        std::string executable, parent;
        std::vector<std::string> lines;  // the program and parent lines written
        bool differs;
        std::string launch;  // derived launch path when the flag is off
    } cases[] = {
        {"C:\\GAME.EXE",
         "C:\\",
         {"ProgramDrive=C:", "ProgramDirectory=\\", "ProgramName=GAME.EXE",
          "ProgramParentDrive=C:", "ProgramParentDirectory=\\"},
         false,
         "C:\\"},
        {"C:\\GAMES\\DOOM\\DOOM.EXE",
         "C:\\GAMES",
         {"ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DOOM", "ProgramName=DOOM.EXE",
          "ProgramParentDrive=C:", "ProgramParentDirectory=\\GAMES"},
         true,
         "C:\\GAMES\\DOOM"},
        {"C:\\GAMES\\DOOM\\DOOM.EXE",
         "C:\\GAMES\\DOOM",
         {"ProgramDirectory=\\GAMES\\DOOM", "ProgramParentDirectory=\\GAMES\\DOOM"},
         false,
         "C:\\GAMES\\DOOM"},
        // Long names are kept whole: they name files on this system.
        {"C:\\A VERY LONG DIRECTORY NAME\\ANOTHER LONG DIRECTORY NAME\\AND A THIRD ONE\\"
         "launcher-script.sh",
         "C:\\A VERY LONG DIRECTORY NAME",
         {"ProgramDirectory=\\A VERY LONG DIRECTORY NAME\\ANOTHER LONG DIRECTORY NAME\\AND A "
          "THIRD ONE",
          "ProgramName=launcher-script.sh"},
         true,
         "C:\\A VERY LONG DIRECTORY NAME\\ANOTHER LONG DIRECTORY NAME\\AND A THIRD ONE"},
    };
    for (const auto& c : cases) {
        InformationRecord r = reset();
        r.InformationFilePath = m_file;
        r.ExecutablePath = c.executable;
        r.ProgramParentPath = c.parent;
        EXPECT_EQ(files::WriteInformationFile(r), 0);
        const std::string text = get("TUVKPRO/GAME.TVD");
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
        }
        InformationRecord back = read(m_file);
        // Reading puts the program path in upper case, although the file keeps it as written:
        // launcher-script.sh comes back as LAUNCHER-SCRIPT.SH. The cast to unsigned char is needed
        // because toupper is undefined for negative values other than EOF.
        std::string upper = c.executable;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(back.ExecutablePath, upper);
        EXPECT_EQ(back.ProgramParentPath, c.parent);
        EXPECT_EQ(back.ParentDirectoryDiffers, c.differs) << c.executable;
        std::string launch = c.launch;
        for (char& ch : launch)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(back.AlternateEXELaunchPath, launch);
    }
}

// Covers what splitting drops: a backslash at the end of a launch directory, and the archive's
// last extension. MY.GAME.ZIP is written as MY.GAME, so an inner dot belongs to the name. The
// archive path is not given its extension again on reading.
TEST_F(InformationFileTest, LaunchDirectoryAndArchivePathsAreSplit) {
    const struct {
        std::string launch, archive;
        std::vector<std::string> lines;
        std::string launch_back, archive_back;
    } cases[] = {
        {"C:\\",
         "D:\\GAME.ZIP",
         {"AlternateEXELaunchDrive=C:", "AlternateEXELaunchDirectory=\\",
          "CompressedFileDrive=D:", "CompressedFileDirectory=\\", "CompressedFileName=GAME"},
         "C:\\",
         "D:\\GAME"},
        {"E:\\RUN\\HERE\\",
         "C:\\ARC\\GAME",
         {"AlternateEXELaunchDrive=E:", "AlternateEXELaunchDirectory=\\RUN\\HERE",
          "CompressedFileDirectory=\\ARC", "CompressedFileName=GAME"},
         "E:\\RUN\\HERE",
         "C:\\ARC\\GAME"},
        {"E:\\RUN",
         "C:\\ARC\\MY.GAME.ZIP",
         {"AlternateEXELaunchDirectory=\\RUN", "CompressedFileName=MY.GAME"},
         "E:\\RUN",
         "C:\\ARC\\MY.GAME"},
    };
    for (const auto& c : cases) {
        InformationRecord r = reset();
        r.InformationFilePath = m_file;
        r.ExecutablePath = "C:\\G\\G.EXE";
        // Without this flag the launch lines would be left out, and the path read back would be
        // C:\G instead of the one under test.
        r.UseAlternateEXELaunchDirectory = true;
        r.AlternateEXELaunchPath = c.launch;
        r.CompressedFilePath = c.archive;
        EXPECT_EQ(files::WriteInformationFile(r), 0);
        const std::string text = get("TUVKPRO/GAME.TVD");
        for (const std::string& line : c.lines) {
            EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
        }
        InformationRecord back = read(m_file);
        EXPECT_EQ(back.AlternateEXELaunchPath, c.launch_back);
        EXPECT_EQ(back.CompressedFilePath, c.archive_back);
    }
}

// Reading rules: each case is a file's lines and what they change from the reset record.
TEST_F(InformationFileTest, ReadingRules) {
    using R = InformationRecord;
    // The change is applied to silent_base, so an empty lambda means that the lines leave no
    // trace. For a value that is refused this includes going back to the default, not keeping an
    // earlier value.
    const struct {
        std::vector<std::string> lines;
        std::function<void(R&)> change;
    } cases[] = {
        {{"ProgramConcurrentAccess=300"}, [](R& r) { r.ProgramConcurrentAccess = 44; }},
        {{"ProgramConcurrentAccess=abc"}, [](R& r) { r.ProgramConcurrentAccess = 0; }},
        {{"ProgramConcurrentAccess=-1"}, [](R& r) { r.ProgramConcurrentAccess = 255; }},
        {{"ProgramConcurrentAccess="}, [](R&) {}},
        {{"OUTFileTripPoint=7", "INFileTripPoint=5", "ProgramTripPoint=x"},
         [](R& r) {
             // The keys are taken in whatever order they come. The x is not a number and gives 0,
             // which for a trip point is also what a missing key gives.
             r.INFileTripPoint = 5;
             r.OUTFileTripPoint = 7;
             r.ProgramTripPoint = 0;
         }},
        {{"INFileTripPoint=", "ProgramTripPoint= 12"}, [](R& r) { r.ProgramTripPoint = 12; }},
        {{"ProgramSwap=auto", "INFileSwap=Yes", "OUTFileSwap=no"},
         [](R& r) {
             // Swap words are matched without regard to case. The next case shows that an empty
             // value is passed over: the earlier NO stays.
             r.ProgramSwap = files::SwapPolicy::AUTO;
             r.INFileSwap = files::SwapPolicy::YES;
             r.OUTFileSwap = files::SwapPolicy::NO;
         }},
        {{"ProgramSwap=NO", "ProgramSwap="}, [](R& r) { r.ProgramSwap = files::SwapPolicy::NO; }},
        {{"UseCommandProcessorForProgram=no", "FloppyDosVerify= NO"},
         [](R& r) { r.UseCommandProcessorForProgram = false; }},
        {{"TestArchiveIntegrity=yes", "TestTemporaryArchive=YES ", "CompressDecompressOnly=Y",
          "UpdateOption=yes", "QueryOption= YES"},
         [](R& r) { r.TestArchiveIntegrity = r.TestTemporaryArchive = r.UpdateOption = true; }},
        {{"CompressionType=lha"}, [](R& r) { r.CompressionType = files::CompressionType::LHA; }},
        {{"CompressionType=none"}, [](R& r) { r.CompressionType = files::CompressionType::NONE; }},
        {{"CompressionType=zip"}, [](R& r) { r.CompressionType = files::CompressionType::ZIP; }},
        {{"CompressionType=RAR"}, [](R&) {}},
        {{"CompressionType="}, [](R&) {}},
        {{"CompressionOptions=EN"}, [](R&) {}},
        {{"CompressionOptions=E0"}, [](R&) {}},
        {{"CompressionOptions=e0"}, [](R& r) { r.CompressionOptions = 1; }},
        {{"CompressionOptions=m1 -jm"}, [](R& r) { r.CompressionOptions = 11; }},
        {{"CompressionOptions="}, [](R& r) { r.CompressionOptions = 0; }},
        {{"ZIPCompressionOptions=~x3", "ZIPCompressionOptions=("},
         [](R& r) {
             // The characters add up over repeated lines, and the unknown x is skipped without
             // spoiling the ones around it.
             r.DisableNetworkDetection = r.Disable32BitInstructions = r.SlowMemCopy = true;
         }},
        {{"ZIPCompressionOptions=)+-"},
         [](R& r) { r.DisableDPMI = r.DisableEMS = r.DisableXMSUMB = true; }},
        {{"IntZipCompressionMode=deflate"}, [](R&) {}},
        {{"IntZipCompressionMode=STORE"},
         [](R& r) { r.IntZipCompressionMode = files::IntZipCompressionMode::STORE; }},
        {{"IntZipCompressionMode=IMPLODE"},
         [](R& r) { r.IntZipCompressionMode = files::IntZipCompressionMode::IMPLODE; }},
        {{"IntZipDeflateLevel=7  ", "IntZipMatchLength=$20", "IntZipRepetitions=0x10"},
         [](R& r) {
             // Trailing blanks are allowed, and both $ and 0x introduce hexadecimal: $20 is 32 and
             // 0x10 is 16.
             r.IntZipDeflateLevel = 7;
             r.IntZipMatchLength = 32;
             r.IntZipRepetitions = 16;
         }},
        {{"IntZipDeflateLevel=1Fh", "IntZipMatchLength=-3", "IntZipRepetitions=32767"},
         [](R& r) {
             // For these keys a trailing h also means hexadecimal, so 1Fh is 31, whereas
             // ProgramTripPoint takes 10H as 0. Negative values wrap to 16 bits: -3 becomes 65536
             // - 3 = 65533. In the next case 32768 and "nine" are refused and the default returns,
             // even after a valid 9.
             r.IntZipDeflateLevel = 31;
             r.IntZipMatchLength = 65533;
             r.IntZipRepetitions = 32767;
         }},
        {{"IntZipDeflateLevel=9", "IntZipDeflateLevel=nine", "IntZipMatchLength=32768",
          "IntZipRepetitions=", "IntZipRepetitions=7", "IntZipRepetitions=$"},
         [](R&) {}},
        {{"FloppyFormat=quick"}, [](R& r) { r.FloppyFormat = files::FloppyFormat::QUICK; }},
        {{"FloppyFormat=LDQUICK", "FloppyFormat=SLOW"}, [](R&) {}},
        {{"ExtractFile=*.exe", "ExtractFile=", "ExcludeFile=save\\*.*"},
         [](R& r) {
             // Patterns are turned to upper case and an empty one is not added. The entries do not
             // switch on SelectiveExtraction or SelectiveExclusion; unlike the command lists,
             // those flags come from their own keys alone.
             r.ExtractFile.add("*.EXE");
             r.ExcludeFile.add("SAVE\\*.*");
         }},
        {{"Parameters=-Warp 1", "Parameters="}, [](R& r) { r.Parameters = "-Warp 1"; }},
        // The Use...Commands flags: seen keys decide, else whether a line was stored.
        {{"INCommand=echo a", "INCommand=Echo B"},
         [](R& r) {
             // Commands keep their case, unlike file patterns. With no UseINCommands line present,
             // the stored commands turn the flag on.
             r.INCommand.add("echo a");
             r.INCommand.add("Echo B");
             r.UseINCommands = true;
         }},
        {{"UseINCommands=NO", "INCommand=x"}, [](R& r) { r.INCommand.add("x"); }},
        {{"INCommand=x", "UseINCommands=no"}, [](R& r) { r.INCommand.add("x"); }},
        {{"UseINCommands=yes"}, [](R& r) { r.UseINCommands = true; }},
        {{"UseOUTCommands=yes", "UseTSRPreCommands=Yes", "UseTSRPostCommands=YES"},
         [](R& r) { r.UseTSRPostCommands = true; }},
        {{"OUTCommand=o", "TSRPreProgramCommand=pre", "TSRPostProgramCommand=post",
          "UseTSRPostCommands=NO"},
         [](R& r) {
             // The flag for the commands after the program stays off, because an explicit NO wins
             // over a stored line. The case before this one shows that, apart from UseINCommands,
             // these flags need YES in capitals: any other spelling counts as seen but off.
             r.OUTCommand.add("o");
             r.TSRPreProgramCommand.add("pre");
             r.TSRPostProgramCommand.add("post");
             r.UseOUTCommands = r.UseTSRPreCommands = true;
         }},
        {{"INCommand="}, [](R&) {}},
        // Keys count only at position 1, spelled exactly.
        {{"parameters=x", "Parameters =x", "x Parameters=x", "ApplicationType=GAME", "UseCrush=YES",
          "ARJCompressionOptions=-jm", "TVFVersion=9"},
         [](R&) {}},
    };
    for (const auto& c : cases) {
        InformationRecord expected = silent_base();
        c.change(expected);
        // The comparison leaves Layout.not_shown out: the first case, with 300 read as 44, puts a
        // note there that the expected record lacks, and the two still have to be equal. Checks on
        // those notes must look at the field itself.
        EXPECT_EQ(read_lines(c.lines), expected) << c.lines.front();
    }
    EXPECT_TRUE(m_boxes.empty());
}

// On failure the record keeps its reset values. It does not get the values of a silent file, so
// the type remains INTZIP and the trip points stay at their defaults, and InformationFilePath
// remains empty.
TEST_F(InformationFileTest, MissingFileShowsTheErrorBoxAndDerivesFromNothing) {
    InformationRecord r = read("C:\\TUVKPRO\\NOGAME.TVD");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], " Error! |The file C:\\TUVKPRO\\NOGAME.TVD not found!");
    InformationRecord expected = reset();
    expected.OpenFileName = "C:\\TUVKPRO\\NOGAME.TVD";
    EXPECT_EQ(r, expected);

    std::filesystem::create_directory(host("TUVKPRO/DIR.TVD"));  // a directory is no file
    read("C:\\TUVKPRO\\DIR.TVD");
    EXPECT_EQ(m_boxes.size(), 2u);
}

// The second record is fresh, so anything of the first file that turned up in it would have to
// come from state kept inside the reader.
TEST_F(InformationFileTest, SecondReadStartsFromTheReset) {
    read_lines({"ProgramDrive=C:", "ProgramDirectory=\\A", "ProgramName=A.EXE",
                "CompressionType=LHA", "INCommand=first"});
    put("TUVKPRO/OTHER.TVD", dos_text({"ProgramName=B.EXE"}));
    InformationRecord r = reset();
    r.OpenFileName = "C:\\TUVKPRO\\OTHER.TVD";
    files::ReadInformationFile(r);
    // With neither drive nor directory in the file, the join still puts the separator before the
    // name.
    EXPECT_EQ(r.ExecutablePath, "\\B.EXE");
    // No type: what the launcher uses (it packs nothing), never the first file's LHA.
    EXPECT_EQ(r.CompressionType, files::CompressionType::NONE);
    EXPECT_EQ(r.INCommand.count(), 0);
    EXPECT_FALSE(r.UseINCommands);
}

// Each input must end in a usable record and without a message box. The long command is cut with
// its whole line at 255 characters: "INCommand=" takes 10, which leaves 245. The rest of that line
// is dropped, so the UseINCommands=NO after it is still recognised.
TEST_F(InformationFileTest, BadInputNeverStopsTheReader) {
    const std::string garbage = test_support::garbage_bytes(99, 8000);
    const struct {
        const char* what;
        std::string bytes;
        std::function<void(InformationRecord&)> change;
    } cases[] = {
        {"over-long command cut at 255",
         "INCommand=" + std::string(600, 'c') + "\r\nUseINCommands=NO\r\n",
         [](InformationRecord& r) { r.INCommand.add(std::string(245, 'c')); }},
        {"no line end", "ProgramName=x.exe",
         [](InformationRecord& r) { r.ExecutablePath = "\\X.EXE"; }},
        {"binary garbage", garbage, [](InformationRecord&) {}},
        {"NUL inside a command", "OUTCommand=a\0b\r\n"s,
         [](InformationRecord& r) {
             // The s suffix keeps the characters after the NUL; a plain literal would end at the
             // a, and the test would expect a shortened command.
             r.OUTCommand.add("a\0b"s);
             r.UseOUTCommands = true;
         }},
        {"huge numbers", "ProgramTripPoint=99999999999999999999\r\nIntZipDeflateLevel=-99999\r\n",
         [](InformationRecord& r) { r.ProgramTripPoint = 0; }},
    };
    for (const auto& c : cases) {
        put("TUVKPRO/GAME.TVD", c.bytes);
        InformationRecord expected = silent_base();
        c.change(expected);
        EXPECT_EQ(read(m_file), expected) << c.what;
    }
    EXPECT_TRUE(m_boxes.empty());
}

// Success is returned although there is no target. The directory is new for this test, so counting
// its entries also catches a stray temporary file.
TEST_F(InformationFileTest, EmptyFilePathWritesNothing) {
    InformationRecord r = full_record();
    r.InformationFilePath.clear();
    EXPECT_EQ(files::WriteInformationFile(r), 0);
    EXPECT_EQ(names_in("TUVKPRO").size(), 0u);
}

// A file written by hand, with values the two readers take otherwise, keys
// the editor does not know, comments and no CompressionType.
const std::vector<std::string> kHandFile = {
    "; written by hand",
    "[TVF]",
    "ProgramDrive=C:",
    "ProgramDirectory=\\APPS",
    "ProgramName=P.EXE",
    "CompressedFileName=P",
    "ProgramConcurrentAccess=300",
    "UseOUTCommands=yes",
    "OUTCommand=ECHO BYE",
    "IntZipCompressionMode=deflate",
    "ProgramTripPoint=10H",
    "ExtractFile=data\\*.cfg",
    "CompressionOptions=-ex",
    "UseCrush=YES",
    "ApplicationType=GAME",
    "ARJCompressionOptions=-jm",
    "  UnknownKey=1  ",
};

// Reading remembers the original lines, and a save compares values with what was read, so a line
// whose value was not edited is written back as it stood. Otherwise the 300 would turn into 44 on
// disk just by opening and saving. The comment, the section header, unknown keys and surrounding
// blanks have to survive too.
TEST_F(InformationFileTest, SaveWithoutEditsKeepsEveryLine) {
    InformationRecord r = read_lines(kHandFile);
    EXPECT_EQ(r.ProgramConcurrentAccess, 44);
    ASSERT_EQ(files::WriteInformationFile(r), 0);
    EXPECT_EQ(get("TUVKPRO/GAME.TVD"), dos_text(kHandFile));
    // The values the editor cannot show as the launcher reads them.
    EXPECT_EQ(r.Layout.not_shown, (std::vector<std::string>{
                                      "ProgramConcurrentAccess=300 (the editor shows 44)",
                                      "ProgramTripPoint=10H (the editor shows 0)",
                                      "IntZipCompressionMode=deflate (the editor shows BEST)",
                                      "CompressionOptions=-ex (the editor shows en)",
                                      "UseOUTCommands=yes (the editor shows NO)",
                                      "ExtractFile=data\\*.cfg (the editor shows DATA\\*.CFG)",
                                  }));
    // A file the editor wrote holds nothing it cannot show.
    InformationRecord written = full_record();
    // This record was not read from the hand-made file, so it replaces that file completely
    // instead of being merged into its lines.
    ASSERT_EQ(files::WriteInformationFile(written), 0);
    EXPECT_EQ(read(m_file).Layout.not_shown, std::vector<std::string>{});
}

TEST_F(InformationFileTest, ChangedValuesReplaceTheirOwnLinesOnly) {
    InformationRecord r = read_lines(kHandFile);
    r.ProgramConcurrentAccess = 5;
    r.Parameters = "/X";  // the file has no Parameters line: it goes after ProgramName
    // The list is replaced as a whole, from one entry to two. The first new command takes the
    // place of the old line and the second goes directly after it. The UseOUTCommands=yes line is
    // left alone, because the flag itself was not edited.
    r.OUTCommand.clear();
    r.OUTCommand.add("ECHO ONE");
    r.OUTCommand.add("ECHO TWO");
    ASSERT_EQ(files::WriteInformationFile(r), 0);
    std::vector<std::string> want = kHandFile;
    want[6] = "ProgramConcurrentAccess=5";
    want[8] = "OUTCommand=ECHO ONE";
    // The insertion at 9 has to come before the one at 5, since inserting at the lower place first
    // would shift the later lines by one.
    want.insert(want.begin() + 9, "OUTCommand=ECHO TWO");
    want.insert(want.begin() + 5, "Parameters=/X");
    EXPECT_EQ(get("TUVKPRO/GAME.TVD"), dos_text(want));

    // A command list that decides its flag (no UseINCommands line): when the
    // list changes, the flag is written as the editor shows it.
    r = read_lines({"ProgramDrive=C:", "ProgramDirectory=\\APPS", "ProgramName=P.EXE",
                    "CompressedFileName=P"});
    EXPECT_FALSE(r.UseINCommands);
    r.INCommand.add("ECHO HI");
    // The flag has to be written here. Without the line, the next read would see a stored command
    // and no key, and would turn UseINCommands on although the record had it off.
    ASSERT_EQ(files::WriteInformationFile(r), 0);
    const std::string text = get("TUVKPRO/GAME.TVD");
    EXPECT_NE(text.find("UseINCommands=NO\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("INCommand=ECHO HI\r\n"), std::string::npos) << text;
}

TEST_F(InformationFileTest, ReadOnlyFileIsRefusedAndKept) {
    InformationRecord r = read_lines(kHandFile);
    // Replaces all permissions with read for the owner, so get can still read the file afterwards.
    // On POSIX, replacing a file by renaming needs write permission on the directory rather than
    // on the file, so this mode alone would not stop a writer that works that way.
    std::filesystem::permissions(host("TUVKPRO/GAME.TVD"), std::filesystem::perms::owner_read);
    r.Parameters = "/CHANGED";
    EXPECT_EQ(files::WriteInformationFile(r), platform::kDosAccessDenied);
    EXPECT_EQ(get("TUVKPRO/GAME.TVD"), dos_text(kHandFile));
}

using InformationFileDeathTest = InformationFileTest;

// The size limit applies to a whole process and cannot be raised again without privileges, so the
// failing write runs in a child, whose exit code carries the result. The parent then inspects the
// shared directory. GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(InformationFileDeathTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    InformationRecord r = full_record();
    EXPECT_EQ(files::WriteInformationFile(r), 0);
    // Taken from a successful write, whose text is well over 200 bytes; the changed record is
    // about as long, so its write is sure to hit the limit partway.
    const std::string old_bytes = get("TUVKPRO/GAME.TVD");
    EXPECT_EXIT(
        {
            limit_file_size(200);
            InformationRecord changed = full_record();
            changed.Parameters = "changed";
            std::exit(files::WriteInformationFile(changed));
        },
        ::testing::ExitedWithCode(platform::kDosWriteFault), "");
    EXPECT_EQ(get("TUVKPRO/GAME.TVD"), old_bytes);
    // An exact list of names, so a partly written file left beside the old one would fail the test
    // even though the old contents are intact.
    EXPECT_EQ(names_in("TUVKPRO"), std::vector<std::string>{"GAME.TVD"});
}

}  // namespace

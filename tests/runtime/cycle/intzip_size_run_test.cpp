// The size of an internal-ZIP archive as the disk-space estimate takes it,
// through the real TUVKPRO: an archive of only empty files needs no space and
// unpacks again and again, and sizes that add up past 4 GiB are not taken
// for a small figure. A tree of more files than an archive can hold is
// refused before a file is compressed.

#include <cstdint>

#include "launcher_harness.h"

namespace launcher_test {
namespace {

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// A ZIP archive of stored entries whose directory states the sizes given,
// with no data behind them: only its directory can be read whole.
std::string archive_claiming(const std::vector<std::uint32_t>& sizes) {
    std::string locals;
    std::string central;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "BIG" + std::to_string(i) + ".DAT";
        const auto offset = static_cast<std::uint32_t>(locals.size());
        put32(locals, 0x04034b50);
        put16(locals, 10);
        put16(locals, 0);
        put16(locals, 0);  // stored
        put16(locals, 0);
        put16(locals, 0x21);
        put32(locals, 0);
        put32(locals, 0);
        put32(locals, sizes[i]);
        put16(locals, static_cast<std::uint16_t>(name.size()));
        put16(locals, 0);
        locals += name;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, 0);
        put32(central, 0);
        put32(central, sizes[i]);
        put16(central, static_cast<std::uint16_t>(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    std::string out = locals + central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(sizes.size()));
    put16(out, static_cast<std::uint16_t>(sizes.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, static_cast<std::uint32_t>(locals.size()));
    put16(out, 0);
    return out;
}

constexpr const char* kSizeFailure =
    "An error occurred when attempting to calculate the size of the .ZIP file.";

TEST(InternalZipSize, ArchiveOfOnlyEmptyFilesUnpacksOnEveryRun) {
    ScratchDrive d;
    // The whole tree is one empty batch file, which the command processor runs.
    fs::remove(d.program_dir() / "REC.EXE");
    write_file(d.program_dir() / "DEMO.BAT", "");
    write_file(d.home() / "DEMO.TVD",
               dos_lines({"[TVF]", "ProgramDrive=C:", "ProgramDirectory=\\GAMES\\DEMO",
                          "ProgramName=DEMO.BAT", "CompressedFileName=DEMO",
                          "CompressionType=INTZIP", "UseCommandProcessorForProgram=YES"}));
    for (int run = 1; run <= 3; ++run) {
        const RunResult r = d.run({"demo"});
        EXPECT_EQ(r.exit_code, 0) << "run " << run << r.errors;
        EXPECT_FALSE(shows(r, kSizeFailure)) << "run " << run;
        EXPECT_TRUE(fs::exists(d.program_dir() / "DEMO.ZIP")) << "run " << run;
        EXPECT_FALSE(fs::exists(d.program_dir() / "DEMO.BAT")) << "run " << run;
    }
}

TEST(InternalZipSize, SizesPast4GiBAreNotTakenForASmallFigure) {
    // Entries just under the engine's 2 GiB limit that add up to 4 GiB
    // exactly (in whole 64 KiB clusters, whatever the drive's cluster size):
    // summed in 32 bits that is 0, which read as a failed measurement. Measured right, the
    // estimate passes on to the unpack, which finds no data behind the
    // entries and keeps the archive as it is.
    ScratchDrive d;
    d.program();
    const std::string archive = archive_claiming({0x7FFF0000u, 0x7FFF0000u, 0x00020000u});
    write_file(d.program_dir() / "DEMO.ZIP", archive);
    d.information({"CompressionType=INTZIP"});
    const RunResult r = d.run({"demo"}, {}, "Enter Enter Enter");
    EXPECT_FALSE(shows(r, kSizeFailure)) << screen_words(r.screen);
    EXPECT_TRUE(shows(r, "Error decompressing ZIP File") ||
                shows(r, "2,147,483,647 bytes of disk space"))
        << screen_words(r.screen);
    EXPECT_EQ(read_file(d.program_dir() / "DEMO.ZIP"), archive);
    EXPECT_EQ(r.log, "");
}

TEST(InternalZipSize, TreeOfMoreFilesThanAnArchiveHoldsIsRefusedAtOnce) {
    ScratchDrive d;
    d.program();
    d.information({"CompressionType=INTZIP"});
    // With the program and the recorder: 65,536 files, one more than fit.
    for (int i = 0; i < 65534; ++i) {
        write_file(d.program_dir() / "MANY" / ("F" + std::to_string(i)), "");
    }
    const RunResult r = d.run({"demo"});
    EXPECT_EQ(r.exit_code, 2) << r.errors;
    EXPECT_TRUE(shows(r, "Error compressing ZIP file.  Error Number = 9965"))
        << screen_words(r.screen);
    // No file was named as added, no archive or work archive is left, and
    // the tree is as it was.
    EXPECT_EQ(r.errors.find("Adding:"), std::string::npos) << r.errors.substr(0, 2000);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(d.program_dir())) {
        if (!e.is_regular_file()) continue;
        ++files;
        EXPECT_NE(e.path().extension(), ".ZIP") << e.path();
        EXPECT_NE(e.path().extension(), ".!!!") << e.path();
    }
    EXPECT_EQ(files, 65536u);
}

}  // namespace
}  // namespace launcher_test

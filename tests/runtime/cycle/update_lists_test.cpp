// The pieces of update mode that are pure rules: the CRC-32 of the list
// files (the published check value, and the eight-at-a-time form agreeing
// with the byte-at-a-time one at every length and alignment) and the
// deleted-file list (exact, case-sensitive, in the old list's order); and
// the internal-ZIP lists as written, read-only while they exist.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archiver_fixture.h"
#include "runtime_records.h"
#include "test_helpers.h"
#include "update_mode.h"

namespace {

std::uint32_t crc_of(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return runtime::ComplementCrc32(runtime::AddBytesToCrc32(data, bytes.size(), 0xFFFFFFFFu));
}

TEST(UpdateLists, Crc32OfKnownTexts) {
    EXPECT_EQ(crc_of(""), 0x00000000u);
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(UpdateLists, EightAtATimeAgreesWithOneAtATime) {
    const std::string noise = test_support::garbage_bytes(7, 100);
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; start + length <= noise.size(); ++length) {
            std::uint32_t one = 0xFFFFFFFFu;
            for (std::size_t i = 0; i < length; ++i) {
                one = runtime::AddByteToCrc32(static_cast<std::uint8_t>(noise[start + i]), one);
            }
            const auto* data = reinterpret_cast<const std::uint8_t*>(noise.data() + start);
            ASSERT_EQ(runtime::AddBytesToCrc32(data, length, 0xFFFFFFFFu), one)
                << "start " << start << " length " << length;
        }
    }
}

TEST(UpdateLists, DeletedNamesAreTheOldLinesTheNewListLacks) {
    struct Case {
        std::vector<std::string> old_list, new_list, deleted;
    } cases[] = {
        {{"A.TXT", "SUB/B.DAT", "README"}, {"A.TXT", "SUB/B.DAT", "README"}, {}},
        {{"A.TXT", "SUB/B.DAT", "README"}, {"README", "A.TXT"}, {"SUB/B.DAT"}},
        // Whole names only: no pattern is made of a name without a dot.
        {{"README", "README.TXT"}, {"README.TXT"}, {"README"}},
        // Case matters: a renamed file is new and its old name went.
        {{"save.dat", "Z"}, {"SAVE.DAT", "Z", "NEW"}, {"save.dat"}},
        {{}, {"NEW"}, {}},
        {{"X", "Y"}, {}, {"X", "Y"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::deleted_names(c.old_list, c.new_list), c.deleted);
    }
}

class UpdateListFiles : public archiver_test::ArchiverDrive {};

TEST_F(UpdateListFiles, TheInternalListsAreWrittenReadOnlyAlsoOverAKilledRunsLists) {
    namespace fs = std::filesystem;
    const fs::path tree = c() / "GAMES" / "DEMO";
    test_support::write_file(tree / "DEMO.EXE", "program");
    test_support::write_file(tree / "SUB" / "NEW.DAT", "new");
    fs::create_directories(c() / "ARC");
    ASSERT_EQ(std::system(("cd '" + tree.string() + "' && zip -q -X '" +
                           (c() / "ARC" / "DEMO.ZIP").string() + "' DEMO.EXE")
                              .c_str()),
              0);
    // Lists a killed run left behind, read-only as every list is.
    const fs::path home = c() / "TUVKPRO";
    for (const char* name : {"DEMO.OFL", "DEMO.NFL"}) {
        test_support::write_file(home / name, "STALE\r\n");
        fs::permissions(home / name, fs::perms::owner_read | fs::perms::group_read);
    }
    const kit_test::ChildRun r = run("", [] {
        runtime::RunState& s = runtime::run_state();
        s.info.CompressionType = runtime::kTypeIntZip;
        s.info.UpdateOption = 1;
        s.info.ProgramParentDrive = "C:";
        s.info.ProgramParentDirectory = "\\GAMES\\DEMO";
        s.paths.SignalBase = "C:\\TUVKPRO\\DEMO";
        runtime::WriteFileLists();
        return 0;
    });
    ASSERT_EQ(r.exit_code, 0) << r.error;
    const fs::perms writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"DEMO.OFL", "DEMO.EXE\r\n"}, {"DEMO.NFL", "DEMO.EXE\r\nSUB/NEW.DAT\r\n"}}) {
        EXPECT_EQ(test_support::read_file(home / name), text) << name;
        EXPECT_EQ(fs::status(home / name).permissions() & writable, fs::perms::none) << name;
    }
}

}  // namespace

// The copy phase for a product: the settings-file question, the Windows
// directories asked for the files that go there, and the progress bar.

#include <array>

#include "held_file.h"
#include "install_fixture.h"

namespace install_test {
namespace {

using install::Placement;
using install::ProductFile;

constexpr std::array kFiles{
    ProductFile{"APP.EXE"},
    ProductFile{"TEST.INI"},
    ProductFile{"WIN.DLL", Placement::windows_directory},
    ProductFile{"SYS.DRV", Placement::windows_system_directory},
};
constexpr std::array kRows{
    install::ProductRow{"Test", "Test Product", "C:\\APP", "TEST.INI", "SET TEST=", kFiles, false},
};

class CopyPhaseTest : public InstallFixture {
  protected:
    void SetUp() override {
        InstallFixture::SetUp();
        for (const ProductFile& f : kFiles) {
            write_file(c() / "SRC" / std::string(f.name), "new " + std::string(f.name));
        }
        write_file(c() / "APP" / "TEST.INI", "user settings");
        fs::create_directories(c() / "WINDOWS");
    }
    // The copy phase as the installer runs it after the path dialog.
    void run_copy_phase() {
        install::InstallerState state;
        state.table = kRows;
        install::InitInstallWindows(state);
        install::ShowInstallScreen(state);
        state.ProductIndex = 0;
        install::LoadProductTable(state);
        state.SourcePath = "C:\\SRC";
        state.DestinationPath = "C:\\APP";
        install::CopyProgramFiles(state);
    }
    std::string last_percent() const {
        std::string found;
        for (const auto& f : frames()) {
            int col = 0, row = 0;
            if (f.find("Percent Complete = ", col, row)) found = f.span(col, row, 24);
        }
        return found;
    }
};

TEST_F(CopyPhaseTest, DeclinedSettingsFileAndCancelledSystemPathSkipTheirFiles) {
    // No to the settings file, OK to the Windows directory's default, Cancel
    // to the system directory, OK to the closing box.
    keys("Esc Enter Esc Enter");
    run_copy_phase();
    EXPECT_EQ(read(c() / "APP" / "APP.EXE"), "new APP.EXE");
    EXPECT_EQ(read(c() / "APP" / "TEST.INI"), "user settings");
    EXPECT_EQ(read(c() / "WINDOWS" / "WIN.DLL"), "new WIN.DLL");
    EXPECT_FALSE(fs::exists(c() / "APP" / "WIN.DLL"));
    EXPECT_FALSE(fs::exists(c() / "APP" / "SYS.DRV"));
    EXPECT_TRUE(shown("Overwrite existing TEST.INI file?"));
    EXPECT_TRUE(shown("Enter the path to your WINDOWS\\SYSTEM"));
    // Files 1 and 3 of 4 were copied: the bar stopped at 75 percent.
    EXPECT_EQ(last_percent().substr(0, 22), "Percent Complete = 75%");
    // Two files were left out: the closing box says so, never "complete".
    EXPECT_FALSE(shown("The installation process is complete."));
    EXPECT_TRUE(shown("The installation is not complete: 2 of 4 files were not"));
    EXPECT_TRUE(shown("TEST.INI, SYS.DRV."));
}

TEST_F(CopyPhaseTest, AcceptedSettingsFileIsReplacedAndAMissingWindowsPathIsRefused) {
    fs::permissions(c() / "APP" / "TEST.INI",
                    fs::perms::owner_read);  // read-only, as DOS may keep it
    // Yes to the settings file, OK to the Windows directory, OK to a system
    // directory that does not exist (the error box, then the dialog again),
    // Cancel, OK to the closing box.
    keys("Enter Enter Enter Enter Esc Enter");
    run_copy_phase();
    EXPECT_EQ(read(c() / "APP" / "TEST.INI"), "new TEST.INI");
    // The replaced file is kept under a backup name, and the user is told.
    EXPECT_EQ(read(c() / "APP" / "TEST.OLD"), "user settings");
    // (The closing box, which also names the file left out, wraps before
    // the backup's name.)
    EXPECT_TRUE(shown("The old TEST.INI file has been saved as"));
    EXPECT_TRUE(shown("TEST.OLD.  Select OK to exit."));
    EXPECT_TRUE(shown("as you chose: SYS.DRV."));
    EXPECT_TRUE(shown("Path does not exist!"));
    EXPECT_FALSE(fs::exists(c() / "WINDOWS" / "SYSTEM" / "SYS.DRV"));
    EXPECT_EQ(last_percent().substr(0, 22), "Percent Complete = 75%");
}

TEST_F(CopyPhaseTest, ReplacedSettingsFileNeverTakesAnEarlierBackupsName) {
    write_file(c() / "APP" / "test.old", "an earlier backup");
    // Yes to the settings file, Cancel to both Windows directories, OK to the
    // closing box.
    keys("Enter Esc Esc Enter");
    run_copy_phase();
    EXPECT_EQ(read(c() / "APP" / "TEST.INI"), "new TEST.INI");
    EXPECT_EQ(read(c() / "APP" / "test.old"), "an earlier backup");
    EXPECT_EQ(read(c() / "APP" / "TEST.O01"), "user settings");
    EXPECT_TRUE(shown("saved as TEST.O01."));
}

TEST_F(CopyPhaseTest, SettingsFileThatCannotBeKeptIsNotReplaced) {
    write_file(c() / "APP" / "TEST.OLD", "x");
    for (int n = 1; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "TEST.O%02d", n);
        write_file(c() / "APP" / name, "x");
    }
    // Yes to the settings file, OK to the message, Cancel to both Windows
    // directories, OK to the closing box.
    keys("Enter Enter Esc Esc Enter");
    run_copy_phase();
    EXPECT_EQ(read(c() / "APP" / "TEST.INI"), "user settings");
    EXPECT_TRUE(shown("No name is free for a copy of C:\\APP\\TEST.INI, so it was not"));
    EXPECT_TRUE(shown("The installation is not complete: 1 of 4 files could not be"));
}

TEST_F(CopyPhaseTest, EveryFolderTheCopyWritesToLosesOnlyItsAbandonedTemporaryFiles) {
    const fs::path folders[] = {c() / "APP", c() / "WINDOWS", c() / "WINDOWS" / "SYSTEM"};
    write_file(c() / "victim.txt", "not the installer's");
    fs::permissions(c() / "victim.txt", fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::unique_ptr<HeldFile>> holders;
    for (const fs::path& folder : folders) {
        // Left by a killed installer: nobody holds it.
        write_file(folder / "DEADBEEF.IN$", "a partial copy");
        write_file(folder / "deadbee0.in$", "another, in small letters");
        ASSERT_TRUE(test_support::mark_as_work_file(folder / "DEADBEEF.IN$"));
        ASSERT_TRUE(test_support::mark_as_work_file(folder / "deadbee0.in$"));
        // Of the installer's form, but no installer made it (no mark), or
        // made it under another name.
        write_file(folder / "DEADBEE1.IN$", "a user's file");
        write_file(folder / "DEADBEE2.IN$", "renamed by a user");
        ASSERT_TRUE(test_support::mark_as_work_file(folder / "DEADBEE2.IN$"));
        fs::rename(folder / "DEADBEE2.IN$", folder / "DEADBEE3.IN$");
        // A running installer's.
        holders.push_back(std::make_unique<HeldFile>((folder / "0A1B2C3D.IN$").string()));
        // Not the installer's: another program's temporary file, a link
        // planted under the installer's kind of name, a directory.
        write_file(folder / "12345678.$$$", "someone else's");
        fs::create_symlink(c() / "victim.txt", folder / "ABCDEF02.IN$");
        write_file(folder / "ABCDEF03.IN$" / "INSIDE.TXT", "in a directory");
    }
    // No to the settings file, OK to both Windows directories' defaults, OK
    // to the closing box.
    keys("Esc Enter Enter Enter");
    run_copy_phase();
    EXPECT_EQ(read(c() / "WINDOWS" / "SYSTEM" / "SYS.DRV"), "new SYS.DRV");
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder / "DEADBEEF.IN$"));
        EXPECT_FALSE(fs::exists(folder / "deadbee0.in$"));
        EXPECT_EQ(read(folder / "DEADBEE1.IN$"), "a user's file");
        EXPECT_EQ(read(folder / "DEADBEE3.IN$"), "renamed by a user");
        EXPECT_EQ(read(folder / "0A1B2C3D.IN$"), "in use");
        EXPECT_EQ(read(folder / "12345678.$$$"), "someone else's");
        EXPECT_TRUE(fs::is_symlink(folder / "ABCDEF02.IN$"));
        EXPECT_EQ(read(folder / "ABCDEF03.IN$" / "INSIDE.TXT"), "in a directory");
    }
    EXPECT_EQ(read(c() / "victim.txt"), "not the installer's");
    EXPECT_EQ(fs::status(c() / "victim.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CopyPhaseTest, BarCellsFollowThePercentage) {
    install::InstallerState state;
    install::InitInstallWindows(state);
    install::ShowProgressFrame(state);
    // The bar: interior row 4 of the progress window, columns 11 to 60.
    auto bar_cells = [] {
        const kit_test::Frame screen = kit_test::current_screen();
        int n = 0;
        for (int col = 14; col < 64; ++col) n += screen.ch(col, 21) == 0xDB;
        return n;
    };
    EXPECT_EQ(bar_cells(), 0);
    install::ShowCopyPercent(state, 1, 14);
    EXPECT_EQ(bar_cells(), 3);
    EXPECT_TRUE(kit_test::current_screen().contains("Percent Complete = 7%"));
    install::ShowCopyPercent(state, 14, 14);
    EXPECT_EQ(bar_cells(), 50);
    EXPECT_TRUE(kit_test::current_screen().contains("Percent Complete = 100%"));
    EXPECT_EQ(kit_test::current_screen().at(14, 21), 0x7E);
}

}  // namespace
}  // namespace install_test

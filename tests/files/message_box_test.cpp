// The readers' boxes go to the shared window modules' message box unless a
// hook replaces it: a missing settings file shows the box on the (headless)
// screen.

#include "drive_fixture.h"
#include "files/settings_file.h"

namespace {

using MessageBoxTest = DriveFixture;

TEST_F(MessageBoxTest, MissingSettingsFileShowsTheInformationBoxOnTheScreen) {
    const std::string screen_log = host("screen.txt").string();
    setenv("TUVK_UI", "headless", 1);
    setenv("TUVK_FAST", "1", 1);
    setenv("TUVK_SCREEN_LOG", screen_log.c_str(), 1);
    unsetenv("TUVK_KEYS");  // every key read answers Esc, which closes the box
    files::SettingsRecord s;
    files::ReadSettingsFile(s, m_home);
    const std::string screen = get("screen.txt");
    EXPECT_NE(screen.find("Information"), std::string::npos) << screen;
    EXPECT_NE(screen.find("TUVKPRO.INI could not be found!"), std::string::npos) << screen;
    EXPECT_TRUE(std::filesystem::exists(host("TUVKPRO/TUVKPRO.INI")));
}

}  // namespace

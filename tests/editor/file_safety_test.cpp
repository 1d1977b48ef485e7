// What the editor's saves leave on disk: work files of killed saves are
// removed by the next save and by the clean-up (only those of a dead
// writer); a saved file keeps long comment lines whole and its hidden
// attribute; a name that stands for a link, a pipe or a device is never
// replaced, and one that cannot be read is told in a box.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <functional>

#include "../install/held_file.h"
#include "editor_harness.h"
#include "work_marks.h"

namespace editor_test {
namespace {

// The information file of a program P, which the tests store as P.TVD. Saved without a change it
// has to come back byte for byte, in this order of lines.
const std::vector<std::string> kFile = {"ProgramDrive=C:", "ProgramDirectory=\\APPS",
                                        "ProgramName=P.EXE", "CompressedFileName=P",
                                        "CompressionType=ZIP"};

// The Enter after Alt+S answers the box that asks whether to overwrite, so these keys suit only a
// file that already exists.
const std::string kSave = "Alt+K Alt+S Enter" + std::string(kExitKeys);

TEST(EditorFileSafety, WorkFilesOfKilledSavesGoWithTheNextSaveAndTheCleanup) {
    EditorDrive drive;
    write_file(drive.home() / "P.TVD", dos_lines(kFile));
    const fs::path dead = drive.home() / "0A1B2C3D.$$$";
    // Same name pattern as the dead file but never marked, so only the missing mark can keep it
    // from being deleted.
    const fs::path foreign = drive.home() / "0A1B2C3E.$$$";  // never the system's
    write_file(dead, "half a file");
    write_file(foreign, "a user's file");
    if (!test_support::mark_as_work_file(dead)) {
        GTEST_SKIP() << "no extended attributes here: work files cannot be proved";
    }
    // Stands for a save that is still running. It is declared before both editor runs and lives to
    // the end of the test, so the save and the clean-up both meet it.
    const install_test::HeldFile alive((drive.home() / "0A1B2C3F.$$$").string());

    const EditorRun save = drive.editor({"P"}, kSave);
    ASSERT_EQ(save.exit_code, 0) << save.errors;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(drive.home() / "0A1B2C3F.$$$"));

    // The save has removed the file and its mark with it, so both are made again. Without this the
    // clean-up would have nothing to delete.
    write_file(dead, "half a file");
    ASSERT_TRUE(test_support::mark_as_work_file(dead));
    const EditorRun cleanup = drive.editor({"/CLEANUP"}, "Enter Esc");
    EXPECT_EQ(cleanup.exit_code, 0) << cleanup.errors;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(drive.home() / "0A1B2C3F.$$$"));
    // Three files match the pattern by now, and the count of 1 shows that the unmarked one and the
    // held one were not counted.
    EXPECT_TRUE(cleanup.showed("1 work file(s) of killed saves")) << cleanup.last_with("Deleted");
}

TEST(EditorFileSafety, ASaveKeepsLongCommentsAndTheHiddenAttribute) {
    EditorDrive drive;
    std::vector<std::string> lines = kFile;
    // 3 << 19 is 3 * 524288 = 1572864 characters. The comment goes first, so the keys after it are
    // lost too if the line is cut or split.
    lines.insert(lines.begin(), "; " + std::string((3u << 19), 'c'));  // 1.5 MiB
    const std::string bytes = dos_lines(lines);
    const fs::path file = drive.home() / "P.TVD";
    write_file(file, bytes);
    const char hidden = 0x02;
    // The result is kept instead of asserted, so the check of the long line still runs where
    // attributes are not supported; only the hidden part is skipped.
    const bool have_xattr = ::setxattr(file.c_str(), "user.dos.attrib", &hidden, 1, 0) == 0;

    const EditorRun run = drive.editor({"P"}, kSave);
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    ASSERT_TRUE(run.showed("already exists.  Overwrite?"));
    EXPECT_EQ(drive.read(file), bytes);
    if (!have_xattr) GTEST_SKIP() << "no extended attributes here: the hidden case is not shown";
    char attr = 0;
    ASSERT_EQ(::getxattr(file.c_str(), "user.dos.attrib", &attr, 1), 1);
    // Only the hidden bit is compared, so a save may set other bits in the byte.
    EXPECT_EQ(attr & 0x02, 0x02);
}

TEST(EditorFileSafety, ALinkedInformationOrSettingsFileIsNeverReplaced) {
    EditorDrive drive;
    const fs::path target = drive.root() / "elsewhere.tvd";
    write_file(target, dos_lines(kFile));
    fs::create_symlink(target, drive.home() / "P.TVD");
    // The typed 7 makes the form differ from the file, so an unchanged target shows that nothing
    // was written through the link.
    const EditorRun run = drive.editor(
        {"P"}, "Alt+K Alt+A BkSp \"7\" Tab Alt+S Enter Enter Esc" + std::string(kExitKeys));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_TRUE(run.showed("symbolic link")) << run.last_with("could not be written");
    // Two ways to go wrong are told apart: a new file put in place of the link fails here, a write
    // through the link fails on the next line.
    EXPECT_TRUE(fs::is_symlink(drive.home() / "P.TVD"));
    EXPECT_EQ(drive.read(target), dos_lines(kFile));

    // The settings file: a dialog accepted is refused, the link stays.
    const fs::path settings = drive.root() / "settings.ini";
    // The real file moves away first, because a link cannot be created under a name in use. Its
    // content stays readable through the link.
    fs::rename(drive.home() / "TUVKPRO.INI", settings);
    fs::create_symlink(settings, drive.home() / "TUVKPRO.INI");
    const std::string before = drive.read(settings);
    const EditorRun delays =
        drive.editor({}, "Alt+T Alt+D Enter Enter Esc" + std::string(kExitKeys));
    ASSERT_EQ(delays.exit_code, 0) << delays.errors;
    EXPECT_TRUE(delays.showed("symbolic link"));
    EXPECT_TRUE(fs::is_symlink(drive.home() / "TUVKPRO.INI"));
    EXPECT_EQ(drive.read(settings), before);
}

TEST(EditorFileSafety, APipeOrADeviceIsToldInABox) {
    EditorDrive drive;
    const fs::path tvd = drive.home() / "P.TVD";
    const struct {
        const char* what;
        // Returns void because ASSERT_EQ needs that; a failed assertion leaves only the lambda,
        // not the test.
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so an
    // editor that simply read either one would hang.
    for (const auto& kind : kinds) {
        // Both makers fail on a name in use. Removing a missing file is no error, and removing a
        // link leaves the device alone.
        fs::remove(tvd);
        kind.make(tvd);
        const EditorRun run = drive.editor({"P"}, "Enter" + std::string(kExitKeys));
        EXPECT_EQ(run.exit_code, 0) << kind.what << run.errors;
        EXPECT_TRUE(run.showed("could not be read")) << kind.what;
        EXPECT_EQ(run.errors.find("Runtime error"), std::string::npos) << run.errors;

        // As the settings file: a box, the defaults, and the editor goes on.
        fs::remove(drive.home() / "TUVKPRO.INI");
        kind.make(drive.home() / "TUVKPRO.INI");
        // With the information file gone, the settings file is the only unreadable one in the
        // second run.
        fs::remove(tvd);
        const EditorRun start = drive.editor({}, "Enter" + std::string(kExitKeys));
        EXPECT_EQ(start.exit_code, 0) << kind.what << start.errors;
        EXPECT_TRUE(start.showed("TUVKPRO.INI could not be read")) << kind.what;
        // The pipe or link goes before the level is set, so that call cannot meet it, and the next
        // kind starts without it.
        fs::remove(drive.home() / "TUVKPRO.INI");
        drive.level("ADVANCED");
    }
}

}  // namespace
}  // namespace editor_test

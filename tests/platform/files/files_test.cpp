// DOS file handles, directory-entry calls, attributes and dates on real
// temporary directories.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "temp_drive.h"
#include "waiting.h"

namespace {

using namespace platform;

// Each test works on drives C and D, which are temporary folders of the host; host() gives the
// host path behind a drive letter. Drive E is not mapped, and the tests use it as the drive that
// does not exist.
class Files : public tuvk_test::TempDrives {};

TEST_F(Files, CreateWriteSeekRead) {
    DosFile f;
    ASSERT_EQ(create_file("C:\\DATA.BIN", f), 0);
    EXPECT_TRUE(f.is_open());
    ASSERT_EQ(f.write("hello world", 11), 0);
    EXPECT_EQ(f.position(), 11);
    EXPECT_EQ(f.size(), 11);
    // From offset 6 only "world" is left of the 11 bytes, so a read of 16 returns 5.
    ASSERT_EQ(f.seek(6), 0);
    char buf[16] = {};
    std::size_t got = 0;
    ASSERT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buf, got), "world");
    // The end of the file is no error: the call succeeds with a count of 0.
    ASSERT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(f.seek(5), 0);
    // The file is cut at the current position, so the seek to 5 before it decides what remains:
    // "hello".
    ASSERT_EQ(f.truncate_here(), 0);
    EXPECT_EQ(f.size(), 5);
    EXPECT_EQ(f.seek(-1), kDosInvalidFunction);
    EXPECT_EQ(f.close(), 0);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(read_host(host('C', "DATA.BIN")), "hello");
    EXPECT_EQ(f.write("x", 1), kDosInvalidHandle);
}

TEST_F(Files, OpenModesAndErrors) {
    write_host(host('C', "file.txt"), "abc");
    DosFile f;
    EXPECT_EQ(open_file("C:\\FILE.TXT", OpenMode::read, f), 0);
    EXPECT_EQ(f.write("x", 1), kDosAccessDenied);
    // The handle still holds FILE.TXT from the open above. A failed open leaves it closed rather
    // than on the earlier file, as the next check shows.
    EXPECT_EQ(open_file("C:\\MISSING.TXT", OpenMode::read, f), kDosFileNotFound);
    EXPECT_FALSE(f.is_open());
    // A missing folder or drive is told apart from a missing file: path not found here, file not
    // found above.
    EXPECT_EQ(open_file("C:\\NODIR\\FILE.TXT", OpenMode::read, f), kDosPathNotFound);
    EXPECT_EQ(open_file("E:\\FILE.TXT", OpenMode::read, f), kDosPathNotFound);
    EXPECT_EQ(open_file("", OpenMode::read, f), kDosFileNotFound);
    EXPECT_EQ(open_file("C:\\", OpenMode::read, f), kDosAccessDenied);
    EXPECT_EQ(open_file("C:\\F?LE.TXT", OpenMode::read, f), kDosFileNotFound);
    // The name is found whatever its case, and opening for reading and writing keeps the content:
    // a byte written at offset 3 turns "abc" into "abcd".
    ASSERT_EQ(open_file("c:\\file.TXT", OpenMode::read_write, f), 0);
    ASSERT_EQ(f.seek(3), 0);
    ASSERT_EQ(f.write("d", 1), 0);
    ASSERT_EQ(f.close(), kDosOk);
    EXPECT_EQ(read_host(host('C', "file.txt")), "abcd");
}

// The host lets root write to a file without write permission, so the refusals below cannot rest
// on the host's own check alone.
TEST_F(Files, ReadOnlyFilesRefuseWritesEvenForRoot) {
    write_host(host('C', "ro.txt"), "abc");
    ASSERT_EQ(set_attributes("C:\\RO.TXT", kAttrReadOnly), 0);
    struct stat st;
    ASSERT_EQ(stat(host('C', "ro.txt").c_str(), &st), 0);
    // The attribute takes the write bits of owner, group and others alike; clearing it further
    // down gives at least the owner's back.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    DosFile f;
    EXPECT_EQ(open_file("C:\\RO.TXT", OpenMode::write, f), kDosAccessDenied);
    EXPECT_EQ(open_file("C:\\RO.TXT", OpenMode::read_write, f), kDosAccessDenied);
    EXPECT_EQ(create_file("C:\\RO.TXT", f), kDosAccessDenied);
    EXPECT_EQ(delete_file("C:\\RO.TXT"), kDosAccessDenied);
    EXPECT_EQ(open_file("C:\\RO.TXT", OpenMode::read, f), 0);
    ASSERT_EQ(f.close(), kDosOk);
    ASSERT_EQ(set_attributes("C:\\RO.TXT", 0), 0);
    ASSERT_EQ(stat(host('C', "ro.txt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
    EXPECT_EQ(delete_file("C:\\RO.TXT"), 0);
    EXPECT_FALSE(host_exists(host('C', "ro.txt")));
}

TEST_F(Files, CreateNewAndPrivateMode) {
    DosFile f;
    ASSERT_EQ(create_new_file("C:\\NEW.TMP", f, 0, true), 0);
    ASSERT_EQ(f.close(), kDosOk);
    struct stat st;
    ASSERT_EQ(stat(host('C', "NEW.TMP").c_str(), &st), 0);
    // A private file is open to its owner only, with nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Names that differ only in case are one name on a DOS drive, so this one is taken although
    // the host would allow both.
    EXPECT_EQ(create_new_file("C:\\new.tmp", f), kDosFileExists);
    EXPECT_EQ(create_new_file("C:\\NEW.TMP", f), kDosFileExists);
}

TEST_F(Files, NeverWritesThroughASymbolicLink) {
    write_host(host('D', "target.txt"), "keep");
    ASSERT_EQ(symlink(host('D', "target.txt").c_str(), host('C', "link.txt").c_str()), 0);
    EXPECT_TRUE(is_symbolic_link("C:\\LINK.TXT"));
    EXPECT_FALSE(is_symbolic_link("D:\\TARGET.TXT"));
    DosFile f;
    EXPECT_EQ(create_file("C:\\LINK.TXT", f), kDosAccessDenied);
    EXPECT_EQ(open_file("C:\\LINK.TXT", OpenMode::write, f), kDosAccessDenied);
    // The link itself takes the name, so creating a new file reports that it exists, while the
    // calls that would write through the link are denied.
    EXPECT_EQ(create_new_file("C:\\LINK.TXT", f), kDosFileExists);
    EXPECT_EQ(read_host(host('D', "target.txt")), "keep");
    // Reading through it is fine, and deleting removes the link only.
    EXPECT_EQ(open_file("C:\\LINK.TXT", OpenMode::read, f), 0);
    ASSERT_EQ(f.close(), kDosOk);
    EXPECT_EQ(delete_file("C:\\LINK.TXT"), 0);
    EXPECT_TRUE(host_exists(host('D', "target.txt")));
}

TEST_F(Files, SetAttributesNeverFollowsASymbolicLink) {
    write_host(host('D', "victim.txt"), "keep");
    ASSERT_EQ(chmod(host('D', "victim.txt").c_str(), 0644), 0);
    const char hidden = kAttrHidden;
    // Not every file system takes user attributes. Where this one does not, the byte is not
    // checked below, but the mode still is.
    const bool xattrs =
        setxattr(host('D', "victim.txt").c_str(), "user.dos.attrib", &hidden, 1, 0) == 0;
    ASSERT_EQ(symlink(host('D', "victim.txt").c_str(), host('C', "evil.u01").c_str()), 0);
    // Clearing succeeds and leaves the target alone; setting is refused.
    EXPECT_EQ(set_attributes("C:\\EVIL.U01", 0), 0);
    // The archive bit passes without an error, as clearing does, although nothing is stored on the
    // target.
    EXPECT_EQ(set_attributes("C:\\EVIL.U01", kAttrArchive), 0);
    EXPECT_EQ(set_attributes("C:\\EVIL.U01", kAttrReadOnly), kDosAccessDenied);
    EXPECT_EQ(set_attributes("C:\\EVIL.U01", kAttrHidden), kDosAccessDenied);
    struct stat st;
    ASSERT_EQ(stat(host('D', "victim.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    if (xattrs) {
        char b = 0;
        ASSERT_EQ(getxattr(host('D', "victim.txt").c_str(), "user.dos.attrib", &b, 1), 1);
        EXPECT_EQ(b, hidden);
    }
    // A link to a directory: the directory keeps its attributes too.
    ASSERT_EQ(make_directory("D:\\DIR"), 0);
    ASSERT_EQ(symlink(host('D', "DIR").c_str(), host('C', "dirlink").c_str()), 0);
    EXPECT_EQ(set_attributes("C:\\DIRLINK", kAttrHidden), kDosAccessDenied);
    // The start value 0xFF has every bit set, so a call that left it untouched would not pass for
    // the plain directory value.
    std::uint8_t attr = 0xFF;
    ASSERT_EQ(get_attributes("D:\\DIR", attr), 0);
    EXPECT_EQ(attr, kAttrDirectory);
}

TEST_F(Files, CreateKeepsGivenCaseAndReusesExistingName) {
    DosFile f;
    ASSERT_EQ(create_file("C:\\config.json", f), 0);
    ASSERT_EQ(f.write("1", 1), 0);
    ASSERT_EQ(f.close(), kDosOk);
    ASSERT_EQ(create_file("C:\\CONFIG.JSON", f), 0);  // the same file, truncated
    ASSERT_EQ(f.write("22", 2), 0);
    ASSERT_EQ(f.close(), kDosOk);
    EXPECT_EQ(read_host(host('C', "config.json")), "22");
    // The host tells the two spellings apart, so this shows that the second create used the
    // existing entry and made no second file beside it.
    EXPECT_FALSE(host_exists(host('C', "CONFIG.JSON")));
}

TEST_F(Files, DeleteRename) {
    write_host(host('C', "a.txt"), "a");
    write_host(host('C', "b.txt"), "b");
    EXPECT_EQ(delete_file("C:\\MISSING"), kDosFileNotFound);
    EXPECT_EQ(delete_file("C:\\"), kDosAccessDenied);
    // A rename does not overwrite: the target exists, so both files stay as they are.
    EXPECT_EQ(rename_file("C:\\A.TXT", "C:\\B.TXT"), kDosAccessDenied);
    EXPECT_EQ(rename_file("C:\\A.TXT", "D:\\A.TXT"), kDosNotSameDevice);
    EXPECT_EQ(rename_file("C:\\NONE.TXT", "C:\\C.TXT"), kDosFileNotFound);
    EXPECT_EQ(rename_file("C:\\A.TXT", "C:\\NODIR\\C.TXT"), kDosPathNotFound);
    ASSERT_EQ(rename_file("C:\\A.TXT", "C:\\C.TXT"), 0);
    EXPECT_EQ(read_host(host('C', "C.TXT")), "a");
    // The new name finds the file itself in a search that ignores case. That match must not count
    // as a target in the way, or a change of case would be refused.
    ASSERT_EQ(rename_file("C:\\C.TXT", "C:\\c.txt"), 0);  // case only
    EXPECT_EQ(read_host(host('C', "c.txt")), "a");
    EXPECT_FALSE(host_exists(host('C', "C.TXT")));
    ASSERT_EQ(make_directory("C:\\SUB"), 0);
    ASSERT_EQ(rename_file("C:\\C.TXT", "C:\\SUB\\MOVED.TXT"), 0);
    EXPECT_EQ(read_host(host('C', "SUB/MOVED.TXT")), "a");
    EXPECT_EQ(delete_file("c:\\b.txt"), 0);
}

TEST_F(Files, Directories) {
    EXPECT_EQ(make_directory("C:\\ONE"), 0);
    EXPECT_EQ(make_directory("C:\\one"), kDosAccessDenied);
    EXPECT_EQ(make_directory("C:\\NO\\TWO"), kDosPathNotFound);
    EXPECT_EQ(make_directory("E:\\X"), kDosPathNotFound);
    // The bar is not allowed in a DOS name, and the call answers as for a path that is not there.
    EXPECT_EQ(make_directory("C:\\B|D"), kDosPathNotFound);
    EXPECT_EQ(make_directory("C:\\ONE\\TWO"), 0);
    EXPECT_EQ(remove_directory("C:\\ONE"), kDosAccessDenied);  // not empty
    EXPECT_EQ(change_directory("C:\\ONE\\TWO"), 0);
    // TWO is empty, but it is the current directory. The change back to the root has to come
    // before the removal can succeed.
    EXPECT_EQ(remove_directory("C:\\ONE\\TWO"), kDosCurrentDirectory);
    EXPECT_EQ(change_directory("C:\\"), 0);
    EXPECT_EQ(remove_directory("C:\\ONE\\TWO"), 0);
    EXPECT_EQ(remove_directory("C:\\ONE\\TWO"), kDosPathNotFound);
    write_host(host('C', "file"), "");
    // A file of that name is not a folder, so for this call the path does not exist.
    EXPECT_EQ(remove_directory("C:\\FILE"), kDosPathNotFound);
    EXPECT_EQ(remove_directory("C:\\"), kDosAccessDenied);
    EXPECT_EQ(remove_directory("C:\\one"), 0);
}

TEST_F(Files, AttributesInExtendedAttribute) {
    write_host(host('C', "h.sys"), "x");
    std::uint8_t attr = 0xFF;
    ASSERT_EQ(get_attributes("C:\\H.SYS", attr), 0);
    EXPECT_EQ(attr, 0);
    ASSERT_EQ(set_attributes("C:\\H.SYS", kAttrHidden | kAttrSystem | kAttrArchive), 0);
    char b = 0;
    // The rest of the test needs the stored byte. Only the read-only bit is kept in the file's
    // mode, so without extended attributes the checks below could not hold.
    if (getxattr(host('C', "h.sys").c_str(), "user.dos.attrib", &b, 1) != 1) {
        GTEST_SKIP() << "file system without user extended attributes";
    }
    EXPECT_EQ(b, kAttrHidden | kAttrSystem | kAttrArchive);
    ASSERT_EQ(get_attributes("C:\\H.SYS", attr), 0);
    EXPECT_EQ(attr, kAttrHidden | kAttrSystem | kAttrArchive);
    // Setting replaces the whole set and adds nothing to it: hidden, system and archive are gone
    // afterwards.
    ASSERT_EQ(set_attributes("C:\\H.SYS", kAttrReadOnly), 0);
    ASSERT_EQ(get_attributes("C:\\H.SYS", attr), 0);
    EXPECT_EQ(attr, kAttrReadOnly);
    // Directory and volume say what an entry is, so they cannot be set on it.
    EXPECT_EQ(set_attributes("C:\\H.SYS", kAttrDirectory), kDosAccessDenied);
    EXPECT_EQ(set_attributes("C:\\H.SYS", kAttrVolume), kDosAccessDenied);
    EXPECT_EQ(get_attributes("C:\\NONE", attr), kDosFileNotFound);
    ASSERT_EQ(make_directory("C:\\DIR"), 0);
    ASSERT_EQ(get_attributes("C:\\DIR", attr), 0);
    EXPECT_EQ(attr, kAttrDirectory);
    ASSERT_EQ(set_attributes("C:\\DIR", kAttrHidden), 0);
    ASSERT_EQ(get_attributes("C:\\DIR", attr), 0);
    EXPECT_EQ(attr, kAttrDirectory | kAttrHidden);
    // Creating with attributes.
    DosFile f;
    ASSERT_EQ(create_file("C:\\NEW.SYS", f, kAttrHidden | kAttrReadOnly), 0);
    // Read-only binds later opens, not the handle that created the file.
    ASSERT_EQ(f.write("still writable", 14), 0);
    ASSERT_EQ(f.close(), kDosOk);
    ASSERT_EQ(get_attributes("C:\\NEW.SYS", attr), 0);
    EXPECT_EQ(attr, kAttrHidden | kAttrReadOnly);
}

TEST_F(Files, DatesRoundTripAndClamp) {
    write_host(host('C', "d.txt"), "x");
    // A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day below.
    // A time holds hours from bit 11, minutes from bit 5 and seconds in steps of two, so 58 is
    // stored as 29.
    const std::uint16_t date = ((2001 - 1980) << 9) | (9 << 5) | 8;
    const std::uint16_t time = (13 << 11) | (45 << 5) | (58 / 2);
    ASSERT_EQ(set_file_date_time("C:\\D.TXT", date, time), 0);
    std::uint16_t d = 0, t = 0;
    ASSERT_EQ(get_file_date_time("C:\\D.TXT", d, t), 0);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
    EXPECT_EQ(get_file_date_time("C:\\NONE", d, t), kDosFileNotFound);

    dos_date_time_from_unix(0, d, t);  // 1970 clamps to 1980-01-01 00:00:00
    EXPECT_EQ(d, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(t, 0);
    // 2^40 seconds lie tens of thousands of years ahead. The year field ends at 127, so the result
    // is held to the last stamp there is, 2107-12-31 23:59:58.
    dos_date_time_from_unix(std::int64_t(1) << 40, d, t);
    EXPECT_EQ(d, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);
    std::int64_t u = unix_from_dos_date_time(date, time | 1);  // 2-second steps
    dos_date_time_from_unix(u, d, t);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time | 1);
    // One second more makes 59, and 59 / 2 is 29 again, the same stamp.
    dos_date_time_from_unix(u + 1, d, t);
    EXPECT_EQ(t, time | 1);  // an odd second rounds down
}

// DOS stamps are local time. Around a daylight-saving change the local
// time that a stamp names must be the one mktime gives (the reference the
// layer keeps to), and a file dated on either side of the change must read
// back the stamp it was given. Zones: a whole-hour change in spring and
// autumn on both hemispheres, and a half-hour change (Lord Howe Island).
TEST_F(Files, DatesAcrossDaylightSavingChanges) {
    struct Zone {
        const char* tz;
        int year;
        int months[2];  // the months of the two changes
    };
    // The rules are spelled out in the POSIX form, so the test does not depend on the zone files
    // installed. M3.5.0 is the last Sunday of March, and an offset of -1 means one hour east of
    // UTC.
    const Zone zones[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2021, {3, 10}},
        {"EST5EDT,M3.2.0,M11.1.0", 2019, {3, 11}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2020, {4, 10}},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 2022, {4, 10}},
    };
    const char* saved = std::getenv("TZ");
    // The value is copied before the first setenv(), which may change or free the string that
    // getenv() returned. Afterwards the pointer only tells whether TZ was set at all.
    const std::string saved_tz = saved ? saved : "";
    int skipped = 0;
    for (const Zone& zone : zones) {
        setenv("TZ", zone.tz, 1);
        // The C library takes the new zone over here, before mktime() and the conversions are
        // compared.
        tzset();
        for (int month : zone.months) {
            // Every half hour (and the last stamp of each hour) of the month.
            for (int day = 1; day <= 31; ++day) {
                for (int hour = 0; hour < 24; ++hour) {
                    for (int minute : {0, 30, 59}) {
                        const std::uint16_t date = static_cast<std::uint16_t>(
                            ((zone.year - 1980) << 9) | (month << 5) | day);
                        // Minute 59 carries 29 in the seconds field, which is 58 seconds: the last
                        // stamp of the hour, right before a change on the full hour.
                        const std::uint16_t time = static_cast<std::uint16_t>(
                            (hour << 11) | (minute << 5) | (minute == 59 ? 29 : 0));
                        std::tm tm{};
                        tm.tm_year = zone.year - 1900;
                        tm.tm_mon = month - 1;
                        tm.tm_mday = day;
                        tm.tm_hour = hour;
                        tm.tm_min = minute;
                        tm.tm_sec = minute == 59 ? 58 : 0;
                        // With -1 mktime() works out for itself whether summer time is in force,
                        // since a DOS stamp does not say.
                        tm.tm_isdst = -1;
                        const std::int64_t reference = std::mktime(&tm);
                        const std::int64_t ours = unix_from_dos_date_time(date, time);
                        std::uint16_t d = 0, t = 0;
                        dos_date_time_from_unix(reference, d, t);
                        // A local time that occurs comes back unchanged from the conversion to a
                        // moment and back. One that the change skips comes back as another time.
                        const bool exists = d == date && t == time;
                        dos_date_time_from_unix(ours, d, t);
                        const bool ours_exists = d == date && t == time;
                        SCOPED_TRACE(std::string(zone.tz) + " " + std::to_string(month) + "/" +
                                     std::to_string(day) + " " + std::to_string(hour) + ":" +
                                     std::to_string(minute));
                        // The sweep runs to day 31 in every month, so a date such as 31 April
                        // turns up and mktime() moves it to 1 May. Such a stamp is passed over
                        // where both sides agree, and so is not counted as skipped by a change.
                        if (day > 28 && !exists && !ours_exists && ours == reference) continue;
                        if (exists) {
                            // A time that occurs: ours names it too; when it
                            // occurs twice either moment is right.
                            EXPECT_TRUE(ours_exists);
                            if (ours != reference) {
                                // When the clock is set back, the same local time names two
                                // moments that lie one change apart. That is an hour, or half an
                                // hour for the last zone, so the difference is a multiple of 1800
                                // seconds.
                                EXPECT_EQ(std::abs(ours - reference) % 1800, 0);
                            }
                        } else {
                            // A time the change skips: read with the offset
                            // in force before the change, as mktime reads it.
                            EXPECT_EQ(ours, reference);
                            // In the last zone the clock jumps from 2:00 to 2:30, so of the
                            // minutes tried only 2:00 falls into the gap. A jump of a full hour
                            // skips 2:00, 2:30 and 2:59.
                            ++skipped;
                        }
                    }
                }
            }
        }
        // A real file dated just before and just after the spring change.
        for (int hour : {1, 4}) {
            // For the first zone this is 28 March 2021, the day of the change itself: 01:17:06
            // lies before the jump at 2:00 and 04:17:06 after it.
            const std::uint16_t date =
                static_cast<std::uint16_t>(((zone.year - 1980) << 9) | (zone.months[0] << 5) | 28);
            const std::uint16_t time = static_cast<std::uint16_t>(hour << 11 | 17 << 5 | 3);
            write_host(host('C', "dst.txt"), "x");
            ASSERT_EQ(set_file_date_time("C:\\DST.TXT", date, time), 0);
            std::uint16_t d = 0, t = 0;
            ASSERT_EQ(get_file_date_time("C:\\DST.TXT", d, t), 0);
            EXPECT_EQ(d, date);
            EXPECT_EQ(t, time);
        }
    }
    // An unset TZ and an empty one do not mean the same, so a variable that was not there is
    // removed again rather than set to nothing.
    if (saved) {
        setenv("TZ", saved_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_GT(skipped, 0);  // the sweep met the changes
}

// Opening for adding: only a regular file is opened, and what else the name
// is comes back as its kind; a pipe is never waited on.
TEST_F(Files, OpenRegularFileOpensOnlyRegularFiles) {
    write_host(host('C', "plain.txt"), "data");
    ASSERT_EQ(symlink(host('C', "plain.txt").c_str(), host('C', "link.txt").c_str()), 0);
    ASSERT_EQ(symlink(host('C', "gone.txt").c_str(), host('C', "dangling.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(host('C', "pipe").c_str(), 0644), 0);
    ASSERT_EQ(make_directory("C:\\DIR"), 0);
    // The kind tells the caller why an open was denied: a link, a pipe and a folder share one
    // error code.
    struct Case {
        const char* name;
        std::int16_t rc;
        EntryKind kind;
    };
    const Case cases[] = {
        {"C:\\PLAIN.TXT", kDosOk, EntryKind::regular},
        {"C:\\LINK.TXT", kDosAccessDenied, EntryKind::symbolic_link},
        {"C:\\DANGLING.TXT", kDosAccessDenied, EntryKind::symbolic_link},
        {"C:\\PIPE", kDosAccessDenied, EntryKind::special},
        {"C:\\DIR", kDosAccessDenied, EntryKind::directory},
        {"C:\\NONE.TXT", kDosFileNotFound, EntryKind::missing},
        {"C:\\NODIR\\NONE.TXT", kDosPathNotFound, EntryKind::missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosFile f;
        // The start value is the one kind that a failed open must not report, so each of the other
        // kinds has to come from the call.
        EntryKind kind = EntryKind::regular;
        EXPECT_EQ(open_regular_file(c.name, f, kind), c.rc);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(f.is_open(), c.rc == kDosOk);
    }
    DosFile f;
    EntryKind kind;
    ASSERT_EQ(open_regular_file("C:\\plain.TXT", f, kind), 0);
    // The handle can read as well, and it stands at the start of the file after the open.
    char buf[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(f.read(buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), "data");
}

// What a handle says of its file matches what the calls by name say.
TEST_F(Files, HandleFactsMatchTheCallsByName) {
    write_host(host('C', "f.bin"), std::string(1234, 'z'));
    const std::uint16_t date = ((2003 - 1980) << 9) | (7 << 5) | 4;
    const std::uint16_t time = (10 << 11) | (20 << 5) | 15;
    ASSERT_EQ(set_file_date_time("C:\\F.BIN", date, time), 0);
    const char bits = kAttrHidden | kAttrArchive;
    const bool xattrs = setxattr(host('C', "f.bin").c_str(), "user.dos.attrib", &bits, 1, 0) == 0;
    // This comes after setxattr(), because the host lets an ordinary user store the attribute only
    // while the file is writable.
    ASSERT_EQ(chmod(host('C', "f.bin").c_str(), 0444), 0);
    DosFile f;
    ASSERT_EQ(open_file("C:\\F.BIN", OpenMode::read, f), 0);
    FileFacts facts;
    ASSERT_EQ(f.get_facts(facts), 0);
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(facts.size, 1234);
    EXPECT_EQ(facts.date, date);
    EXPECT_EQ(facts.time, time);
    std::uint8_t attr = 0;
    ASSERT_EQ(get_attributes("C:\\F.BIN", attr), 0);
    EXPECT_EQ(facts.attr, attr);
    // The byte comes from two places: read-only from the missing write bits of the mode, the
    // others from the extended attribute.
    EXPECT_EQ(facts.attr, kAttrReadOnly | (xattrs ? bits : 0));
    EXPECT_EQ(f.close(), kDosOk);
    EXPECT_EQ(f.get_facts(facts), kDosInvalidHandle);
}

// A look that is given the attribute byte read through the handle at or
// after a moment takes it only for a file that has not changed since that
// moment; any change of the file after it (its bytes, its attributes, its
// mode or its date) has the byte read again. The byte given here differs
// from the file's, so that the facts show which one the look took; every
// other fact is the file's as it is at the look.
TEST_F(Files, ALookTakesAGivenAttributeByteOnlyForAFileUnchangedSinceItWasRead) {
    // Tried once on a file of its own, so that the cases below know whether an attribute byte can
    // be stored here.
    const bool xattrs = [&] {
        write_host(host('C', "probe"), "");
        const char bit = kAttrArchive;
        return setxattr(host('C', "probe").c_str(), "user.dos.attrib", &bit, 1, 0) == 0;
    }();
    const struct {
        const char* change;  // made after the byte was read
        bool byte_kept;
    } cases[] = {
        {"none", true},        {"bytes written", false},
        {"hidden set", false}, {"made read-only", false},
        {"date set", false},
    };
    // The file holds the archive bit or nothing, so the system bit in a result can only have come
    // from this argument.
    const std::uint8_t given = kAttrSystem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string path = host('C', "f.dat");
        write_host(path, "twelve bytes");
        chmod(path.c_str(), 0644);
        if (xattrs) {
            const char bit = kAttrArchive;
            ASSERT_EQ(setxattr(path.c_str(), "user.dos.attrib", &bit, 1, 0), 0);
        }
        DosFile f;
        ASSERT_EQ(open_file("C:\\F.DAT", OpenMode::read, f), kDosOk);
        FileFacts facts;
        FileIdentity identity;
        // A change made too soon after the last one could carry the same time stamp and go
        // unnoticed. Once the identity is settled, the next change is sure to show.
        ASSERT_TRUE(test_support::wait_until(
            [&] { return f.look(facts, identity) == kDosOk && identity.settled; }));
        // The moment is taken before the byte is read. In the other order a change between the two
        // would lie before the moment, and an outdated byte would be accepted.
        const std::int64_t since = change_clock_now();
        EXPECT_EQ(f.attribute_byte(), xattrs ? kAttrArchive : 0);
        const std::string change = c.change;
        // Both texts are 12 bytes long, so the size does not give the change away.
        if (change == "bytes written") write_host(path, "other twelve");
        if (change == "hidden set") {
            ASSERT_EQ(set_attributes("C:\\F.DAT", kAttrHidden), kDosOk);
        }
        if (change == "made read-only") {
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        if (change == "date set") {
            ASSERT_EQ(set_file_date_time("C:\\F.DAT", (20 << 9) | (1 << 5) | 1, 0), kDosOk);
        }
        FileFacts now;
        FileIdentity now_identity;
        // A plain look reads everything anew and is the measure for the look with the given byte.
        ASSERT_EQ(f.look(now, now_identity), kDosOk);
        FileFacts taken;
        FileIdentity taken_identity;
        ASSERT_EQ(f.look_with_attribute_byte(given, since, taken, taken_identity), kDosOk);
        EXPECT_TRUE(taken_identity.same_as(now_identity));
        EXPECT_EQ(taken.regular, now.regular);
        EXPECT_EQ(taken.size, now.size);
        EXPECT_EQ(taken.date, now.date);
        EXPECT_EQ(taken.time, now.time);
        EXPECT_EQ(taken.attr, c.byte_kept ? given : now.attr);
        // One case leaves the file read-only, and the next round has to write to it again.
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    DosFile closed;
    FileFacts facts;
    FileIdentity identity;
    // A closed handle is refused before the given byte counts for anything, and attribute_byte(),
    // which returns no error code, answers 0.
    EXPECT_EQ(closed.look_with_attribute_byte(given, 0, facts, identity), kDosInvalidHandle);
    EXPECT_EQ(closed.attribute_byte(), 0);
}

TEST_F(Files, HandleDateSurvivesLaterWrites) {
    DosFile f;
    ASSERT_EQ(create_file("C:\\T.BIN", f), 0);
    const std::uint16_t date = ((1995 - 1980) << 9) | (5 << 5) | 17;
    const std::uint16_t time = (8 << 11) | (30 << 5);
    ASSERT_EQ(f.set_date_time(date, time), 0);
    // On the host a write moves the file's time to the present. The date set on the handle must
    // still be the one in force after close().
    ASSERT_EQ(f.write("abc", 3), 0);
    ASSERT_EQ(f.close(), 0);
    std::uint16_t d = 0, t = 0;
    ASSERT_EQ(get_file_date_time("C:\\T.BIN", d, t), 0);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
}

TEST_F(Files, MovedHandleKeepsTheFile) {
    DosFile a;
    ASSERT_EQ(create_file("C:\\M.BIN", a), 0);
    // A move leaves the source closed, so just one handle owns the file at a time. The position
    // moves along with it: the write through the third handle adds to the first one's byte instead
    // of replacing it.
    DosFile b(std::move(a));
    EXPECT_FALSE(a.is_open());
    EXPECT_EQ(b.write("z", 1), 0);
    DosFile c;
    c = std::move(b);
    EXPECT_EQ(c.write("z", 1), 0);
    ASSERT_EQ(c.close(), kDosOk);
    EXPECT_EQ(read_host(host('C', "M.BIN")), "zz");
}

// A handle that made a file knows its first bytes from its own writes;
// the program test on the handle must judge the bytes the file holds,
// however the writes came (in pieces, over each other, past a gap).
TEST_F(Files, ProgramTestOnAHandleJudgesWhatTheFileHolds) {
    // One write of a case: the offset to seek to, then the bytes. An offset past the end leaves a
    // gap that reads as zero bytes.
    struct Write {
        std::int64_t at;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;
        bool program;
    };
    const std::vector<Case> cases = {
        {"in one write", {{0, "#!/bin/sh\n"}}, true},
        {"in pieces", {{0, "#"}, {1, "!"}, {2, "/bin/sh\n"}}, true},
        {"head written over", {{0, "#!/bin/sh\n"}, {0, "ab"}}, false},
        {"head written last", {{0, "ab/bin/sh\n"}, {0, "#!"}}, true},
        {"a gap at the start", {{2, "/bin/sh\n"}}, false},
        {"a gap filled later",
         {{6, "x"},
          {0,
           "\x7f"
           "ELF"}},
         true},
        {"too short", {{0, "#"}}, false},
    };
    // One handle for every file, so that nothing of the file before it
    // can pass for the new file's first bytes.
    DosFile f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(host('C', "PROG"));
        ASSERT_EQ(create_new_file("C:\\PROG", f), 0);
        // The order matters as much as the bytes: "ab/bin/sh" followed by "#!" at 0 leaves
        // "#!/bin/sh", a program, while "ab" written over "#!" leaves none.
        for (const Write& w : c.writes) {
            ASSERT_EQ(f.seek(w.at), 0);
            ASSERT_EQ(f.write(w.bytes.data(), w.bytes.size()), 0);
        }
        // The test is made on the open handle, after the last write. It succeeds for a file that
        // is no program too, and merely leaves the execute bits off.
        ASSERT_EQ(f.give_program_execute_bits(), 0);
        ASSERT_EQ(f.close(), 0);
        struct stat st {};
        ASSERT_EQ(stat(host('C', "PROG").c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & 0100) != 0, c.program);
    }
}

TEST(DosErrors, Table) {
    // Several host errors share one DOS code, so the way back is not unique: EACCES, EPERM and
    // EROFS all become 5, and a full disk and a failing one both become a write fault.
    struct {
        int err;
        std::int16_t dos;
    } cases[] = {{0, 0},
                 {ENOENT, 2},
                 {ENOTDIR, 3},
                 {EMFILE, 4},
                 {EACCES, 5},
                 {EPERM, 5},
                 {EROFS, 5},
                 {EBADF, 6},
                 {ENOMEM, 8},
                 {ENOEXEC, 11},
                 {EXDEV, 17},
                 {ENOSPC, kDosWriteFault},
                 {EIO, kDosWriteFault},
                 {EEXIST, 80}};
    for (auto& c : cases) EXPECT_EQ(dos_error_from_errno(c.err), c.dos) << c.err;
}

}  // namespace

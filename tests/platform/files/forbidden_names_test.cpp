// Names with characters DOS forbids, through every call that creates, opens
// or changes an entry: each answers "path not found" (3) or "file not found"
// (2), and nothing appears on the host under any spelling.

#include <filesystem>
#include <set>

#include "platform/files.h"
#include "platform/text_files.h"
#include "temp_drive.h"

namespace {

using namespace platform;

class ForbiddenNames : public tuvk_test::TempDrives {
  protected:
    std::set<std::string> host_entries() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_base)) {
            out.insert(e.path().string());
        }
        return out;
    }
};

TEST_F(ForbiddenNames, EveryCallRefusesWithoutTouchingTheHost) {
    std::filesystem::create_directory(host('C') + "/Games");
    std::ofstream(host('C') + "/Games/old.txt") << "x";
    const std::set<std::string> before = host_entries();
    struct Case {
        const char* path;
        std::int16_t error;  // 3 when the bad character is in a directory part
    } cases[] = {
        {"C:\\GAMES\\NEW?.TXT", 2}, {"C:\\GAMES\\A*B", 2},      {"C:\\GAMES\\A<B.TXT", 2},
        {"C:\\GAMES\\A>B", 2},      {"C:\\GAMES\\A|B", 2},      {"C:\\GAMES\\A\"B", 2},
        {"C:\\GAMES\\X:Y", 2},      {"C:\\GAMES\\TAB\tX", 2},   {"C:\\GA|ES\\NEW.TXT", 3},
        {"C:\\NE<W\\NEW.TXT", 3},   {"C:\\GAMES\\A\x01\\B", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DosFile f;
        EXPECT_EQ(create_file(c.path, f), c.error);
        EXPECT_EQ(create_new_file(c.path, f), c.error);
        EXPECT_EQ(open_file(c.path, OpenMode::read_write, f), c.error);
        EXPECT_EQ(make_directory(c.path), 3);  // DOS's make-directory says 3 for any bad name
        EXPECT_EQ(rename_file("C:\\GAMES\\OLD.TXT", c.path), c.error);
        EXPECT_EQ(write_text_file_atomically(c.path, {"line"}), c.error);
        EXPECT_EQ(set_attributes(c.path, kAttrHidden), c.error);
        EXPECT_EQ(delete_file(c.path), c.error);
    }
    EXPECT_EQ(host_entries(), before);
}

}  // namespace

// ziptool's command line end to end: the help and usage errors (each naming
// the value that is wrong), and extraction over files that already exist
// (a changed file is left alone and named unless -o is given); list and
// test over a directory longer than one read of it, sound and damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zip_test_support.h"

namespace {

using zip_test::kZiptool;
using zip_test::read_host;
using zip_test::run;
using zip_test::sh_quote;
using zip_test::write_host;

class ZiptoolCommandLine : public zip_test::HostDirTest {
  protected:
    struct Result {
        int code;
        std::string out;
        std::string err;
    };
    Result ziptool(const std::string& args) {
        const std::string out = m_base + "/stdout";
        const std::string err = m_base + "/stderr";
        const int code =
            run(sh_quote(kZiptool) + " " + args + " >" + sh_quote(out) + " 2>" + sh_quote(err));
        return {code, read_host(out), read_host(err)};
    }
};

TEST_F(ZiptoolCommandLine, HelpAndUsageErrors) {
    struct Case {
        const char* args;
        int code;
        const char* out;  // in standard output ("" for none at all)
        const char* err;  // in standard error ("" for none at all)
    };
    const Case cases[] = {
        {"-h", 0, "ziptool extract [-o] ARCHIVE DIR", ""},
        {"--help", 0, "ziptool add [-m best", ""},
        {"", 1, "", "usage:"},
        {"frob", 1, "", "unknown command \"frob\""},
        {"add -l 0 a.zip dir", 1, "", "-l 0: the level must be a number from 1 to 9"},
        {"add -l 5x a.zip dir", 1, "", "-l 5x: the level"},
        {"add -i 3,960 a.zip dir", 1, "", "-i 3,960: the match length must be"},
        {"add -i 4,961 a.zip dir", 1, "", "-i 4,961: the repetitions must be"},
        {"add -i 4 a.zip dir", 1, "", "-i 4: needs MATCH,REPS"},
        {"add -m fast a.zip dir", 1, "", "-m fast: the method must be"},
        {"extract -o a.zip", 1, "", "usage: ziptool extract [-o] ARCHIVE DIR"},
    };
    for (const Case& c : cases) {
        const Result r = ziptool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "") << c.args;
        } else {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ":\n" << r.out;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "") << c.args;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ":\n" << r.err;
        }
        // A help request is not mistaken for a command.
        EXPECT_EQ(r.err.find("unknown command \"-"), std::string::npos) << c.args;
    }
}

// A file that exists with other contents is the user's work: extract leaves
// it, names it and ends with exit code 6, while the other entries (a file
// that holds the entry's very bytes among them) arrive; -o replaces it.
TEST_F(ZiptoolCommandLine, ExtractOverwritesAChangedFileOnlyWithO) {
    const std::string src = m_base + "/src";
    write_host(src + "/changed.txt", "archived\n");
    write_host(src + "/sub/same.txt", "same\n");
    write_host(src + "/new.txt", "new\n");
    const std::string archive = m_base + "/a.zip";
    ASSERT_EQ(ziptool("add " + sh_quote(archive) + " " + sh_quote(src)).code, 0);

    const std::string out = m_base + "/out";
    write_host(out + "/changed.txt", "edited by the user\n");
    write_host(out + "/sub/same.txt", "same\n");
    Result r = ziptool("extract " + sh_quote(archive) + " " + sh_quote(out));
    EXPECT_EQ(r.code, 6);
    EXPECT_NE(r.err.find("changed.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-o"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("same.txt"), std::string::npos) << r.err;
    EXPECT_EQ(read_host(out + "/changed.txt"), "edited by the user\n");
    EXPECT_EQ(read_host(out + "/sub/same.txt"), "same\n");
    EXPECT_EQ(read_host(out + "/new.txt"), "new\n");

    r = ziptool("extract -o " + sh_quote(archive) + " " + sh_quote(out));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_host(out + "/changed.txt"), "archived\n");
}

// list and test walk the directory as they go: a fault near its end is
// still reported before any entry is listed or tested, and a sound one of
// thousands of entries is listed and tested whole, in directory order.
TEST_F(ZiptoolCommandLine, ListAndTestReportADamagedDirectoryBeforeAnyEntry) {
    std::vector<zip_test::HandEntry> entries;
    std::string listed;
    for (int i = 0; i < 3000; ++i) {
        entries.push_back(zip_test::hand_entry("dir/file_" + std::to_string(i) + ".txt",
                                               "entry " + std::to_string(i) + "\n", i % 2 ? 8 : 0));
        listed += "OK     " + entries.back().name + "\n";
    }
    const std::string sound = zip_test::build_archive(entries);
    write_host(m_base + "/sound.zip", sound);
    std::string damaged = sound;
    damaged[damaged.rfind(std::string("PK\x01\x02", 4)) + 2] = 3;
    write_host(m_base + "/damaged.zip", damaged);

    Result r = ziptool("test " + sh_quote(m_base + "/sound.zip"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, listed + "3000 of 3000 entries sound\n");
    r = ziptool("list " + sh_quote(m_base + "/sound.zip"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3001);
    EXPECT_NE(r.out.find(" dir/file_2999.txt\n"), std::string::npos);

    for (const char* command : {"test", "list"}) {
        r = ziptool(std::string(command) + " " + sh_quote(m_base + "/damaged.zip"));
        EXPECT_EQ(r.code, 4) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_NE(r.err.find("9964"), std::string::npos) << command << ": " << r.err;
    }
}

}  // namespace

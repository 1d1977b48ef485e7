// The compact name table of a folder listing: case-folded finds with the
// first name in byte order, removal, growth, and the digest that tells two
// readings of a folder apart.

#include "folder_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::detail::FolderNames;

std::string found_or_none(const FolderNames& names, std::string_view want) {
    std::string found;
    return names.find(want, found) ? found : "<none>";
}

TEST(FolderNames, FindsWithoutRegardToCaseTheFirstInByteOrder) {
    FolderNames names;
    for (const char* n : {"readme.TXT", "README.txt", "Readme.txt", "other", "x"}) names.add(n);
    names.add("other");  // held once
    EXPECT_EQ(names.count(), 5u);
    const struct {
        const char* want;
        const char* found;
    } cases[] = {
        {"README.TXT", "README.txt"}, {"readme.txt", "README.txt"},
        {"OTHER", "other"},           {"X", "x"},
        {"readme", "<none>"},         {"", "<none>"},
        {"readme.txt.", "<none>"},    {"othe", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(found_or_none(names, c.want), c.found) << c.want;
    // Preferring the exact name: the same answers, unless want is held as it is.
    for (const char* want : {"README.TXT", "Readme.txt", "readme.TXT", "readme", "X"}) {
        std::string found;
        const std::string want_s = want;
        const bool held = want_s == "Readme.txt" || want_s == "readme.TXT";
        EXPECT_EQ(names.find_preferring_exact(want, found) ? found : "<none>",
                  held ? want_s : found_or_none(names, want))
            << want;
    }
    names.remove("README.txt");
    EXPECT_EQ(found_or_none(names, "README.TXT"), "Readme.txt");
    names.remove("Readme.txt");
    names.remove("nothing");  // not held: no change
    EXPECT_EQ(found_or_none(names, "README.TXT"), "readme.TXT");
    names.remove("readme.TXT");
    EXPECT_EQ(found_or_none(names, "README.TXT"), "<none>");
    EXPECT_EQ(names.count(), 2u);
    names.add("README.txt");  // back after removal
    EXPECT_EQ(found_or_none(names, "readme.txt"), "README.txt");
    // Bytes beyond ASCII are compared as they are.
    names.add("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(found_or_none(names, "\xc3\xa9T\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(found_or_none(names, "\xc3\x89T\xc3\x89"), "<none>");
}

// Tens of thousands of names, many removed on the way: every name left is
// found in any case, every one removed is gone, and the digest equals that
// of the same names added in another order.
TEST(FolderNames, GrowsAndRemovesAtScale) {
    FolderNames names;
    FolderNames same;
    constexpr int kNames = 30000;
    for (int i = 0; i < kNames; ++i) names.add("file_number_" + std::to_string(i) + ".txt");
    for (int i = 0; i < kNames; i += 3) names.remove("file_number_" + std::to_string(i) + ".txt");
    for (int i = kNames - 1; i >= 0; --i) {
        if (i % 3 != 0) same.add("file_number_" + std::to_string(i) + ".txt");
    }
    EXPECT_EQ(names.count(), same.count());
    EXPECT_EQ(names.digest(), same.digest());
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "file_number_" + std::to_string(i) + ".txt";
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(found_or_none(names, upper), i % 3 == 0 ? "<none>" : name);
    }
    same.add("one more");
    EXPECT_NE(names.digest(), same.digest());
    same.remove("one more");
    same.remove("file_number_1.txt");
    same.add("file_number_1.TXT");  // a name of the same count, another case
    EXPECT_EQ(names.count(), same.count());
    EXPECT_NE(names.digest(), same.digest());
    names.clear();
    EXPECT_EQ(names.count(), 0u);
    EXPECT_EQ(found_or_none(names, "FILE_NUMBER_1.TXT"), "<none>");
}

}  // namespace

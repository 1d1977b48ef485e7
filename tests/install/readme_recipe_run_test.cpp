// The README's recipe for running the installer, taken from the README as
// written and run in a fresh home directory (nothing made beforehand), with
// the build tree where the recipe expects it.

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "install_harness.h"

namespace install_test {
namespace {

// The command lines of the README's indented block that follows `marker`.
std::vector<std::string> readme_block_after(const std::string& marker) {
    std::ifstream in(fs::path(TUVK_SOURCE_DIR) / "README.md");
    std::vector<std::string> lines;
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (!found) {
            found = line.find(marker) != std::string::npos;
            continue;
        }
        if (line.rfind("      ", 0) == 0) {
            lines.push_back(line.substr(6));
        } else if (!lines.empty()) {
            break;
        }
    }
    return lines;
}

TEST(ReadmeRecipe, InstallRecipeWorksInAFreshHome) {
    const std::vector<std::string> recipe = readme_block_after("run it by path");
    ASSERT_FALSE(recipe.empty()) << "the README's install recipe was not found";
    std::string script;
    for (const std::string& line : recipe) script += line + "\n";
    ASSERT_NE(script.find("./install"), std::string::npos) << script;

    std::string pattern = test_support::temp_dir() + "/tuvk_readme_XXXXXX";
    const fs::path root = mkdtemp(pattern.data());
    const fs::path home = root / "home";
    const fs::path checkout = root / "checkout";
    fs::create_directories(home);
    fs::create_directories(checkout);
    // The recipe runs from the top of a checkout whose build tree is build/.
    fs::create_directory_symlink(TUVK_BINARY_DIR, checkout / "build");
    write_file(root / "recipe.sh", script);
    // Accept the source and the proposed directory, Yes to creating it, OK
    // to the closing box.
    write_file(root / "keys.txt", "Tab Enter Enter Enter\n");
    const std::string command = "cd '" + checkout.string() + "' && env -u TUVKPRO -u TUVK_DRIVES" +
                                " 'HOME=" + home.string() +
                                "' TUVK_FAST=1 'TUVK_KEYS=" + (root / "keys.txt").string() +
                                "' bash '" + (root / "recipe.sh").string() + "' </dev/null >'" +
                                (root / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = test_support::read_file(root / "out.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << out;
    EXPECT_NE(out.find("The installation process is complete."), std::string::npos) << out;
    const fs::path installed = home / "dos" / "c" / "TUVKPRO";
    // The launcher and every archiver it may start, the Crush stand-in too.
    for (const char* name : {"TUVKPRO", "PKZIP.EXE", "PKUNZIP.EXE", "ARJ.EXE", "LHA.EXE",
                             "CRUSH.EXE", "UNCRUSH.EXE"}) {
        EXPECT_TRUE(fs::exists(installed / name)) << name << "\n" << out;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace install_test

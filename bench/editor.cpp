// The editor's speed: CPU time of TVFPRO (user + system, from the child's
// resource usage) for starting to its main menu and leaving, and for opening
// an information file from the command line, saving it and leaving. Runs
// headless with key scripts in a scratch drive; prints the median of 15 runs
// of each. The editor has no outside peer to measure beside it, so the
// launcher's own reading of the same file (TUVKPRO NAME /TEST) is measured
// as the reference.
//
// usage: bench_editor   (finds TVFPRO, TUVKPRO and the data files beside
// its own build directory)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a shell command line and answers the CPU milliseconds its children used.
double cpu_ms(const std::string& command) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int, char** argv) {
    const fs::path build = fs::canonical(fs::path(argv[0])).parent_path().parent_path();
    const fs::path root =
        fs::temp_directory_path() / ("tuvk_bench_editor_" + std::to_string(getpid()));
    const fs::path home = root / "c" / "TUVKPRO";
    fs::create_directories(home);
    fs::copy_file(build / "data" / "TVFPRO.HLP", home / "TVFPRO.HLP");
    fs::copy_file(build / "data" / "ERRORS.OPL", home / "ERRORS.OPL");
    std::ofstream(home / "TUVKPRO.INI") << "[OPTIONS]\r\nUserInterface=ADVANCED\r\n";
    std::ofstream(home / "PROG.TVD")
        << "[TVF]\r\nProgramDrive=C:\r\nProgramDirectory=\\APPS\r\nProgramName=PROG.EXE\r\n"
           "CompressedFileName=PROG\r\nCompressionType=ZIP\r\nUseINCommands=YES\r\n"
           "INCommand=ECHO ONE\r\nINCommand=ECHO TWO\r\n";
    auto run = [&](const std::string& program, const std::string& args, const std::string& keys) {
        std::ofstream(root / "keys") << keys << "\n";
        return cpu_ms("cd '" + root.string() + "' && TUVK_DRIVES='C=" + (root / "c").string() +
                      "' TUVK_UI=headless TUVK_FAST=1 TUVK_KEYS='" + (root / "keys").string() +
                      "' TUVKPRO='C:\\TUVKPRO' '" + program + "' " + args +
                      " </dev/null >/dev/null 2>&1");
    };
    const std::string editor = (build / "editor" / "TVFPRO").string();
    const std::string launcher = (build / "runtime" / "TUVKPRO").string();
    std::vector<double> start, open_save, reference;
    for (int i = 0; i < 15; ++i) {
        start.push_back(run(editor, "", "Esc Enter"));
        open_save.push_back(run(editor, "PROG", "Alt+S Enter Esc Enter"));
        reference.push_back(run(launcher, "PROG /TEST", ""));
    }
    std::printf("editor start to menu and exit:        %6.2f ms CPU (median of 15)\n",
                median(start));
    std::printf("editor open, save and close a file:   %6.2f ms CPU (median of 15)\n",
                median(open_save));
    std::printf("launcher reading the same file /TEST: %6.2f ms CPU (median of 15)\n",
                median(reference));
    std::printf("ratio open-save-close / launcher /TEST: %.2f\n",
                median(open_save) / std::max(0.01, median(reference)));
    fs::remove_all(root);
    return 0;
}

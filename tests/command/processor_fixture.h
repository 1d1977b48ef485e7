/*
 * Gives each test a throwaway pair of DOS drives and a way to start the command processor against
 * them. SetUp makes the two directories and names them in the environment, tests put batch files
 * and logging stub programs there, and run starts the processor and gathers its output. Stubs
 * append to one shared log, so a test can check what ran, with which arguments and in which
 * directory. The child gets its settings through the environment, so a test must change variables
 * before it calls run.
 */
#pragma once
// Runs the real command processor binary in a temporary directory mapped as
// drive C: (and D:), capturing its output, error output and exit status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_helpers.h"

extern char** environ;

struct ProcessorRun {
    // Stays -1 when the pipes or the spawn fail; a child killed by SIGKILL gives -9.
    int status = -1;  // exit code, or -signal when the processor died of a signal
    std::string out;
    std::string err;
};

class ProcessorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X's, so the string must be writable and holds the
        // directory's path afterwards.
        std::string pattern = test_support::temp_dir() + "/tuvk-command-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "C");
        std::filesystem::create_directories(m_root / "D");
        setenv("TUVK_DRIVES",
               ("C=" + (m_root / "C").string() + ";D=" + (m_root / "D").string()).c_str(), 1);
        setenv("TUVK_PATH", "", 1);
        unsetenv("COMSPEC");
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Host path of a file on drive C: or D: ("C/GAMES/RUN.BAT").
    std::filesystem::path host(const std::string& relative) const { return m_root / relative; }

    void put(const std::string& relative, const std::string& bytes, bool executable = false) {
        std::filesystem::create_directories(host(relative).parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before chmod or a run.
        std::ofstream(host(relative), std::ios::binary | std::ios::trunc) << bytes;
        if (executable) chmod(host(relative).c_str(), 0755);
    }
    // A batch file from lines, with CR LF ends.
    void batch(const std::string& relative, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        put(relative, text);
    }
    // A program: a shell script that appends a line to C:\LOG.TXT (host path)
    // and then runs body.
    void program(const std::string& relative, const std::string& body = "") {
        // The log line comes before body, so a body of "exit 9" still logs and then sets the
        // status.
        put(relative, "#!/bin/sh\necho \"$(basename \"$0\") $* in $(pwd)\" >> '" +
                          host("C/LOG.TXT").string() + "'\n" + body + "\n");
    }
    std::string get(const std::string& relative) const {
        return test_support::read_file(host(relative));
    }
    std::string log() const { return get("C/LOG.TXT"); }

    // Runs the processor with args, in the host directory of C:\ (the start
    // drive), with input on its standard input.
    ProcessorRun run(const std::vector<std::string>& args, const std::string& input = "",
                     const std::string& cwd = "C") {
        ProcessorRun result;
        int in_pipe[2], out_pipe[2], err_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        // The child must drop the originals: holding in_pipe[1] itself, it would never see the end
        // of its input.
        for (int fd :
             {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        posix_spawn_file_actions_addchdir_np(&actions, host(cwd).c_str());
        std::vector<std::string> all = {TUVK_COMMAND_PROCESSOR};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers aim into the strings of all, which must not change until the spawn is done.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, TUVK_COMMAND_PROCESSOR, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held these write ends, reading the output would never reach its end.
        close(in_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        if (spawned != 0) {
            close(in_pipe[1]);
            close(out_pipe[0]);
            close(err_pipe[0]);
            return result;
        }
        if (!input.empty()) {
            ssize_t written = write(in_pipe[1], input.data(), input.size());
            (void)written;
        }
        // Closing gives the child end of file after the input, or at once when there is none.
        close(in_pipe[1]);
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        int open_count = 2;
        // Both pipes are watched together, so a child that fills one cannot block while the parent
        // waits on the other. Twenty seconds of silence end the loop.
        while (open_count > 0 && poll(fds, 2, 20000) > 0) {
            for (int i = 0; i < 2; ++i) {
                // A hang-up without data must be read too, since the read of 0 bytes is what
                // closes the entry; poll skips negative descriptors.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_count;
                } else {
                    sinks[i]->append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        for (const pollfd& p : fds) {
            if (p.fd >= 0) close(p.fd);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return result;
    }
    ProcessorRun run_line(const std::string& line, const std::string& input = "") {
        return run({"/C", line}, input);
    }

    std::filesystem::path m_root;
};

#pragma once
// A file held by another living process, as a running installer holds its
// temporary file: a child process opens it, takes the lock create-new takes,
// marks it as create-new marks a work file, and keeps both until the object
// goes. Once it has gone the file is what a killed installer leaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "work_marks.h"

namespace install_test {

class HeldFile {
  public:
    explicit HeldFile(const std::string& host_path) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            const int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(fd, "in use", 6) != 6) _exit(1);
            if (!test_support::mark_as_work_file(host_path)) _exit(1);
            if (write(ready[1], "!", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1) << "the holder could not take " << host_path;
        close(ready[0]);
    }
    ~HeldFile() {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

  private:
    pid_t m_pid = -1;
};

}  // namespace install_test

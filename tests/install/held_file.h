#pragma once
// A file held by another living process, as a running installer holds its
// temporary file: a child process opens it, takes the lock create-new takes,
// and keeps both until the object goes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

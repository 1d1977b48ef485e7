#pragma once
// Another user's signal file, as a living user holds it: the file (made
// when missing) open here with a lock on it, so that a run sees a user who
// is still there, not one who was killed and left the file behind. Close-on-
// exec: the launchers a test starts do not inherit the hold.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace launcher_test {

class HeldSignal {
  public:
    explicit HeldSignal(const std::filesystem::path& path, const std::string& content = "") {
        if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << content;
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldSignal() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldSignal(const HeldSignal&) = delete;
    HeldSignal& operator=(const HeldSignal&) = delete;
    bool held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

}  // namespace launcher_test

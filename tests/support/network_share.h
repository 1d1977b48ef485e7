#pragma once
// A network share for tests: one export folder, served by an ssh server that
// the test starts on the loopback interface, and mounted twice with sshfs.
// The two mounts are two clients of one share, each with its own view of
// it, as two machines on a network drive have: whatever one user creates,
// renames or deletes through one mount, the other mount learns only from
// the server.
//
// The mounts keep no caches of names or attributes (a share that other
// clients change must be asked each time), so what they add to a local
// folder is the network's: every call is a round trip, and the server, not
// the kernel, decides an exclusive create.
//
// Everything lives below one work folder; the destructor unmounts both
// mounts and stops the server. Where FUSE, sshfs or the ssh server is
// missing, or a mount is not allowed, ready() is false and why_not() says
// why, so a test can skip with that notice. Header only; a test folder that
// uses it adds tests/support to its include path.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class NetworkShare {
  public:
    explicit NetworkShare(const std::filesystem::path& work) : m_work(work) { start(); }
    ~NetworkShare() { stop(); }
    NetworkShare(const NetworkShare&) = delete;
    NetworkShare& operator=(const NetworkShare&) = delete;

    bool ready() const { return m_ready; }
    const std::string& why_not() const { return m_why_not; }
    // The folder the server exports, as the server's own disk holds it.
    std::filesystem::path export_dir() const { return m_work / "export"; }
    // Mount 0 or 1 of the export.
    std::filesystem::path mount(int which) const {
        return m_work / ("mount" + std::to_string(which));
    }

  private:
    static constexpr long kFuseMagic = 0x65735546;

    static bool run_quietly(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    static std::string tool(const std::vector<std::string>& candidates) {
        for (const std::string& name : candidates) {
            if (name.find('/') != std::string::npos) {
                if (access(name.c_str(), X_OK) == 0) return name;
            } else if (run_quietly("command -v " + name)) {
                return name;
            }
        }
        return {};
    }

    static std::string quoted(const std::filesystem::path& path) {
        return "'" + path.string() + "'";
    }

    void fail(const std::string& why) {
        m_why_not = why;
        m_ready = false;
    }

    // A port on the loopback interface that nothing listens on now.
    static int free_port() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        close(fd);
        return port;
    }

    static bool accepts_connections(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    static bool is_fuse_mount(const std::filesystem::path& path) {
        struct statfs figures;
        return statfs(path.c_str(), &figures) == 0 && figures.f_type == kFuseMagic;
    }

    void start() {
        namespace fs = std::filesystem;
        const std::string sshd = tool({"/usr/sbin/sshd", "sshd"});
        const std::string sshfs = tool({"sshfs"});
        const std::string keygen = tool({"ssh-keygen"});
        m_fusermount = tool({"fusermount3", "fusermount"});
        if (sshd.empty() || sshfs.empty() || keygen.empty() || m_fusermount.empty()) {
            return fail("sshd, sshfs, ssh-keygen or fusermount is not installed");
        }
        const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) return fail("FUSE is not available here (/dev/fuse cannot be opened)");
        close(fuse);
        const passwd* user = getpwuid(getuid());
        if (user == nullptr) return fail("this user has no name to log in with");

        fs::create_directories(export_dir());
        fs::create_directories(mount(0));
        fs::create_directories(mount(1));
        const fs::path host_key = m_work / "host_key";
        const fs::path user_key = m_work / "user_key";
        if (!run_quietly(keygen + " -q -t ed25519 -N '' -f " + quoted(host_key)) ||
            !run_quietly(keygen + " -q -t ed25519 -N '' -f " + quoted(user_key))) {
            return fail("ssh-keygen could not make the keys");
        }
        fs::copy_file(m_work / "user_key.pub", m_work / "authorized_keys");
        fs::permissions(m_work / "authorized_keys", fs::perms::owner_read | fs::perms::owner_write);

        // The server's privilege separation folder; only root may make it,
        // and only a server started by root needs it.
        if (getuid() == 0) fs::create_directories("/run/sshd");
        m_port = free_port();
        if (m_port == 0) return fail("no free port on the loopback interface");
        const fs::path config = m_work / "sshd_config";
        {
            std::ofstream out(config);
            out << "ListenAddress 127.0.0.1\n"
                << "Port " << m_port << "\n"
                << "HostKey " << host_key.string() << "\n"
                << "AuthorizedKeysFile " << (m_work / "authorized_keys").string() << "\n"
                << "AllowUsers " << user->pw_name << "\n"
                << "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                << "PermitRootLogin prohibit-password\nUsePAM no\nStrictModes no\n"
                << "PidFile none\nSubsystem sftp internal-sftp\n"
                << "MaxStartups 100\nMaxSessions 100\n";
        }
        const std::string log = (m_work / "sshd.log").string();
        m_server = fork();
        if (m_server == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 2);
                dup2(fd, 1);
            }
            const std::string config_text = config.string();
            execl(sshd.c_str(), sshd.c_str(), "-D", "-e", "-f", config_text.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_server < 0) return fail("the ssh server could not be started");
        // Waits for the server itself: listening, or gone.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!accepts_connections(m_port)) {
            int status = 0;
            if (waitpid(m_server, &status, WNOHANG) == m_server) {
                m_server = -1;
                return fail("the ssh server stopped at once: " + read_log(log));
            }
            if (std::chrono::steady_clock::now() > limit) {
                return fail("the ssh server did not listen within a minute");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        const std::string options =
            "-o port=" + std::to_string(m_port) + ",IdentityFile=" + user_key.string() +
            ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes"
            ",dir_cache=no,entry_timeout=0,negative_timeout=0,attr_timeout=0";
        for (int which = 0; which < 2; ++which) {
            const std::string command = sshfs + " " + options + " '" + user->pw_name +
                                        "@127.0.0.1:" + export_dir().string() + "' " +
                                        quoted(mount(which)) + " 2>>" +
                                        quoted(m_work / "sshfs.log");
            if (std::system(command.c_str()) != 0 || !is_fuse_mount(mount(which))) {
                return fail("sshfs could not mount the share (" + read_log(m_work / "sshfs.log") +
                            ")");
            }
            m_mounted[which] = true;
        }
        m_ready = true;
    }

    static std::string read_log(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

    void stop() {
        for (int which = 0; which < 2; ++which) {
            if (!m_mounted[which]) continue;
            const std::string target = quoted(mount(which));
            // A mount still busy (a user's process not yet gone) is detached.
            if (!run_quietly(m_fusermount + " -u " + target)) {
                run_quietly(m_fusermount + " -u -z " + target);
            }
            m_mounted[which] = false;
        }
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            int status = 0;
            waitpid(m_server, &status, 0);
            m_server = -1;
        }
    }

    std::filesystem::path m_work;
    std::string m_fusermount;
    std::string m_why_not;
    bool m_ready = false;
    bool m_mounted[2] = {false, false};
    int m_port = 0;
    pid_t m_server = -1;
};

}  // namespace test_support

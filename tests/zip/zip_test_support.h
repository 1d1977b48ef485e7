#pragma once
// Test helpers for the ZIP engine: a temporary directory mapped as DOS drive
// T: (the engine's current directory), archives built byte by byte, CRC-32
// from zlib as an outside reference, host trees compared file by file, and
// the shell commands that run ziptool and the outside archivers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "test_helpers.h"
#include "zip/zip.h"

namespace zip_test {

namespace fs = std::filesystem;

// Whether this process holds a descriptor open on the host file at path
// (the same device and inode), as the engine does while an archive is open.
inline bool held_open(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return false;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        struct stat held {};
        if (stat(e.path().c_str(), &held) == 0 && held.st_dev == file.st_dev &&
            held.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

inline std::uint32_t crc_of(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Raw deflate (no zlib header), as ZIP method 8 holds it.
inline std::string deflate_raw(const std::string& data, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string read_host(const std::string& path) {
    return test_support::read_file(path);
}

inline void write_host(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Every file (with its bytes) and directory of a tree, by relative path.
inline std::map<std::string, std::string> tree_of(const std::string& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        tree[rel] = e.is_directory() ? std::string("<dir>") : read_host(e.path().string());
    }
    return tree;
}

// The ziptool program, as built beside the tests.
inline const std::string kZiptool = std::string(TUVK_BINARY_DIR) + "/tools/ziptool/ziptool";

// Whether a program is on the PATH (outside checks are skipped without it).
inline bool have_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line; answers its exit code, -1 when it did not exit.
inline int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Same, with its output and error output thrown away.
inline int run_quiet(const std::string& command) {
    return run(command + " >/dev/null 2>&1");
}

// A host path in single quotes for the shell (the test paths hold none).
inline std::string sh_quote(const std::string& s) {
    return "'" + s + "'";
}

// One entry of an archive built by hand. Fields left unset take the values
// a sound archive would hold.
struct HandEntry {
    std::string name;
    std::string data;  // uncompressed bytes
    std::uint16_t method = 0;
    std::optional<std::string> compressed;  // default: data (0) or raw deflate (8)
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressed_size;
    std::optional<std::uint32_t> uncompressed_size;
    std::optional<std::uint32_t> local_offset;
    std::uint16_t version_needed = 20;
    std::uint16_t flags = 0;
    std::string local_extra;
    std::string central_extra;
    std::string comment;
    std::uint16_t date = 0x5A21;  // 2025-01-01
    std::uint16_t time = 0x6000;  // 12:00:00
};

inline HandEntry hand_entry(const std::string& name, const std::string& data,
                            std::uint16_t method = 0) {
    HandEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

inline void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Lays out local headers and data, the central directory and the end record.
inline std::string build_archive(const std::vector<HandEntry>& entries,
                                 const std::string& archive_comment = "") {
    std::string out;
    std::string central;
    for (const HandEntry& e : entries) {
        const std::string packed =
            e.compressed ? *e.compressed : (e.method == 8 ? deflate_raw(e.data) : e.data);
        const std::uint32_t crc = e.crc ? *e.crc : crc_of(e.data);
        const std::uint32_t csize = e.compressed_size ? *e.compressed_size : packed.size();
        const std::uint32_t usize = e.uncompressed_size ? *e.uncompressed_size : e.data.size();
        const std::uint32_t offset = e.local_offset ? *e.local_offset : out.size();
        auto common = [&](std::string& s, std::size_t extra_length) {
            put16(s, e.version_needed);
            put16(s, e.flags);
            put16(s, e.method);
            put16(s, e.time);
            put16(s, e.date);
            put32(s, crc);
            put32(s, csize);
            put32(s, usize);
            put16(s, e.name.size());
            put16(s, extra_length);
        };
        out += std::string("PK\x03\x04", 4);
        common(out, e.local_extra.size());
        out += e.name + e.local_extra + packed;

        central += std::string("PK\x01\x02", 4);
        put16(central, 20);
        common(central, e.central_extra.size());
        put16(central, e.comment.size());
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x20);
        put32(central, offset);
        central += e.name + e.central_extra + e.comment;
    }
    const std::uint32_t cd_offset = out.size();
    out += central;
    out += std::string("PK\x05\x06", 4);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries.size());
    put16(out, entries.size());
    put32(out, central.size());
    put32(out, cd_offset);
    put16(out, archive_comment.size());
    out += archive_comment;
    return out;
}

// A fresh host directory, m_base, for each test; removed with all it holds at
// the end.
class HostDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = test_support::temp_dir() + "/tuvk-ziptool-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_base = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }
    std::string m_base;
};

// A temporary directory mapped as drive T:, current drive and directory of
// the engine; the engine starts afresh for every test.
class ZipDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = test_support::temp_dir() + "/tuvk-zip-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_base = tmpl;
        fs::create_directory(root());
        setenv("TUVK_DRIVES", ("T=" + root()).c_str(), 1);
        platform::reset_drive_map();
        ASSERT_EQ(platform::set_current_drive('T'), 0);
        ASSERT_EQ(platform::change_directory("T:\\"), 0);
        zip::InitZipEngine();
    }
    void TearDown() override {
        zip::CloseZipArchive();
        if (chdir("/") != 0) {
        }
        std::error_code ec;
        fs::remove_all(m_base, ec);
        unsetenv("TUVK_DRIVES");
        platform::reset_drive_map();
    }
    std::string root() const { return m_base + "/T"; }
    std::string host(const std::string& rel) const { return root() + "/" + rel; }
    // Writes an archive into the drive and opens it with the engine.
    void open_archive(const std::string& bytes, const std::string& name = "TEST.ZIP") {
        write_host(host(name), bytes);
        zip::OpenZipArchive("T:\\" + name);
    }
    std::string m_base;
};

}  // namespace zip_test

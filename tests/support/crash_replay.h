#pragma once
// A power cut at every moment of a recorded run.
//
// The run is recorded by strace (-f, every process it starts; -y, every file
// descriptor given with the path it stands for; -xx and a long string limit,
// so that every byte written shows). The replay rebuilds, system call by
// system call, the files below a root folder twice over: as the processes saw
// them, and as the disk is sure to hold them. After every call that changes
// something it asks: were the power cut now, what would the disk hold?
//
// The disk is taken to be as unkind as a file system is allowed to be:
//   - a file's bytes are what they were at its last fsync (or fdatasync, or a
//     syncfs or sync of the file system); a file written since holds bytes
//     nobody can name, and counts as holding nothing;
//   - a name operation (a create, a rename, a link, an unlink, a mkdir) is
//     sure only once its folder was fsynced (or the file system synced).
//     Until then the name may show any of the files it named since that sync
//     (or none, where it had none): a name that was removed counts as gone at
//     once, one that was made counts only once synced, and a rename over an
//     existing name leaves one of the two files, never neither.
//
// The question asked at every point is the caller's: which files must
// survive (a relative name and its bytes), in the tree (a folder) or in an
// archive (a name, whose possible files are read by a caller's lister).
//
// Header only, like the rest of tests/support.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace crash_replay {

namespace fs = std::filesystem;

// The options of strace that record what the replay follows, its record
// going to log.
inline std::vector<std::string> strace_arguments(const fs::path& log) {
    return {"-f", "-y", "-xx", "-s", "16777216", "-o", log.string(), "-e",
            "trace=open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,lseek,read,readv,"
            "pread64,preadv,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,link,"
            "linkat,fsync,fdatasync,syncfs,sync,ftruncate,truncate,fallocate,copy_file_range,"
            "sendfile,clone,clone3,fork,vfork,execve,dup,dup2,dup3,fcntl,chdir,fchdir",
            // Reads move a descriptor's offset; what they read is of no interest.
            "-e", "raw=read,readv,pread64,preadv"};
}

// ---- Reading strace's lines ------------------------------------------------------

// The bytes of a -xx string ("\x2f\x74"); false when strace cut it short.
inline bool unescape(const std::string& text, std::string& out) {
    out.clear();
    std::size_t i = 0;
    if (text.empty() || text[0] != '"') return false;
    for (i = 1; i < text.size() && text[i] != '"';) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 4;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    // "..." after the closing quote: the string was longer than the limit.
    return i < text.size() && text.compare(i + 1, 3, "...") != 0;
}

// The path a decoded descriptor stands for: 3<\x2f...> gives "/...".
inline std::string fd_path(const std::string& arg) {
    const std::size_t open = arg.find('<');
    if (open == std::string::npos || arg.back() != '>') return {};
    std::string out;
    unescape("\"" + arg.substr(open + 1, arg.size() - open - 2) + "\"", out);
    return out;
}

inline long fd_number(const std::string& arg) {
    if (arg.rfind("AT_FDCWD", 0) == 0) return -100;
    try {
        return std::stol(arg, nullptr, 0);
    } catch (...) {
        return -1;
    }
}

// Splits "a, b, [c, d], {e}" at the commas outside brackets and quotes.
inline std::vector<std::string> split_args(const std::string& text) {
    std::vector<std::string> out;
    int depth = 0;
    bool quoted = false;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            cur.push_back(c);
            if (c == '\\' && i + 1 < text.size()) {
                cur.push_back(text[++i]);
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '[' || c == '{' || c == '(' || c == '<') ++depth;
        if (c == ']' || c == '}' || c == ')' || c == '>') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            continue;
        }
        cur.push_back(c);
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

struct Call {
    long pid = 0;
    std::string name;
    std::vector<std::string> args;
    std::string result;   // the text after " = " up to the first blank, or after "<"..">"
    long value = -1;      // the result as a number (-1 for a failure)
    bool exited = false;  // a "+++ exited" or "+++ killed" line
};

// Reads the log into calls, joining the halves of interrupted calls.
inline std::vector<Call> read_log(const fs::path& log) {
    std::ifstream in(log);
    std::vector<Call> calls;
    std::map<long, std::string> pending;
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        Call call;
        call.pid = std::atol(line.c_str());
        std::string rest = line.substr(blank + 1);
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (rest.rfind("+++", 0) == 0) {
            call.exited = true;
            calls.push_back(call);
            continue;
        }
        if (rest.rfind("---", 0) == 0) continue;
        const std::string unfinished = " <unfinished ...>";
        if (rest.size() >= unfinished.size() &&
            rest.compare(rest.size() - unfinished.size(), unfinished.size(), unfinished) == 0) {
            pending[call.pid] = rest.substr(0, rest.size() - unfinished.size());
            continue;
        }
        if (rest.rfind("<...", 0) == 0) {
            const std::size_t resumed = rest.find("resumed>");
            if (resumed == std::string::npos) continue;
            rest = pending[call.pid] + rest.substr(resumed + 8);
            pending.erase(call.pid);
        }
        // "name(args) = result", the result's " = " padded to a column.
        const std::size_t paren = rest.find('(');
        const std::size_t equals = rest.rfind(" = ");
        if (paren == std::string::npos || equals == std::string::npos) continue;
        std::size_t close = equals;
        while (close > paren && rest[close - 1] == ' ') --close;
        if (close == paren || rest[close - 1] != ')') continue;
        call.name = rest.substr(0, paren);
        call.args = split_args(rest.substr(paren + 1, close - 1 - paren - 1));
        std::string result = rest.substr(equals + 3);
        if (!result.empty() && std::isdigit(static_cast<unsigned char>(result[0]))) {
            // A descriptor's path may hold blanks: it ends at its ">".
            std::size_t end = result.find(' ');
            const std::size_t angle = result.find('<');
            if (angle != std::string::npos && (end == std::string::npos || angle < end)) {
                end = result.find('>', angle);
                if (end != std::string::npos) ++end;
            }
            call.result = result.substr(0, end);
            call.value = std::stol(call.result, nullptr, 0);
        } else {
            call.result = result.substr(0, result.find(' '));
            call.value = -1;
        }
        calls.push_back(call);
    }
    return calls;
}

// ---- The model of the disk ---------------------------------------------------------

constexpr int kNone = -1;

struct Inode {
    bool folder = false;
    std::string bytes;     // as the processes see them
    std::string synced;    // as the disk holds them since the last sync
    bool dirty = false;    // written since that sync
    bool unknown = false;  // bytes the record did not show (cut strings, mmap)
};

// One open file description (shared by descriptors that dup or fork share).
struct Open {
    int inode = kNone;
    std::int64_t offset = 0;
    bool append = false;
};

struct Process {
    std::map<long, std::shared_ptr<Open>> fds;
    std::string cwd;
};

class Disk {
  public:
    // Takes in every file and folder below root as it is now, all on the disk.
    explicit Disk(const fs::path& root) : m_root(fs::weakly_canonical(root).string()) {
        bind(m_root, add_inode(true), true);
        for (const auto& e : fs::recursive_directory_iterator(m_root)) {
            if (e.is_symlink()) continue;
            const bool folder = e.is_directory();
            const int id = add_inode(folder);
            if (!folder) {
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                m_inodes[id].bytes = m_inodes[id].synced = bytes.str();
            }
            bind(e.path().string(), id, true);
        }
    }

    // Follows one call; true when it changed something below the root.
    bool apply(const Call& c) {
        if (c.exited) return false;
        Process& p = process(c.pid);
        const std::string& n = c.name;
        if (n == "clone" || n == "clone3" || n == "fork" || n == "vfork") {
            if (c.value <= 0) return false;
            const bool shared = joined(c).find("CLONE_FILES") != std::string::npos;
            if (shared) {
                m_processes[c.value] = m_processes[c.pid];
            } else {
                auto child = std::make_shared<Process>(p);
                m_processes[c.value] = child;
            }
            return false;
        }
        if (c.value < 0 && n != "sync") return false;
        if (n == "chdir") {
            p.cwd = absolute(p, kAtCwd, arg_string(c, 0));
            return false;
        }
        if (n == "fchdir") {
            p.cwd = fd_path(c.args[0]);
            return false;
        }
        if (n == "open" || n == "openat" || n == "creat") return opened(p, c);
        if (n == "dup" || n == "dup2" || n == "dup3" ||
            (n == "fcntl" && c.args.size() > 1 && c.args[1].find("F_DUPFD") == 0)) {
            auto it = p.fds.find(fd_number(c.args[0]));
            if (it != p.fds.end()) {
                p.fds[c.value] = it->second;
            } else {
                p.fds.erase(c.value);
            }
            return false;
        }
        if (n == "lseek") {
            if (auto o = open_of(p, c.args[0])) o->offset = c.value;
            return false;
        }
        if (n == "read" || n == "readv") {
            if (auto o = open_of(p, c.args[0])) o->offset += c.value;
            return false;
        }
        if (n == "write" || n == "pwrite64" || n == "writev" || n == "pwritev" || n == "pwritev2") {
            return written(p, c);
        }
        if (n == "ftruncate" || n == "truncate" || n == "fallocate") return resized(p, c);
        if (n == "copy_file_range" || n == "sendfile") return copied(p, c);
        if (n == "fsync" || n == "fdatasync") return synced_one(p, c);
        if (n == "syncfs" || n == "sync") {
            sync_all();
            return true;
        }
        if (n == "mkdir" || n == "mkdirat") {
            const std::string path = n == "mkdir" ? absolute(p, kAtCwd, arg_string(c, 0))
                                                  : absolute(p, c.args[0], arg_string(c, 1));
            if (!below_root(path)) return false;
            bind(path, add_inode(true), false);
            return true;
        }
        if (n == "unlink" || n == "rmdir" || n == "unlinkat") {
            const std::string path = n == "unlinkat" ? absolute(p, c.args[0], arg_string(c, 1))
                                                     : absolute(p, kAtCwd, arg_string(c, 0));
            if (!below_root(path)) return false;
            unbind(path);
            return true;
        }
        if (n == "rename" || n == "renameat" || n == "renameat2") {
            const bool at = n != "rename";
            const std::string from = at ? absolute(p, c.args[0], arg_string(c, 1))
                                        : absolute(p, kAtCwd, arg_string(c, 0));
            const std::string to = at ? absolute(p, c.args[2], arg_string(c, 3))
                                      : absolute(p, kAtCwd, arg_string(c, 1));
            if (!below_root(from) && !below_root(to)) return false;
            move(from, to);
            return true;
        }
        if (n == "link" || n == "linkat") return linked(p, c);
        return false;
    }

    // The files a name may hold after a power cut now; kNone stands for no
    // file. Every folder on the way must be sure, else only kNone.
    std::set<int> possible(const std::string& path) const {
        std::string at = m_root;
        const fs::path rel = fs::path(path).lexically_relative(m_root);
        for (auto part = rel.begin(); part != rel.end(); ++part) {
            at += "/" + part->string();
            const auto it = m_names.find(at);
            if (it == m_names.end()) return {kNone};
            if (std::next(part) == rel.end()) return it->second.since_sync;
            if (it->second.since_sync.size() != 1 || *it->second.since_sync.begin() == kNone) {
                return {kNone};
            }
        }
        return {kNone};
    }

    // The bytes the disk surely holds for a file, or nothing.
    std::optional<std::string> sure_bytes(int inode) const {
        if (inode == kNone) return std::nullopt;
        const Inode& i = m_inodes[inode];
        if (i.folder || i.dirty || i.unknown) return std::nullopt;
        return i.synced;
    }

    const std::string& root() const { return m_root; }
    // The working directory of the first process (its later ones follow
    // chdir and fchdir, and children take their parent's).
    void start_in(const std::string& cwd) { m_start_cwd = cwd; }

  private:
    static constexpr const char* kAtCwd = "AT_FDCWD";

    struct Name {
        int live = kNone;
        std::set<int> since_sync{kNone};  // every file the name held since its folder's sync
    };

    int add_inode(bool folder) {
        m_inodes.push_back(Inode{});
        m_inodes.back().folder = folder;
        return static_cast<int>(m_inodes.size()) - 1;
    }

    bool below_root(const std::string& path) const {
        return path == m_root || path.rfind(m_root + "/", 0) == 0;
    }

    static std::string joined(const Call& c) {
        std::string all;
        for (const std::string& a : c.args) all += a + ",";
        return all;
    }

    static std::string arg_string(const Call& c, std::size_t i) {
        std::string out;
        if (i < c.args.size()) unescape(c.args[i], out);
        return out;
    }

    Process& process(long pid) {
        auto& slot = m_processes[pid];
        if (!slot) {
            slot = std::make_shared<Process>();
            slot->cwd = m_start_cwd;
        }
        return *slot;
    }

    // An absolute path from a folder argument (a descriptor or AT_FDCWD, as
    // -y decodes it) and a name.
    std::string absolute(const Process& p, const std::string& folder, const std::string& name) {
        if (!name.empty() && name[0] == '/') return fs::path(name).lexically_normal().string();
        std::string base = fd_path(folder);
        if (base.empty()) base = p.cwd;
        return (fs::path(base) / name).lexically_normal().string();
    }

    // The open file a descriptor argument stands for. A decoded path names
    // the file as it is now, which settles which file it is (the table may
    // hold a descriptor number a process has since reused); a raw number
    // (reads) is taken from the table.
    std::shared_ptr<Open> open_of(Process& p, const std::string& arg) {
        const long fd = fd_number(arg);
        const auto it = p.fds.find(fd);
        std::string path = fd_path(arg);
        if (path.empty()) return it == p.fds.end() ? nullptr : it->second;
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            // An unnamed or removed file: only the table knows it.
            return it == p.fds.end() ? nullptr : it->second;
        }
        if (!below_root(path)) return nullptr;
        const auto named = m_names.find(path);
        if (named == m_names.end() || named->second.live == kNone) return nullptr;
        if (it != p.fds.end() && it->second->inode == named->second.live) return it->second;
        // A descriptor the record did not see opened (or opened before it).
        auto o = std::make_shared<Open>();
        o->inode = named->second.live;
        p.fds[fd] = o;
        return o;
    }

    void bind(const std::string& path, int inode, bool sure) {
        Name& name = m_names[path];
        name.live = inode;
        if (sure) {
            name.since_sync = {inode};
        } else {
            name.since_sync.insert(inode);
        }
    }

    void unbind(const std::string& path) {
        auto it = m_names.find(path);
        if (it == m_names.end()) return;
        it->second.live = kNone;
        it->second.since_sync.insert(kNone);
    }

    // A rename: the source counts as gone at once; the target may hold its
    // old file or the new one (or none, where it had none) until synced. A
    // folder takes every name below it along.
    void move(const std::string& from, const std::string& to) {
        const auto it = m_names.find(from);
        const int inode = it == m_names.end() ? kNone : it->second.live;
        if (inode == kNone) {
            bind(to, add_unknown(), false);
            return;
        }
        if (m_inodes[inode].folder) {
            std::vector<std::pair<std::string, Name>> below;
            for (auto n = m_names.lower_bound(from + "/");
                 n != m_names.end() && n->first.rfind(from + "/", 0) == 0; ++n) {
                below.emplace_back(n->first, n->second);
            }
            for (const auto& [path, name] : below) {
                m_names.erase(path);
                m_names[to + path.substr(from.size())] = name;
            }
        }
        unbind(from);
        if (below_root(to)) bind(to, inode, false);
    }

    int add_unknown() {
        const int id = add_inode(false);
        m_inodes[id].unknown = true;
        return id;
    }

    bool opened(Process& p, const Call& c) {
        const std::string path = fd_path(c.result);
        const std::string flags = c.name == "creat"  ? "O_CREAT|O_TRUNC"
                                  : c.name == "open" ? (c.args.size() > 1 ? c.args[1] : "")
                                                     : (c.args.size() > 2 ? c.args[2] : "");
        auto o = std::make_shared<Open>();
        o->append = flags.find("O_APPEND") != std::string::npos;
        p.fds[c.value] = o;
        if (flags.find("O_TMPFILE") != std::string::npos) {
            // An unnamed file: it has only its descriptor until linked.
            o->inode = add_inode(false);
            m_inodes[o->inode].dirty = true;
            return false;
        }
        if (!below_root(path)) return false;
        const auto it = m_names.find(path);
        bool changed = false;
        if (it == m_names.end() || it->second.live == kNone) {
            if (flags.find("O_CREAT") == std::string::npos) return false;
            o->inode = add_inode(false);
            m_inodes[o->inode].dirty = true;
            bind(path, o->inode, false);
            changed = true;
        } else {
            o->inode = it->second.live;
        }
        if (flags.find("O_TRUNC") != std::string::npos && !m_inodes[o->inode].folder) {
            m_inodes[o->inode].bytes.clear();
            m_inodes[o->inode].dirty = true;
            changed = true;
        }
        return changed;
    }

    // The bytes a write call carries: its string, or its iovec's strings.
    static bool carried(const Call& c, std::string& bytes) {
        bytes.clear();
        const std::string& arg = c.args.size() > 1 ? c.args[1] : std::string();
        if (c.name == "write" || c.name == "pwrite64") return unescape(arg, bytes);
        bool whole = true;
        for (std::size_t at = 0; (at = arg.find("iov_base=", at)) != std::string::npos;) {
            at += 9;
            if (arg[at] != '"') continue;  // NULL: an empty buffer
            std::size_t end = at + 1;
            while (end < arg.size() && arg[end] != '"') end += arg[end] == '\\' ? 2 : 1;
            ++end;
            while (end < arg.size() && arg[end] == '.') ++end;
            std::string part;
            whole = unescape(arg.substr(at, end - at), part) && whole;
            bytes += part;
        }
        return whole;
    }

    bool written(Process& p, const Call& c) {
        auto o = open_of(p, c.args[0]);
        if (!o || o->inode == kNone) return false;
        Inode& i = m_inodes[o->inode];
        std::string bytes;
        if (!carried(c, bytes)) i.unknown = true;
        bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(c.value)));
        const bool positioned = c.name == "pwrite64" || c.name == "pwritev" || c.name == "pwritev2";
        std::int64_t at = o->offset;
        if (positioned) {
            at = std::stoll(c.args[c.name == "pwrite64" ? 3 : 3], nullptr, 0);
        } else if (o->append) {
            at = static_cast<std::int64_t>(i.bytes.size());
        }
        if (i.bytes.size() < static_cast<std::size_t>(at) + bytes.size()) {
            i.bytes.resize(static_cast<std::size_t>(at) + bytes.size(), '\0');
        }
        i.bytes.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
        i.dirty = true;
        if (!positioned) o->offset = at + static_cast<std::int64_t>(bytes.size());
        return true;
    }

    bool resized(Process& p, const Call& c) {
        int inode = kNone;
        if (c.name == "truncate") {
            const auto it = m_names.find(absolute(p, kAtCwd, arg_string(c, 0)));
            if (it != m_names.end()) inode = it->second.live;
        } else if (auto o = open_of(p, c.args[0])) {
            inode = o->inode;
        }
        if (inode == kNone) return false;
        Inode& i = m_inodes[inode];
        if (c.name == "fallocate") {
            if (c.args[1] != "0") return false;
            const std::size_t end = static_cast<std::size_t>(std::stoll(c.args[2], nullptr, 0) +
                                                             std::stoll(c.args[3], nullptr, 0));
            if (i.bytes.size() < end) i.bytes.resize(end, '\0');
        } else {
            i.bytes.resize(static_cast<std::size_t>(std::stoll(c.args[1], nullptr, 0)), '\0');
        }
        i.dirty = true;
        return true;
    }

    bool copied(Process& p, const Call& c) {
        // copy_file_range(in, off_in, out, off_out, len, flags); sendfile(out, in, off, count)
        const bool range = c.name == "copy_file_range";
        auto in = open_of(p, c.args[range ? 0 : 1]);
        auto out = open_of(p, c.args[range ? 2 : 0]);
        if (!out || out->inode == kNone) return false;
        Inode& o = m_inodes[out->inode];
        o.dirty = true;
        if (!in || in->inode == kNone || m_inodes[in->inode].unknown) {
            o.unknown = true;
            return true;
        }
        const std::string in_off = c.args[range ? 1 : 2];
        std::int64_t from = in->offset;
        if (in_off != "NULL") from = std::stoll(in_off.substr(1), nullptr, 0);
        std::int64_t to = out->offset;
        if (range && c.args[3] != "NULL") to = std::stoll(c.args[3].substr(1), nullptr, 0);
        const std::string bytes = m_inodes[in->inode].bytes.substr(
            static_cast<std::size_t>(from), static_cast<std::size_t>(c.value));
        if (o.bytes.size() < static_cast<std::size_t>(to) + bytes.size()) {
            o.bytes.resize(static_cast<std::size_t>(to) + bytes.size(), '\0');
        }
        o.bytes.replace(static_cast<std::size_t>(to), bytes.size(), bytes);
        if (in_off == "NULL") in->offset += c.value;
        if (!range || c.args[3] == "NULL") out->offset = to + c.value;
        return true;
    }

    bool synced_one(Process& p, const Call& c) {
        auto o = open_of(p, c.args[0]);
        if (!o || o->inode == kNone) return false;
        Inode& i = m_inodes[o->inode];
        if (i.folder) {
            // The folder's names are on the disk as they stand.
            const std::string folder = fd_path(c.args[0]);
            for (auto& [path, name] : m_names) {
                if (fs::path(path).parent_path().string() == folder) name.since_sync = {name.live};
            }
        } else {
            i.synced = i.bytes;
            i.dirty = false;
        }
        return true;
    }

    void sync_all() {
        for (Inode& i : m_inodes) {
            i.synced = i.bytes;
            i.dirty = false;
        }
        for (auto& [path, name] : m_names) name.since_sync = {name.live};
    }

    bool linked(Process& p, const Call& c) {
        const bool at = c.name == "linkat";
        const std::string old_name = arg_string(c, at ? 1 : 0);
        const std::string to =
            at ? absolute(p, c.args[2], arg_string(c, 3)) : absolute(p, kAtCwd, arg_string(c, 1));
        if (!below_root(to)) return false;
        int inode = kNone;
        const std::string self = "/proc/self/fd/";
        const bool by_descriptor = at && old_name.empty() && c.args.size() > 4 &&
                                   c.args[4].find("AT_EMPTY_PATH") != std::string::npos;
        if (by_descriptor || old_name.rfind(self, 0) == 0) {
            // The file a descriptor holds: the descriptor given with an empty
            // name, or the one its /proc/self/fd link names.
            const long fd =
                std::stol(by_descriptor ? c.args[0] : old_name.substr(self.size()));
            const auto it = p.fds.find(fd);
            if (it != p.fds.end()) inode = it->second->inode;
        } else {
            const auto it =
                m_names.find(at ? absolute(p, c.args[0], old_name) : absolute(p, kAtCwd, old_name));
            if (it != m_names.end()) inode = it->second.live;
        }
        bind(to, inode == kNone ? add_unknown() : inode, false);
        return true;
    }

    std::string m_root;
    std::vector<Inode> m_inodes;
    std::map<std::string, Name> m_names;
    std::map<long, std::shared_ptr<Process>> m_processes;
    std::string m_start_cwd = "/";
};

// ---- The question at every point ----------------------------------------------------

// What must survive: relative name -> bytes.
using Files = std::map<std::string, std::string>;

// Reads an archive's bytes: every file it holds whole (relative name ->
// bytes), or nothing when it is no sound archive.
using Lister = std::function<std::optional<Files>(const std::string& bytes)>;

struct Place {
    std::string tree;     // absolute folder the relative names lie below
    std::string archive;  // absolute name of the archive
};

struct Finding {
    std::size_t point = 0;  // the index of the call after which the cut came
    std::string call;       // that call, as a short text
    std::string missing;    // the relative name of a file nowhere whole
};

// The points checked and the first point (if any) at which a file that
// must survive was nowhere whole.
struct Verdict {
    std::size_t points = 0;
    std::optional<Finding> first;
};

// Replays the log over the disk as root held it before the run. required
// tells, for the index of a call, which files must survive a cut after it.
inline Verdict replay(Disk& disk, const std::vector<Call>& calls, const Place& place,
                      const std::function<const Files&(std::size_t)>& required,
                      const Lister& lister) {
    std::map<std::string, std::optional<Files>> listed;  // archive bytes -> its files
    auto archive_files = [&](const std::string& bytes) -> const std::optional<Files>& {
        auto it = listed.find(bytes);
        if (it == listed.end()) it = listed.emplace(bytes, lister(bytes)).first;
        return it->second;
    };
    auto check = [&](std::size_t index) -> std::optional<std::string> {
        const Files& must = required(index);
        // The archive's possible files, each read once per content.
        std::vector<const Files*> archives;
        bool archive_sure = true;
        for (const int inode : disk.possible(place.archive)) {
            const auto bytes = disk.sure_bytes(inode);
            const std::optional<Files>* files = bytes ? &archive_files(*bytes) : nullptr;
            if (files == nullptr || !files->has_value()) {
                archive_sure = false;
                break;
            }
            archives.push_back(&files->value());
        }
        for (const auto& [name, bytes] : must) {
            bool in_tree = true;
            for (const int inode : disk.possible(place.tree + "/" + name)) {
                const auto sure = disk.sure_bytes(inode);
                if (!sure || *sure != bytes) in_tree = false;
            }
            if (in_tree) continue;
            bool in_archive = archive_sure && !archives.empty();
            for (const Files* files : archives) {
                const auto it = files->find(name);
                if (it == files->end() || it->second != bytes) in_archive = false;
            }
            if (!in_archive) return name;
        }
        return std::nullopt;
    };
    Verdict verdict;
    auto note = [&](std::size_t index, const std::string& text) {
        ++verdict.points;
        if (verdict.first) return;
        if (const auto missing = check(index)) verdict.first = Finding{index, text, *missing};
    };
    note(0, "(before the run)");
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (!disk.apply(calls[i])) continue;
        std::string text = calls[i].name + "(";
        for (std::size_t a = 0; a < calls[i].args.size() && a < 4; ++a) {
            std::string arg = calls[i].args[a];
            std::string plain;
            if (!arg.empty() && arg[0] == '"' && unescape(arg, plain)) arg = "\"" + plain + "\"";
            if (const std::string path = fd_path(arg); !path.empty()) arg = path;
            if (arg.size() > 80) arg = arg.substr(0, 77) + "...";
            text += (a ? ", " : "") + arg;
        }
        note(i + 1, text + ")");
    }
    return verdict;
}

}  // namespace crash_replay

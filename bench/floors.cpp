// What this machine charges for the steps a cycle cannot leave out, each
// beside the cheaper form it stands in for, so that the cycle's figures can
// be read against them:
//   - a file made without a name and linked under its name once whole (so a
//     killed unpack leaves no half file) against one made under its name;
//   - a file looked at and then deleted (so a file changed since the pack is
//     kept) against one deleted at once;
//   - a system call that resolves a name, a page fault on fresh memory, and
//     a sleeping thread woken by another (what handing work to a worker and
//     back costs);
//   - the same compression (zlib, level 6, of generated text) on one thread
//     alone and on every processor at once, each thread its own copy: what
//     the machine charges for all its processors busy together, however
//     well the work is shared;
//   - the bundled command processor started with nothing to run: the least a
//     program started through it costs on top of the program (given the
//     launcher's path, the processor is found beside it as in the build).
//
// Files are made in a new folder under TMPDIR (the drive decides the cost),
// 3,144 files of 2,500 bytes, about CMake's share tree. Figures are this
// process's CPU time (user + system), or the child's, best of the rounds.
//
// Usage: bench_floors [ROUNDS [LAUNCHER]]   (default 7 rounds)

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 3144;
constexpr std::size_t kBytes = 2500;

double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_floors: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

std::string name_of(int i) { return "F" + std::to_string(i) + ".TXT"; }

void write_all(int fd, const std::vector<char>& bytes) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail("write");
    }
}

// Each maker and deleter returns the CPU seconds its kFiles files took.
double make_by_name(int folder, const std::vector<char>& bytes) {
    const double start = cpu_now();
    for (int i = 0; i < kFiles; ++i) {
        const int fd = openat(folder, name_of(i).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) fail("a file by its name");
        write_all(fd, bytes);
        close(fd);
    }
    return cpu_now() - start;
}

// False where the drive cannot make a file without a name.
bool make_nameless(int folder, const std::vector<char>& bytes, double& seconds) {
    const double start = cpu_now();
    for (int i = 0; i < kFiles; ++i) {
        const int fd = openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EOPNOTSUPP || errno == EISDIR) return false;
            fail("a file without a name");
        }
        write_all(fd, bytes);
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(AT_FDCWD, proc.c_str(), folder, name_of(i).c_str(), AT_SYMLINK_FOLLOW) != 0) {
            fail("naming a file");
        }
        close(fd);
    }
    seconds = cpu_now() - start;
    return true;
}

double delete_at_once(int folder) {
    const double start = cpu_now();
    for (int i = 0; i < kFiles; ++i) {
        if (unlinkat(folder, name_of(i).c_str(), 0) != 0) fail("delete");
    }
    return cpu_now() - start;
}

double delete_looked_at(int folder) {
    const double start = cpu_now();
    for (int i = 0; i < kFiles; ++i) {
        struct stat st;
        const std::string name = name_of(i);
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("look");
        if (S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kBytes) &&
            unlinkat(folder, name.c_str(), 0) != 0) {
            fail("delete");
        }
    }
    return cpu_now() - start;
}

double name_lookups(int folder, int calls) {
    const double start = cpu_now();
    struct stat st;
    for (int i = 0; i < calls; ++i) fstatat(folder, "NOFILE.TXT", &st, AT_SYMLINK_NOFOLLOW);
    return (cpu_now() - start) / calls;
}

double page_faults(int pages) {
    const std::size_t size = static_cast<std::size_t>(pages) * 4096;
    const double start = cpu_now();
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) fail("mmap");
    for (int i = 0; i < pages; ++i) static_cast<volatile char*>(p)[i * 4096] = 1;
    munmap(p, size);
    return (cpu_now() - start) / pages;
}

// Two threads wake each other in turn, each sleeping until the other's
// turn ends: CPU per wake-up, both sides counted.
double wake_ups(int turns) {
    std::mutex mutex;
    std::condition_variable changed;
    bool worker_turn = false;
    const double start = cpu_now();
    std::thread worker([&] {
        for (int i = 0; i < turns; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return worker_turn; });
            worker_turn = false;
            changed.notify_one();
        }
    });
    for (int i = 0; i < turns; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        worker_turn = true;
        changed.notify_one();
        changed.wait(lock, [&] { return !worker_turn; });
    }
    worker.join();
    return (cpu_now() - start) / (2.0 * turns);
}

// Text of words drawn at random from a small vocabulary: it deflates to
// about a third, as source text does.
std::vector<unsigned char> generated_text(std::size_t size) {
    static const char* const words[] = {"the ", "file ", "folder ", "archive ", "set(",
                                        "if(", "endif()\n", "  ", "NAME ", "VALUE ",
                                        "# ", "${CMAKE_", "}\n", "PROPERTY ", "list(",
                                        "APPEND ", "string(", "message(", "\"", ")\n"};
    std::mt19937 random(1234);
    std::vector<unsigned char> text;
    text.reserve(size + 16);
    while (text.size() < size) {
        const char* w = words[random() % (sizeof words / sizeof *words)];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    text.resize(size);
    return text;
}

double thread_cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU seconds of one zlib deflate of text at level 6, on the calling thread.
double deflate_once(const std::vector<unsigned char>& text) {
    uLongf size = compressBound(text.size());
    std::vector<unsigned char> out(size);
    const double start = thread_cpu_now();
    if (compress2(out.data(), &size, text.data(), text.size(), 6) != Z_OK) fail("zlib");
    return thread_cpu_now() - start;
}

// The mean CPU per thread when threads deflate their own copies together.
double deflate_together(const std::vector<unsigned char>& text, unsigned threads) {
    std::vector<double> seconds(threads);
    std::latch start(threads);
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const std::vector<unsigned char> copy = text;
            start.arrive_and_wait();
            seconds[t] = deflate_once(copy);
        });
    }
    for (std::thread& t : running) t.join();
    double sum = 0;
    for (double s : seconds) sum += s;
    return sum / threads;
}

void line(const char* what, double ours, const char* other_what, double other) {
    std::printf("%-40s %8.2f us   %-32s %8.2f us   extra %6.2f us, %5.1f ms per %d files\n",
                what, ours * 1e6, other_what, other * 1e6, (ours - other) * 1e6,
                (ours - other) * 1e3 * kFiles, kFiles);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path launcher = argc > 2 ? fs::absolute(argv[2]) : fs::path();
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmpdir != nullptr && *tmpdir ? tmpdir : "/tmp") + "/tuvk_bench_floors_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("the scratch folder");
    const int folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail("the scratch folder");
    std::printf("scratch: %s; %d files of %zu bytes; CPU, best of %d rounds\n", pattern.c_str(),
                kFiles, kBytes, rounds);

    const std::vector<char> bytes(kBytes, 'x');
    double by_name = 1e9, nameless = 1e9, at_once = 1e9, looked_at = 1e9;
    bool have_nameless = true;
    // The two forms take turns, so a busy machine slows both alike.
    for (int r = 0; r < rounds; ++r) {
        by_name = std::min(by_name, make_by_name(folder, bytes));
        at_once = std::min(at_once, delete_at_once(folder));
        double seconds = 0;
        if (have_nameless && make_nameless(folder, bytes, seconds)) {
            nameless = std::min(nameless, seconds);
        } else {
            have_nameless = false;
            make_by_name(folder, bytes);
        }
        looked_at = std::min(looked_at, delete_looked_at(folder));
    }
    if (have_nameless) {
        line("file made without a name, then named", nameless / kFiles, "made by its name",
             by_name / kFiles);
    } else {
        std::printf("file made without a name: this drive cannot (each is made by a work name)\n");
    }
    line("file looked at, then deleted", looked_at / kFiles, "deleted at once", at_once / kFiles);

    double lookup = 1e9, fault = 1e9, wake_up = 1e9;
    for (int r = 0; r < rounds; ++r) {
        lookup = std::min(lookup, name_lookups(folder, 10000));
        fault = std::min(fault, page_faults(256));
        wake_up = std::min(wake_up, wake_ups(5000));
    }
    std::printf("%-40s %8.2f us\n", "a name looked up (a failing fstatat)", lookup * 1e6);
    std::printf("%-40s %8.2f us\n", "a page fault on fresh memory", fault * 1e6);
    std::printf("%-40s %8.2f us\n", "a sleeping thread woken by another", wake_up * 1e6);

    // Before the threads and the text below: a small process forks as the
    // launcher does.
    if (!launcher.empty()) {
        const fs::path processor = launcher.parent_path().parent_path() / "command" / "tuvkcmd";
        bench::ChildRun best;
        for (int r = 0; r < 10 * rounds; ++r) {
            const bench::ChildRun run = bench::run_child({processor.string(), "/C"}, pattern);
            if (run.cpu < 0) fail("the command processor did not run");
            if (best.cpu < 0 || run.cpu < best.cpu) best = run;
        }
        std::printf("%-40s %8.2f ms   (%ld page faults; best of %d)\n",
                    "command processor with nothing to run", best.cpu * 1e3, best.faults,
                    10 * rounds);
    }
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<unsigned char> text = generated_text(4u << 20);
    double alone = 1e9, together = 1e9;
    for (int r = 0; r < rounds; ++r) {
        alone = std::min(alone, deflate_once(text));
        together = std::min(together, deflate_together(text, processors));
    }
    std::printf("%-40s %8.2f ms   %-32s %8.2f ms   ratio %.2f\n",
                ("deflate of 4 MB, " + std::to_string(processors) + " threads at once").c_str(),
                together * 1e3, "one thread alone", alone * 1e3, together / alone);

    close(folder);
    fs::remove_all(pattern);
    return 0;
}

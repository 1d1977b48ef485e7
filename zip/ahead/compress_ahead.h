#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Compressing the files of an add ahead of the writer, on every processor.
//
// An add writes its entries one after the other, and compressing a file
// takes most of its time; the files are independent, so workers compress
// the next ones while the writer is still at an earlier one. The writer
// does everything else exactly as it would alone, in the same order: it
// calls every hook and writes every byte. Only where it would run the
// compressor over the file, it takes the stream a worker made of the same
// file, and replays it: the compressor's writes and progress reports in the
// order the compressor made them. The archive, the hook calls and the
// errors are therefore those of one thread.
//
// Each file is opened once. The writer opens the files of a window ahead of
// itself (workers never touch the engine's state or the file services'
// names); a worker reads the file from its start to its end through the
// CRC-32 and the compressor into memory, and hands the open file back with
// the stream. The writer takes that handle as the file it adds, looks at it
// once (kind, size, date, attributes, identity), and uses the stream only
// when that look proves it is the one the compressor would make now: the
// same method and settings, as many bytes as the file holds, and the file's
// last change older than the moment the worker began reading (any write
// since would have moved the change time past it). The worker also reads
// the file's attribute byte (an extended attribute) after that moment, and
// the writer's look takes it rather than asking the host again when its
// identity shows the same proof: a file unchanged since the worker began
// reading holds the byte it read (DosFile::look_with_attribute_byte). The
// look's identity, kind, size and date are still the writer's own, asked
// when it reaches the file; the worker does not look at the identity
// itself, since a change the writer's own hooks make before it reaches the
// file must show as it shows to one thread. Anything else (a file
// that changed, could not be opened or read ahead, or whose stream would not
// fit the memory bound) is compressed by the writer itself from the same
// handle, as alone; a name that could not be opened ahead is opened by the
// writer as alone, so its refusal or error is the one alone gives.
//
// Bounds: at most a window of files is open ahead (8 per processor, 64 at
// most), and the streams waiting for the writer hold at most kAheadBytes
// together (a stream that would go beyond is dropped and its file
// compressed by the writer). The entries the writer has used go back to
// the workers with their buffers, each kept up to kKeptBytes: at most a
// window of them exists at once.
//
// What the threads cost beyond the compressing itself is mostly waking
// them: a worker sleeps only when no file waits, and is woken (or started,
// the first time) only when the files waiting are more than the workers
// awake could take at kFilesPerWorker each. The writer, which opens every
// file and writes every byte, is the slower side for small files; then a
// few workers keep ahead of it, each woken once per batch of files rather
// than once per file, and the other threads never start. The window is
// filled again in batches of half of it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_state.h"
#include "platform/files.h"
#include "zip/codecs.h"

namespace zip::detail {

// The compressed streams waiting for the writer hold at most this much.
inline constexpr std::size_t kAheadBytes = 32u << 20;
// An entry handed back keeps buffers of at most this much for the next file.
inline constexpr std::size_t kKeptBytes = 64u << 10;
// How many waiting files keep one more worker awake.
inline constexpr std::size_t kFilesPerWorker = 16;

// How a file is compressed: what a worker's stream must agree with.
struct AheadSettings {
    std::uint16_t method = 8;
    std::uint8_t level = kDefaultDeflateLevel;
    ImplodeParams implode;
    CrcRoutineProc crc_routine = nullptr;
    bool operator==(const AheadSettings& other) const {
        return method == other.method && level == other.level &&
               implode.match_length == other.implode.match_length &&
               implode.repetitions == other.implode.repetitions && crc_routine == other.crc_routine;
    }
};

// What a worker made of one file: the file itself, still open, and when
// `usable`, the stream as the compressor handed it to its sink, and between
// its pieces the progress reports, in order.
struct PreparedEntry {
    struct Event {
        std::uint32_t size = 0;  // a write of this many bytes of the stream
        bool progress = false;   // or a progress report of done of total
        std::int32_t done = 0;
        std::int32_t total = 0;  // as the compressor said it (implode's own count)
    };
    platform::DosFile file;
    bool usable = false;
    AheadSettings settings;
    std::int64_t read_from = 0;  // the change clock before the first byte was read
    std::uint64_t bytes_read = 0;
    std::vector<std::uint8_t> stream;
    std::vector<Event> events;
    std::uint32_t crc = 0xFFFFFFFF;  // the CRC-32 register over the file's bytes
    CompressResult result;
    // With a usable stream: the file's attribute byte, read through the
    // handle after read_from, which the writer's look takes instead of
    // reading it again while the file has not changed since read_from.
    bool attribute_read = false;
    std::uint8_t attribute_byte = 0;
};

class CompressAhead {
  public:
    // names: the files the add takes, in its order; an empty name is a file
    // that is not compressed (the writer skips it). listed: for each name,
    // whether its folder's listing gave it as a regular file under that
    // very name (it is then opened with platform::open_listed_file). At
    // most `threads` workers, started as the files waiting need them.
    CompressAhead(std::vector<std::string> names, std::vector<bool> listed,
                  const AheadSettings& settings, unsigned threads);
    ~CompressAhead();
    CompressAhead(const CompressAhead&) = delete;
    CompressAhead& operator=(const CompressAhead&) = delete;

    // The writer is at file `index`: opens the files of the window from
    // there for the workers, and drops what files before it left unused.
    void open_ahead(std::size_t index);
    // File `index` as its worker left it (open, with its stream when that is
    // usable), once the worker is done with it; null when it was not opened
    // ahead.
    std::unique_ptr<PreparedEntry> take(std::size_t index);
    // Hands an entry the writer is done with back, for its buffers.
    void recycle(std::unique_ptr<PreparedEntry> entry);

  private:
    // waiting: not opened yet (or not to be compressed ahead)
    // queued: open, in the queue  -> running: a worker has it -> done
    // Files that could not be opened, and all that the writer passed, go
    // straight to done with no result.
    enum class JobState : std::uint8_t { waiting, queued, running, done };
    struct Job {
        // Set to done, under the mutex, once the worker is through with the
        // job: the writer may then take the result without the mutex.
        std::atomic<JobState> state{JobState::waiting};
        platform::DosFile file;
        std::unique_ptr<PreparedEntry> result;
    };

    void work();
    void prepare(PreparedEntry& entry);
    void release(PreparedEntry& entry);
    std::unique_ptr<PreparedEntry> spare_entry();
    unsigned wake_for_queue();

    const std::vector<std::string> m_names;
    const std::vector<bool> m_listed;
    const AheadSettings m_settings;
    const unsigned m_most_workers;
    std::size_t m_window = 0;
    std::vector<Job> m_jobs;
    std::size_t m_opened = 0;  // jobs before this one were opened (or passed over)
    // Results before this one were taken or dropped (only the writer moves it).
    std::atomic<std::size_t> m_discarded{0};
    std::deque<std::size_t> m_queue;
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
    std::size_t m_waiting_for = kNobody;  // the job the writer waits for
    std::mutex m_mutex;
    std::condition_variable m_work;  // a job was queued, or the workers must stop
    std::condition_variable m_done;  // the job the writer waits for is done
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};  // m_stop, for the compressors to look at
    // How many workers a batch wakes at most: one more each time the writer
    // waits for a file while others wait in the queue.
    unsigned m_target = 1;
    // Workers: awake (working or about to look at the queue), asleep, and
    // woken but not yet awake; each counted under the mutex.
    unsigned m_awake = 0;
    unsigned m_asleep = 0;
    unsigned m_woken = 0;
    std::atomic<std::size_t> m_held{0};  // bytes of streams not yet taken or dropped
    // Entries handed back: the writer's own until the next filling of the
    // window, then the workers' (under the mutex).
    std::vector<std::unique_ptr<PreparedEntry>> m_returned;
    std::vector<std::unique_ptr<PreparedEntry>> m_spare;
    std::vector<std::thread> m_threads;
};

// How many threads compress ahead: the processors this process may run on
// (so `taskset -c 0` runs an add on one thread, as a machine with one
// processor does); 1 means none, the writer compresses alone.
unsigned compress_threads();
// Sets that number for the tests; 0 returns to the processors' count.
void set_compress_threads(unsigned count);
// How many entries were written from a worker's stream since the program
// started (the tests see that the workers' streams are used).
std::size_t entries_from_workers();
void count_entry_from_worker();

}  // namespace zip::detail

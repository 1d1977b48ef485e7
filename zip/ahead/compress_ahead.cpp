#include "compress_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zip::detail {
namespace {

std::atomic<unsigned> g_threads_set{0};
std::atomic<std::size_t> g_from_workers{0};

// The file's bytes through the CRC-32, from its start to its end, as the
// writer's own source hands them on: what a read brings, then the end. A
// read that brings less than asked is taken for the end of the file, which
// spares the read that would only say so: whether the file held no more is
// judged by the writer afterwards (its size must be the bytes read). A
// failed read, or more bytes than an entry can hold, makes the stream
// unusable.
class AheadSource final : public ByteSource {
  public:
    AheadSource(platform::DosFile& file, CrcRoutineProc crc, std::uint32_t& running)
        : m_file(file), m_crc(crc), m_running(running) {}

    std::size_t read(std::uint8_t* buf, std::size_t cap) override {
        if (m_failed || m_at_end) return 0;
        std::size_t got = 0;
        if (m_file.read_some(buf, cap, got) != platform::kDosOk || m_read + got > kLargestSize) {
            std::memset(buf, 0, cap);
            m_failed = true;
            return 0;
        }
        if (got == 0) {
            m_at_end = true;
            return 0;
        }
        m_crc(m_running, buf, got);
        m_read += got;
        if (got < cap) m_at_end = true;
        return got;
    }
    bool failed() const { return m_failed; }
    std::uint64_t bytes_read() const { return m_read; }

  private:
    platform::DosFile& m_file;
    const CrcRoutineProc m_crc;
    std::uint32_t& m_running;
    std::uint64_t m_read = 0;
    bool m_failed = false;
    bool m_at_end = false;
};

// Keeps the compressor's writes, counting them against the bound; refuses
// (and so stops the compressor) beyond it, or when the workers must stop.
class AheadSink final : public ByteSink {
  public:
    AheadSink(PreparedEntry& entry, std::atomic<std::size_t>& held, const std::atomic<bool>& stop)
        : m_entry(entry), m_held(held), m_stop(stop) {}

    bool write(const std::uint8_t* data, std::size_t len) override {
        if (m_refused || m_stop.load(std::memory_order_relaxed)) return refuse();
        if (m_held.fetch_add(len) + len > kAheadBytes) {
            m_held.fetch_sub(len);
            return refuse();
        }
        m_entry.stream.insert(m_entry.stream.end(), data, data + len);
        PreparedEntry::Event e;
        e.size = static_cast<std::uint32_t>(len);
        m_entry.events.push_back(e);
        return true;
    }
    bool refused() const { return m_refused; }

  private:
    bool refuse() {
        m_refused = true;
        return false;
    }
    PreparedEntry& m_entry;
    std::atomic<std::size_t>& m_held;
    const std::atomic<bool>& m_stop;
    bool m_refused = false;
};

class AheadProgress final : public CompressProgress {
  public:
    AheadProgress(PreparedEntry& entry, const std::atomic<bool>& stop)
        : m_entry(entry), m_stop(stop) {}
    bool report(std::int32_t done, std::int32_t total) override {
        PreparedEntry::Event e;
        e.progress = true;
        e.done = done;
        e.total = total;
        m_entry.events.push_back(e);
        return !m_stop.load(std::memory_order_relaxed);
    }

  private:
    PreparedEntry& m_entry;
    const std::atomic<bool>& m_stop;
};

// Implode's token store in memory only: a file whose tokens would spill is
// left to the writer, whose spill is a file.
class NoSpill final : public TokenSpill {
  public:
    std::uint16_t write(const std::uint8_t*, std::size_t) override { return kZipNoMemory; }
    std::uint16_t rewind() override { return 0; }
    std::uint16_t read(std::uint8_t*, std::size_t, std::size_t& got) override {
        got = 0;
        return 0;
    }
    void discard() override {}
};

}  // namespace

unsigned compress_threads() {
    const unsigned set = g_threads_set.load();
    if (set != 0) return set;
    return platform::usable_processors();
}

void set_compress_threads(unsigned count) {
    g_threads_set.store(count);
}

std::size_t entries_from_workers() {
    return g_from_workers.load();
}

void count_entry_from_worker() {
    g_from_workers.fetch_add(1);
}

CompressAhead::CompressAhead(std::vector<std::string> names, std::vector<bool> listed,
                             const AheadSettings& settings, unsigned threads)
    : m_names(std::move(names)),
      m_listed(std::move(listed)),
      m_settings(settings),
      m_most_workers(threads),
      m_jobs(m_names.size()) {
    m_window = std::min<std::size_t>(8 * static_cast<std::size_t>(threads), 64);
    // Started threads never move, so that starting one cannot fail half way.
    m_threads.reserve(threads);
}

CompressAhead::~CompressAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
}

// Under the mutex: makes as many workers awake as the queue keeps busy (at
// most the target), starting new ones while none sleeps. Answers how many
// sleeping workers the caller wakes once it has let the mutex go.
unsigned CompressAhead::wake_for_queue() {
    const std::size_t wanted =
        std::min<std::size_t>(m_target, (m_queue.size() + kFilesPerWorker - 1) / kFilesPerWorker);
    unsigned wake = 0;
    while (m_awake + m_woken < wanted) {
        if (m_asleep > m_woken) {
            ++m_woken;
            ++wake;
            continue;
        }
        if (m_threads.size() >= m_most_workers) break;
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            break;  // fewer workers than asked; with none, the writer takes over
        }
        ++m_awake;
    }
    return wake;
}

void CompressAhead::open_ahead(std::size_t index) {
    if (m_most_workers == 0) return;
    // Nothing passed unused, and the window more than half full: nothing to do.
    if (m_discarded >= index && (m_opened >= m_jobs.size() || m_opened >= index + m_window / 2)) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Streams of files the writer passed without taking them.
    for (; m_discarded < index && m_discarded < m_jobs.size(); ++m_discarded) {
        Job& job = m_jobs[m_discarded];
        if (job.state == JobState::done && job.result != nullptr) {
            release(*job.result);
            job.result.reset();  // closes the file
        }
    }
    if (m_opened < index) m_opened = index;  // never opened ahead: the writer's own
    // The window is filled again once half of it is used, in one batch, so
    // that the workers are woken once per batch rather than once per file.
    if (m_opened >= m_jobs.size() || m_opened >= index + m_window / 2) return;
    const std::size_t from = m_opened;
    const std::size_t to = std::min(m_jobs.size(), index + m_window);
    lock.unlock();
    // Opened without the lock: the workers need it meanwhile. Only this
    // thread touches these jobs until they are queued.
    std::vector<std::size_t> opened;
    try {
        opened.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) {
            if (m_names[i].empty()) continue;
            platform::EntryKind kind = platform::EntryKind::missing;
            const bool listed = i < m_listed.size() && m_listed[i];
            const std::int16_t rc =
                listed ? platform::open_listed_file(m_names[i], m_jobs[i].file, kind)
                       : platform::open_regular_file(m_names[i], m_jobs[i].file, kind);
            if (rc == platform::kDosOk) {
                opened.push_back(i);
            }
        }
    } catch (const std::bad_alloc&) {
        // The files opened so far are left to the writer, which opens them
        // again by name. Each was opened only to be read: its close has
        // nothing to report.
        for (std::size_t i = from; i < to; ++i) (void)m_jobs[i].file.close();
        opened.clear();
    }
    lock.lock();
    for (std::size_t i = from; i < to; ++i) m_jobs[i].state = JobState::done;  // nothing to take
    unsigned wake = 0;
    try {
        for (std::size_t i : opened) {
            m_queue.push_back(i);
            m_jobs[i].state = JobState::queued;
        }
        for (auto& entry : m_returned) m_spare.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        // What is not queued stays done with no result: the writer's own.
        // A source file only read: its close has nothing to report.
        for (std::size_t i : opened) {
            if (m_jobs[i].state != JobState::queued) (void)m_jobs[i].file.close();
        }
    }
    m_returned.clear();
    m_opened = to;
    wake = wake_for_queue();
    lock.unlock();
    for (unsigned k = 0; k < wake; ++k) m_work.notify_one();
}

std::unique_ptr<PreparedEntry> CompressAhead::take(std::size_t index) {
    if (m_most_workers == 0 || index >= m_opened) return nullptr;
    Job& job = m_jobs[index];
    if (job.state.load(std::memory_order_acquire) != JobState::done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (job.state == JobState::queued && m_awake + m_woken == 0) {
            // No worker could be started to take it: the writer compresses it
            // from its handle, as alone.
            const auto at = std::find(m_queue.begin(), m_queue.end(), index);
            if (at != m_queue.end()) m_queue.erase(at);
            job.state = JobState::done;
            if (m_discarded <= index) m_discarded = index + 1;
            std::unique_ptr<PreparedEntry> entry = spare_entry();
            if (entry != nullptr) entry->file = std::move(job.file);
            // Without an entry, opened again by name; a source file only
            // read, so its close has nothing to report.
            (void)job.file.close();
            return entry;
        }
        unsigned wake = 0;
        if (!m_queue.empty() && m_target < m_most_workers) {
            // Files wait while the writer does: the workers are too few.
            ++m_target;
            wake = wake_for_queue();
        }
        if (job.state != JobState::done) {
            m_waiting_for = index;
            lock.unlock();
            for (unsigned k = 0; k < wake; ++k) m_work.notify_one();
            lock.lock();
            m_done.wait(lock, [&] { return job.state == JobState::done; });
            m_waiting_for = kNobody;
        }
    }
    // Done with, as far as the workers are concerned; the worker is through
    // with the job, so its result is the writer's alone.
    if (m_discarded <= index) m_discarded = index + 1;
    std::unique_ptr<PreparedEntry> result = std::move(job.result);
    if (result != nullptr) release(*result);
    return result;
}

void CompressAhead::recycle(std::unique_ptr<PreparedEntry> entry) {
    if (entry == nullptr || m_most_workers == 0) return;
    (void)entry->file.close();  // a source file only read: nothing to report
    entry->usable = false;
    entry->attribute_read = false;
    entry->attribute_byte = 0;
    entry->read_from = 0;
    entry->bytes_read = 0;
    entry->crc = 0xFFFFFFFF;
    entry->result = CompressResult{};
    entry->stream.clear();
    entry->events.clear();
    if (entry->stream.capacity() > kKeptBytes) entry->stream = {};
    if (entry->events.capacity() * sizeof(PreparedEntry::Event) > kKeptBytes) entry->events = {};
    try {
        m_returned.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        // Freed instead.
    }
}

// Under the mutex: an entry for a file, with buffers of an earlier one when
// there is one; null without memory.
std::unique_ptr<PreparedEntry> CompressAhead::spare_entry() {
    if (!m_spare.empty()) {
        std::unique_ptr<PreparedEntry> entry = std::move(m_spare.back());
        m_spare.pop_back();
        return entry;
    }
    try {
        return std::make_unique<PreparedEntry>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The stream's bytes no longer count against the bound: taken by the writer
// or dropped. Called once per entry (a dropped stream is emptied).
void CompressAhead::release(PreparedEntry& entry) {
    m_held.fetch_sub(entry.stream.size());
}

void CompressAhead::work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_stop && m_queue.empty()) {
            --m_awake;
            ++m_asleep;
            m_work.wait(lock);
            --m_asleep;
            ++m_awake;
            if (m_woken > 0) --m_woken;
        }
        if (m_stop) return;
        const std::size_t i = m_queue.front();
        m_queue.pop_front();
        Job& job = m_jobs[i];
        job.state = JobState::running;
        // Without memory for an entry, the file closes with its job and the
        // writer opens it by name.
        std::unique_ptr<PreparedEntry> result = spare_entry();
        if (result != nullptr) result->file = std::move(job.file);
        lock.unlock();
        if (result != nullptr) {
            try {
                prepare(*result);
            } catch (const std::bad_alloc&) {
                // Left to the writer, as any stream a worker cannot make.
                release(*result);
                result->usable = false;
                result->stream = {};
                result->events = {};
            }
        }
        lock.lock();
        // Open only when no entry took it; a source file only read, so its
        // close has nothing to report.
        (void)job.file.close();
        // The writer may have passed the file meanwhile.
        if (result != nullptr && i < m_discarded) {
            release(*result);
            result.reset();
        }
        job.result = std::move(result);
        job.state.store(JobState::done, std::memory_order_release);
        if (m_waiting_for == i) m_done.notify_one();
    }
}

void CompressAhead::prepare(PreparedEntry& entry) {
    entry.settings = m_settings;
    // Before the first byte is read: a change from here on moves the file's
    // change time past this moment, which the writer's look then shows.
    entry.read_from = platform::change_clock_now();
    std::uint32_t size_hint = 0;
    if (m_settings.method == 6) {
        // Implode lays out its stream by the file's size, so it must know it
        // before reading; the others only report it, and the writer gives
        // their reports the size it sees.
        platform::FileIdentity now;
        if (entry.file.identity(now) != platform::kDosOk || now.size > kLargestSize) return;
        size_hint = static_cast<std::uint32_t>(now.size);
    }
    AheadSource source(entry.file, m_settings.crc_routine, entry.crc);
    AheadSink sink(entry, m_held, m_stopping);
    AheadProgress progress(entry, m_stopping);
    CompressJob job{source, sink, size_hint, &progress};
    std::uint16_t rc = kZipOk;
    switch (m_settings.method) {
        case 1:
            rc = shrink_file(job, entry.result);
            break;
        case 6: {
            NoSpill spill;
            rc = implode_file(job, m_settings.implode, spill, entry.result);
            break;
        }
        case 8:
            rc = deflate_file(job, m_settings.level, entry.result);
            break;
        default:
            rc = kZipUnsupported;
            break;
    }
    entry.bytes_read = source.bytes_read();
    entry.usable = rc == kZipOk && !source.failed() && !sink.refused();
    if (entry.usable) {
        // After read_from: the writer keeps it only for a file unchanged
        // since then, which held this byte all along.
        entry.attribute_byte = entry.file.attribute_byte();
        entry.attribute_read = true;
    }
    if (!entry.usable) {
        release(entry);
        entry.stream = {};
        entry.events = {};
    }
}

}  // namespace zip::detail

#include "extract_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>

#include "compress_ahead.h"
#include "entry_decoding.h"
#include "records.h"
#include "span_source.h"

namespace zip::detail {
namespace {

std::atomic<std::size_t> g_made_ahead{0};

// How many entries waiting keep one more worker awake.
constexpr std::size_t kWorkerShare = 16;
// Workers leave the next few entries after the caller's to the caller:
// one a worker began just before the caller reached it would make the
// caller wait for the worker (and wake it after), which costs more than
// making the file in its turn.
constexpr std::size_t kLead = 4;

// Bytes a worker gathers before a write of the file it makes.
constexpr std::size_t kWriteChunk = 64 * 1024;

// What a decoder makes, through the CRC-32, into a file, in large writes.
class FileSink final : public ByteSink {
  public:
    FileSink(platform::DosFile& file, std::vector<std::uint8_t>& buffer, CrcRoutineProc crc)
        : m_file(file), m_buffer(buffer), m_crc(crc) {
        m_buffer.resize(kWriteChunk);
    }
    bool write(const std::uint8_t* data, std::size_t len) override {
        m_total += len;
        while (len != 0 && !m_failed) {
            const std::size_t n = std::min(len, kWriteChunk - m_used);
            std::memcpy(m_buffer.data() + m_used, data, n);
            m_used += n;
            data += n;
            len -= n;
            if (m_used == kWriteChunk) flush();
        }
        return !m_failed;
    }
    // Writes what is gathered; false when any write failed.
    bool flush() {
        if (m_used != 0 && !m_failed) {
            m_crc(m_running, m_buffer.data(), m_used);
            m_failed = m_file.write(m_buffer.data(), m_used) != platform::kDosOk;
        }
        m_used = 0;
        return !m_failed;
    }
    std::uint64_t total() const { return m_total; }
    std::uint32_t crc() const { return ~m_running; }

  private:
    platform::DosFile& m_file;
    std::vector<std::uint8_t>& m_buffer;
    const CrcRoutineProc m_crc;
    std::size_t m_used = 0;
    std::uint64_t m_total = 0;
    std::uint32_t m_running = 0xFFFFFFFFu;
    bool m_failed = false;
};

}  // namespace

std::size_t entries_made_ahead() {
    return g_made_ahead.load();
}

void count_entry_made_ahead() {
    g_made_ahead.fetch_add(1);
}

unsigned extract_threads() {
    // One worker: it keeps ahead of the caller, whose turns (hooks, console
    // lines, naming) cost about as much as making the files. More workers
    // gain little wall time and cost processor time in waking threads and
    // in the file system's locks.
    return std::min(compress_threads(), 2u);
}

ExtractAhead::ExtractAhead(const platform::DosFile& archive, unsigned workers,
                           bool note_stored_crc, CrcRoutineProc crc_routine)
    : m_archive(archive),
      m_most_workers(workers),
      m_note_stored_crc(note_stored_crc),
      m_crc_routine(crc_routine) {
    m_threads.reserve(workers);
}

ExtractAhead::~ExtractAhead() {
    end_batch();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void ExtractAhead::begin_batch(std::vector<PlannedEntry>& batch) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batch = &batch;
    m_current = 0;
    m_scan = 0;
    m_wake_at = 0;
    // A folder given in the batch before goes on: its entries may continue.
    const bool wake = m_asleep != 0 && m_folder != nullptr;
    if (wake) m_work.notify_one();
}

bool ExtractAhead::take(std::size_t index) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_current = index;
    PlannedEntry& entry = (*m_batch)[index];
    if (entry.state == PlannedEntry::State::running) {
        m_waiting = true;
        m_done.wait(lock, [&] { return entry.state != PlannedEntry::State::running; });
        m_waiting = false;
    }
    const bool made = entry.state == PlannedEntry::State::made;
    if (made) m_held -= entry.record.uncompressed_size;
    entry.state = PlannedEntry::State::passed;
    // A sleeping worker is woken once the caller nears the end of what was
    // looked at, not for every entry.
    const bool wake = m_asleep != 0 && m_current >= m_wake_at;
    lock.unlock();
    if (wake) m_work.notify_one();
    return made;
}

void ExtractAhead::made_in(std::size_t index, const platform::PendingFile& pending) {
    const PlannedEntry& entry = (*m_batch)[index];
    const std::string_view part(entry.target.data(), entry.folder_length);
    // The folder is only ever changed here, on the caller's thread, so it
    // is read without the lock.
    if (m_folder != nullptr && part == m_folder_part) return;
    // Worth a descriptor only when the next entry's file lies there too:
    // entries that go to one folder after another (folders filled in
    // turn) are made in their turns.
    const std::vector<PlannedEntry>& batch = *m_batch;
    if (index + 1 >= batch.size() || batch[index + 1].folder_length != entry.folder_length ||
        batch[index + 1].target.compare(0, entry.folder_length, part) != 0) {
        return;
    }
    // Another folder: files are made ahead in it from here on (a descriptor
    // of its own per folder, not per file).
    std::shared_ptr<const platform::PendingFolder> folder = pending.files_made_ahead_in();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folder = std::move(folder);
        m_folder_part.assign(part);
        m_scan = 0;
        m_wake_at = 0;
        if (m_folder != nullptr && m_threads.size() < m_most_workers) start_workers();
    }
    m_work.notify_one();
}

// Under the mutex.
void ExtractAhead::start_workers() {
    while (m_threads.size() < m_most_workers) {
        try {
            m_threads.emplace_back([this] { serve(); });
        } catch (const std::exception&) {
            break;  // fewer workers; with none, every entry is made in its turn
        }
    }
}

void ExtractAhead::end_batch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_batch == nullptr) return;
    // No entry is after the end: the workers take nothing more.
    m_current = m_batch->size();
    m_waiting = true;
    m_done.wait(lock, [&] { return m_running == 0; });
    m_waiting = false;
    for (PlannedEntry& entry : *m_batch) {
        // Files made ahead and never taken go without a name.
        if (entry.state == PlannedEntry::State::made) {
            (void)entry.file.close();
            m_held -= entry.record.uncompressed_size;
        }
        entry.state = PlannedEntry::State::passed;
        entry.folder.reset();
    }
    m_batch = nullptr;
}

// Under the mutex: the first entry after the caller's, within the window,
// that no one took and whose file lies in the folder files are made in.
bool ExtractAhead::find_work(std::size_t& index) {
    if (m_batch == nullptr || m_folder == nullptr) {
        m_wake_at = static_cast<std::size_t>(-1);  // woken by the next folder or batch
        return false;
    }
    const std::size_t from = std::max(m_scan, m_current + kLead);
    const std::size_t to = std::min(m_batch->size(), m_current + 1 + kAheadWindow);
    for (std::size_t i = from; i < to; ++i) {
        PlannedEntry& entry = (*m_batch)[i];
        if (entry.state != PlannedEntry::State::open) continue;
        if (std::string_view(entry.target.data(), entry.folder_length) != m_folder_part) continue;
        if (m_held + entry.record.uncompressed_size > kAheadFileBytes) continue;
        index = i;
        m_scan = i + 1;
        return true;
    }
    m_scan = std::max(from, to);
    m_wake_at = m_scan > kAheadWindow / 8 + kLead ? m_scan - kAheadWindow / 8 - kLead : 0;
    return false;
}

void ExtractAhead::serve() {
    ArchiveWindow window(m_archive);
    std::vector<std::uint8_t> buffer;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        std::size_t index = 0;
        while (!m_ending && !find_work(index)) {
            ++m_asleep;
            m_work.wait(lock);
            --m_asleep;
        }
        if (m_ending) return;
        PlannedEntry& entry = (*m_batch)[index];
        entry.state = PlannedEntry::State::running;
        ++m_running;
        m_held += entry.record.uncompressed_size;
        // One more worker only while entries enough for it wait: waking a
        // thread costs more than making a few files.
        const std::size_t end = std::min(m_batch->size(), m_current + 1 + kAheadWindow);
        if (m_asleep != 0 && m_scan + kWorkerShare <= end) m_work.notify_one();
        const std::shared_ptr<const platform::PendingFolder> folder = m_folder;
        lock.unlock();
        bool made = false;
        try {
            made = make(entry, *folder, window, buffer);
        } catch (const std::bad_alloc&) {
            made = false;
        }
        if (made) {
            entry.folder = folder;
        } else {
            (void)entry.file.close();
        }
        lock.lock();
        entry.state = made ? PlannedEntry::State::made : PlannedEntry::State::failed;
        if (!made) m_held -= entry.record.uncompressed_size;
        --m_running;
        if (m_waiting) m_done.notify_one();
    }
}

// Makes the entry's file in folder, as the extraction would: true only when
// the entry is whole and sound and its file holds it, dated. Anything else
// is left to the entry's own turn.
bool ExtractAhead::make(PlannedEntry& entry, const platform::PendingFolder& folder,
                        ArchiveWindow& window, std::vector<std::uint8_t>& buffer) const {
    const ZipCentralRecord& record = entry.record;
    if (check_entry(record) != kZipOk) return false;
    if (record.method == 0 && record.compressed_size != record.uncompressed_size) return false;
    if (LocateEntryData(window, record.local_header_offset, entry.data_start) != kZipOk) {
        return false;
    }
    if (folder.make_file(entry.file) != platform::kDosOk) return false;
    SpanSource source(window, entry.data_start, record.compressed_size, m_note_stored_crc);
    FileSink sink(entry.file, buffer, m_crc_routine);
    const std::uint16_t decoder = run_decoder(record, source, sink);
    if (!sink.flush() || decoder != kZipOk || source.error() != kZipOk ||
        sink.total() != record.uncompressed_size || sink.crc() != record.crc32) {
        return false;
    }
    entry.input_left = source.left();
    entry.stored_crc = source.stored_crc();
    // As the extraction does for a whole file; a refusal fails nothing.
    (void)entry.file.give_program_execute_bits();
    (void)entry.file.set_date_time(record.date, record.time);
    return true;
}

}  // namespace zip::detail

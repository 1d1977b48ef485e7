// An archive read back on every processor: the directory walked as
// VisitZipDirectory walks it, each entry tested as TestZipEntryUnlessKnown
// tests it, and the results handed on in directory order.
//
// Testing an entry is a few steps on the engine's state, in order (its kind
// checked, its local header found, its span taken), then the decoding, which
// needs nothing but the entry's bytes. The steps in order are taken on the
// calling thread for a batch of entries; the decoding of the batch is then
// shared among threads that read the archive at offsets and touch nothing
// else, each entry's result going to its own slot; and the batch is handed
// on in order. The results are the ones testing the entries one after the
// other gives: a span is taken before its entry is decoded either way, and
// no decoding changes what the next entry's steps see.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "compress_ahead.h"
#include "engine_state.h"
#include "entry_decoding.h"
#include "entry_spans.h"
#include "extract.h"
#include "records.h"
#include "span_source.h"
#include "zip/crc32.h"
#include "zip/entry_walk.h"

namespace zip::detail {

namespace {

// Entries tested together: their records and names are what a batch holds.
constexpr std::size_t kBatch = 1024;
// A batch with fewer entries to decode is decoded by the caller alone.
constexpr std::size_t kFewestShared = 16;
// The bytes read at once when only the stored bytes' CRC-32 is taken.
constexpr std::size_t kCrcChunk = 64 * 1024;

// What one thread decodes with: its window on the archive and a buffer.
struct ThreadReader {
    explicit ThreadReader(const platform::DosFile& archive) : window(archive) {}
    ArchiveWindow window;
    std::vector<std::uint8_t> buffer;
};

// One entry of a batch.
struct Tested {
    ZipCentralRecord record;
    std::string name;
    std::int64_t data_start = 0;
    bool decode = false;  // the steps in order passed: the decoding decides
    std::uint16_t result = kZipOk;
};

// Whether the entry's stored bytes are ones known decodes soundly.
bool known_bytes(ThreadReader& reader, const Tested& entry, KnownStoredBytesProc known) {
    std::vector<std::uint8_t>& buffer = reader.buffer;
    buffer.resize(kCrcChunk);
    SpanSource source(reader.window, entry.data_start, entry.record.compressed_size, true);
    while (source.read(buffer.data(), buffer.size()) != 0) {
    }
    return source.error() == kZipOk && source.left() == 0 &&
           known(entry.record, ~source.stored_crc());
}

// The decoding of an entry whose steps in order passed, as the entry test
// does it.
void decode(ThreadReader& reader, Tested& entry, KnownStoredBytesProc known) {
    if (known != nullptr && known_bytes(reader, entry, known)) {
        entry.result = kZipOk;
        return;
    }
    SpanSource source(reader.window, entry.data_start, entry.record.compressed_size);
    CrcSink sink;
    const std::uint16_t decoder = run_decoder(entry.record, source, sink);
    entry.result = tested_outcome(entry.record, source.error(), decoder, sink);
}

// Threads that decode the entries of a batch with the caller, where no
// stored bytes are vouched for. Each takes the next run of entries not yet
// taken until none is left (neighbours in the directory lie side by side in
// the archive, so a run comes mostly from one read of its window); a batch
// is over when every thread has stopped taking.
class Decoders {
  public:
    Decoders(const platform::DosFile& archive, unsigned helpers) : m_archive(archive) {
        for (unsigned i = 0; i < helpers; ++i) m_threads.emplace_back([this] { serve(); });
    }
    ~Decoders() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;

    // Decodes every entry of work, the caller's reader taking its share.
    void run(std::vector<Tested*>& work, ThreadReader& reader) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work = &work;
            m_next.store(0);
            m_busy = m_threads.size();
            ++m_round;
        }
        m_wake.notify_all();
        take_all(reader);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_busy == 0; });
        m_work = nullptr;
    }

  private:
    static constexpr std::size_t kRun = 8;

    void take_all(ThreadReader& reader) {
        std::vector<Tested*>& work = *m_work;
        for (std::size_t first; (first = m_next.fetch_add(kRun)) < work.size();) {
            const std::size_t end = std::min(first + kRun, work.size());
            for (std::size_t i = first; i < end; ++i) decode(reader, *work[i], nullptr);
        }
    }
    void serve() {
        ThreadReader reader(m_archive);
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_ending || m_round != seen; });
                if (m_ending) return;
                seen = m_round;
            }
            take_all(reader);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_busy == 0) m_done.notify_one();
        }
    }

    const platform::DosFile& m_archive;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Tested*>* m_work = nullptr;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_busy = 0;
    std::uint64_t m_round = 0;
    bool m_ending = false;
};

// The steps of the entry test that depend on the entries before: what
// TestZipEntryUnlessKnown does up to the decoding, leaving entry.decode set
// when the decoding decides. The rare entry whose kind fails while a caller
// vouches for stored bytes is tested whole here, as alone.
void steps_in_order(Tested& entry, KnownStoredBytesProc known) {
    const ZipCentralRecord& record = entry.record;
    std::uint16_t rc = check_entry(record);
    if (rc == kZipOk && record.method == 0 && record.compressed_size != record.uncompressed_size) {
        rc = kZipBadRecord;
    }
    if (rc != kZipOk) {
        // Taken unread, such an entry would still have its span taken.
        entry.result = known != nullptr ? TestZipEntryUnlessKnown(record, known) : rc;
        return;
    }
    rc = LocateEntryData(record.local_header_offset, entry.data_start);
    if (rc == kZipOk) {
        rc = check_entry_span(zip_state().Spans, record.local_header_offset, entry.data_start,
                              record.compressed_size, 0);
    }
    entry.result = rc;
    entry.decode = rc == kZipOk;
}

}  // namespace

void VisitTestedEntries(const FileSpecList& specs, KnownStoredBytesProc known,
                        const TestedEntryVisitor& visit) {
    auto& state = zip_state();
    LocateZipDirectory();
    if (state.ZipError != kZipOk) return;
    const platform::DosFile& archive = state.ArchiveFile;
    // Entries a caller vouches for cost a CRC-32 of their stored bytes, no
    // more than reading them: only decoding is worth the threads. At most
    // four share it: an archive of small entries decodes in a few
    // milliseconds a thread, and more threads cost more processor time in
    // starting and waking than they save in waiting.
    const unsigned threads = known != nullptr ? 1u : std::min(compress_threads(), 4u);
    std::unique_ptr<Decoders> decoders;
    std::vector<Tested> batch;
    std::vector<Tested*> work;
    ThreadReader reader(archive);
    bool stopped = false;

    // Tests the batch and hands it on; false when visit ended the walk.
    auto hand_on = [&]() -> bool {
        work.clear();
        for (Tested& entry : batch) {
            steps_in_order(entry, known);
            if (entry.decode) work.push_back(&entry);
        }
        if (threads > 1 && work.size() >= kFewestShared) {
            if (!decoders) decoders = std::make_unique<Decoders>(archive, threads - 1);
            decoders->run(work, reader);
        } else {
            for (Tested* entry : work) decode(reader, *entry, known);
        }
        bool go_on = true;
        for (const Tested& entry : batch) {
            if (!visit(entry.record, entry.name, entry.result)) {
                go_on = false;
                break;
            }
        }
        batch.clear();
        return go_on;
    };

    WalkZipDirectory(specs, [&](const ZipCentralRecord& record, std::string& name,
                                std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) {
        batch.push_back(Tested{record, std::move(name)});
        if (batch.size() == kBatch && !hand_on()) stopped = true;
        // The walk hands on an entry only while it has found nothing wrong.
        state.ZipError = kZipOk;
        return !stopped;
    });
    // The walk read on to the batch's end: a damaged header it met there
    // counts only when the visitor took every entry before it.
    std::uint16_t walked = state.ZipError;
    if (!stopped && !batch.empty() && !hand_on()) walked = kZipOk;
    state.ZipError = walked;
}

}  // namespace zip::detail

#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// Extraction with the entries' files made ahead, on other processors.
//
// An extraction takes its entries one after the other: the hooks are asked
// and told in order, each file takes its name in order, and a folder is
// made only in its entry's turn. What lies between the asking and the
// naming (making the file, decoding the entry into it, checking its CRC-32,
// setting its date and execute bits) needs nothing of the engine's state:
// workers do it for the entries after the current one, into files without a
// name, in a folder an earlier entry's file was made in (PendingFolder).
// In an entry's own turn everything is done as alone, except that where the
// file would be made and written, the one made ahead is taken: only when
// the name is free and its path leads to the very folder the file was made
// in, and only when the worker found the entry whole and sound. Anything
// else (an entry that failed, a name that exists, another folder, a file
// system where files need a work name) is extracted in its turn as alone,
// and the file made ahead is dropped; having no name, it never shows.
//
// So the workers make files for names whose hooks have not been asked yet.
// A file made for an entry that is then passed over, or whose extraction
// stops before it, goes without ever having had a name.
//
// Bounds: the entries of one batch of the directory are known at once;
// workers take only entries at most kAheadWindow after the current one, so
// at most that many files made ahead are open, and they hold at most
// kAheadFileBytes together (an entry that would go beyond is made in its
// turn). So the files made ahead take little room on the drive beyond what
// the entries take anyway: an entry a hook then passes over (a file that is
// kept) costs at most that.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_state.h"
#include "platform/files.h"
#include "zip/zip.h"

namespace zip::detail {

inline constexpr std::size_t kAheadWindow = 64;
inline constexpr std::uint64_t kAheadFileBytes = 16u << 20;

// An entry of the batch under way.
struct PlannedEntry {
    ZipCentralRecord record;
    std::string target;
    std::size_t folder_length = 0;  // of target's folder part ("" for none)

    // What a worker made of it: its file, whole, dated and checked.
    platform::DosFile file;
    std::shared_ptr<const platform::PendingFolder> folder;
    std::int64_t data_start = 0;
    std::uint32_t input_left = 0;  // compressed bytes the decoder never asked for
    std::uint32_t stored_crc = 0;  // CRC-32 register over the bytes it asked for

    enum class State : std::uint8_t { open, running, made, failed, passed };
    State state = State::open;  // under the ahead's mutex
};

class ExtractAhead {
  public:
    // workers: threads to start at most (as the first folder is given).
    ExtractAhead(const platform::DosFile& archive, unsigned workers, bool note_stored_crc,
                 CrcRoutineProc crc_routine);
    ~ExtractAhead();
    ExtractAhead(const ExtractAhead&) = delete;
    ExtractAhead& operator=(const ExtractAhead&) = delete;

    // The batch the caller goes through next, in order; it must not change
    // until end_batch.
    void begin_batch(std::vector<PlannedEntry>& batch);
    // The caller's turn at entry index: true when a worker made the entry's
    // file (then the entry's own members tell what it made); after this no
    // worker touches the entry.
    bool take(std::size_t index);
    // The file of the entry at index was made in folder: the entries after
    // it whose target lies in the same folder may be made there ahead.
    void made_in(std::size_t index, const platform::PendingFile& pending);
    // Waits for the workers to leave the batch and drops every file made
    // ahead that was not taken.
    void end_batch();

  private:
    bool find_work(std::size_t& index);
    void serve();
    bool make(PlannedEntry& entry, const platform::PendingFolder& folder, ArchiveWindow& window,
              std::vector<std::uint8_t>& buffer) const;
    void start_workers();

    const platform::DosFile& m_archive;
    const unsigned m_most_workers;
    const bool m_note_stored_crc;
    const CrcRoutineProc m_crc_routine;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;  // more entries may be taken, or the end
    std::condition_variable m_done;  // an entry the caller waits for is done
    std::vector<PlannedEntry>* m_batch = nullptr;
    std::size_t m_current = 0;  // the caller's entry: workers take later ones only
    std::size_t m_scan = 0;     // entries before this one were looked at
    std::size_t m_wake_at = 0;  // sleeping workers want waking once m_current gets here
    std::size_t m_running = 0;
    std::uint64_t m_held = 0;  // bytes of the entries running or made, not yet taken
    unsigned m_asleep = 0;
    bool m_waiting = false;
    bool m_ending = false;
    std::string m_folder_part;  // the folder files are made ahead in
    std::shared_ptr<const platform::PendingFolder> m_folder;
};

// How many threads make files ahead in an extraction, the caller's own
// included: 1 means none.
unsigned extract_threads();
// How many entries took a file made ahead since the program started (the
// tests see that the workers' files are used).
std::size_t entries_made_ahead();
void count_entry_made_ahead();

}  // namespace zip::detail

// Extraction: the entries of the open archive that a file spec list
// selects are written, one after the other in directory order, under the
// current directory. The caller is asked and told through the hooks.
//
// Safety: the target path never leaves the current directory (no drive, no
// leading separator, no "." or ".."), an output file is never created
// through a symbolic link (neither the file itself nor a directory on the
// way to it), and a damaged entry ends in an error code. No file is visible
// under its name before it is whole and its CRC-32 matched: each entry is
// written to a file without a name (or under a work name where the file
// system has no unnamed files) that takes the name only then, in one step
// (platform::PendingFile). So a kill leaves no cut-short file, a failed
// entry (a CRC-32 that differs included) leaves no file and a file the name
// held exactly as it was, and a hard link planted at the name is never
// written through. The archive being read is never a target (whatever name
// reaches it), and two entries that name one DOS file (names that differ
// only in case, or by the trailing dot DOS drops) never write one file: the
// later one fails ("cannot create") and the others go on. An entry whose
// data runs into another's is refused (entry_spans.h). A file whose content
// is a program (ELF or "#!") gets execute permission as its read permission
// allows.

#include "extract.h"
#include "platform/dos_errors.h"
#include "platform/dos_text.h"
#include "platform/drives.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "buffered_io.h"
#include "engine_state.h"
#include "entry_decoding.h"
#include "entry_spans.h"
#include "extract_ahead.h"
#include "file_patterns.h"
#include "records.h"
#include "zip/codecs.h"
#include "zip/entry_walk.h"

namespace zip {

namespace detail {

namespace {

bool is_dot_part(std::string_view part) {
    return part == "." || part == "..";
}

// Points the entry's input at its data: its local header (whose signature
// must be there) read and passed over.
std::uint16_t seek_entry_data(const ZipCentralRecord& record) {
    auto& state = zip_state();
    std::int64_t data_start = 0;
    const std::uint16_t rc = LocateEntryData(record.local_header_offset, data_start);
    if (rc != kZipOk) return rc;
    state.InputPosition = data_start;
    return check_entry_span(state.Spans, record.local_header_offset, data_start,
                            record.compressed_size, 0);
}

}  // namespace

// The targets written by one extraction, so that two entries
// whose names differ only in case or by a trailing dot (one DOS file) never
// write one file. Targets are known by 64-bit hashes of their names folded
// as DOS folds them (hash); a hash met again is taken as the same name only
// while a file of that name (as the path mapper finds it) exists.
//
// Before anything is written, the first walk over the directory notes the
// hash of every target the extraction may write (note), and settle keeps
// only the hashes two or more targets share: a target whose hash no other
// target has can never meet another, so it is neither looked for nor kept.
// The extraction then holds a few bytes for the rare shared names rather
// than a table of every name while it fills its folders; the hashes of all
// targets are held only during the first walk, when nothing else is.
class WrittenTargets {
  public:
    // Forgets every target and every note.
    void clear() {
        std::vector<std::uint64_t>().swap(m_noted);
        std::vector<std::uint64_t>().swap(m_shared);
        std::vector<std::uint64_t>().swap(m_slots);
        m_count = 0;
    }
    // False when the note cannot be held (no memory).
    bool note(std::string_view target) {
        try {
            m_noted.push_back(hash(target));
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // How many targets were noted since the last settle.
    std::size_t noted() const { return m_noted.size(); }
    // False when the shared hashes cannot be held (no memory).
    bool settle() {
        std::sort(m_noted.begin(), m_noted.end());
        try {
            for (std::size_t i = 1; i < m_noted.size(); ++i) {
                if (m_noted[i] == m_noted[i - 1] &&
                    (m_shared.empty() || m_shared.back() != m_noted[i])) {
                    m_shared.push_back(m_noted[i]);
                }
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::vector<std::uint64_t>().swap(m_noted);
        return true;
    }
    bool contains(std::string_view target) const {
        const std::uint64_t h = hash(target);
        if (m_slots.empty() || !shared(h)) return false;
        for (std::size_t i = h & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i] == 0) return false;
            if (m_slots[i] == h) return platform::map_path(target).exists;
        }
    }
    void insert(std::string_view target) {
        const std::uint64_t h = hash(target);
        if (!shared(h)) return;
        // At most four slots in five taken: a probe stays short.
        if ((m_count + 1) * 5 > m_slots.size() * 4) grow();
        if (place(m_slots, h)) ++m_count;
    }

  private:
    // FNV-1a over the name as the path mapper folds it onto one DOS file:
    // ASCII letters in upper case, and each part without the one trailing
    // dot that DOS reads as "no extension" ("README." is README, "D.\\F" is
    // D\\F; a part of dots alone keeps them). Never 0, which marks a free
    // slot.
    static std::uint64_t hash(std::string_view target) {
        std::uint64_t h = 0xcbf29ce484222325ULL;
        auto add = [&h](char c) {
            h = (h ^ static_cast<std::uint8_t>(platform::ascii_upper(c))) * 0x100000001b3ULL;
        };
        for (;;) {
            const std::size_t cut = target.find('\\');
            for (char c : detail::without_trailing_dot(target.substr(0, cut))) add(c);
            if (cut == std::string_view::npos) break;
            add('\\');
            target.remove_prefix(cut + 1);
        }
        return h == 0 ? 1 : h;
    }
    bool shared(std::uint64_t h) const {
        return std::binary_search(m_shared.begin(), m_shared.end(), h);
    }
    static bool place(std::vector<std::uint64_t>& slots, std::uint64_t h) {
        for (std::size_t i = h & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == h) return false;
            if (slots[i] == 0) {
                slots[i] = h;
                return true;
            }
        }
    }
    void grow() {
        std::vector<std::uint64_t> bigger(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
        for (std::uint64_t h : m_slots) {
            if (h != 0) place(bigger, h);
        }
        m_slots.swap(bigger);
    }
    std::vector<std::uint64_t> m_noted;   // every target's hash, during the first walk
    std::vector<std::uint64_t> m_shared;  // sorted: the hashes two or more targets have
    std::vector<std::uint64_t> m_slots;   // the shared hashes of the targets written
    std::size_t m_count = 0;
};

namespace {

// Makes the entry's file for target, which must pass no symbolic link on
// its way (kDosAccessDenied); it takes the target's name only once whole
// and sound (pending). Under option 1 the missing folders above it are made
// in one walk down the path, then the file is tried again.
std::uint16_t create_target(std::string_view target, std::uint32_t size,
                            platform::PendingFile& pending, PlannedEntry* made) {
    auto& state = zip_state();
    std::int16_t rc = made != nullptr ? pending.create(target, state.OutputFile, size, &made->file,
                                                       made->folder.get())
                                      : pending.create(target, state.OutputFile, size);
    if (rc != platform::kDosPathNotFound || !(state.ZipOptions & kZipKeepDirectories)) {
        return static_cast<std::uint16_t>(rc);
    }
    const std::size_t cut = target.find_last_of('\\');
    if (cut == std::string_view::npos || cut == 0) return static_cast<std::uint16_t>(rc);
    rc = platform::make_directories(target.substr(0, cut));
    if (rc != platform::kDosOk) return static_cast<std::uint16_t>(rc);
    return static_cast<std::uint16_t>(pending.create(target, state.OutputFile, size));
}

// Opens OutputFile for an entry of size bytes, taking the file made ahead
// for it (made) where it may stand for a new one. The archive being read is
// never replaced, whatever name reaches it. Sets ZipError.
void open_output(std::string_view target, std::uint32_t size, platform::PendingFile& pending,
                 PlannedEntry* made) {
    auto& state = zip_state();
    state.ZipError = create_target(target, size, pending, made);
    if (state.ZipError == kZipOk && pending.replaces() &&
        state.ArchiveFile.is_same_file_as(target)) {
        pending.discard(state.OutputFile);
        state.ZipError = kZipCannotCreate;
    }
}

// The entry's outcome from the decoder's answer: a read error of the
// archive first, then the sink's own reason (write error, progress hook),
// then the decoder's.
std::uint16_t decode_result(std::uint16_t decoder, const EntrySource& source,
                            std::uint16_t sink_error) {
    if (source.error() != kZipOk) return source.error();
    if (sink_error != kZipOk) return sink_error;
    return decoder;
}

// What decoding an entry tells the progress hook, for a file made ahead
// whole: stored data after each block it reads, other methods after each
// output step and at the end. Sets ZipError when the hook cancels.
void report_made_entry(const ZipCentralRecord& record) {
    auto& state = zip_state();
    const std::uint32_t size = record.uncompressed_size;
    state.OutputTotal = static_cast<std::int32_t>(size);
    if (state.ZipProgressHook == nullptr) return;
    const bool stored = record.method == 0;
    if (size == 0 && !stored) return;
    const std::uint32_t step = stored ? kInputBufferSize : kOutputStep;
    std::uint32_t done = 0;
    do {
        done = size - done > step ? done + step : size;
        state.OutputTotal = static_cast<std::int32_t>(done);
        if (!state.ZipProgressHook(state.OutputTotal, static_cast<std::int32_t>(size))) {
            state.ZipError = kZipProgressCancel;
            state.InputRemaining = 0;
            return;
        }
    } while (done < size);
}

// The engine's state after a file made ahead was taken, as decoding the
// entry in its turn would have left it.
void take_made_entry(const ZipCentralRecord& record, const PlannedEntry& made) {
    auto& state = zip_state();
    state.InputPosition += static_cast<std::int64_t>(record.compressed_size - made.input_left);
    state.InputRemaining = static_cast<std::int32_t>(made.input_left);
    state.InputExhausted = true;
    state.StoredCrc = made.stored_crc;
    state.OutputCount = 0;
    state.RunningCrc = ~record.crc32;
    report_made_entry(record);
}

}  // namespace

bool CrcSink::write(const std::uint8_t* data, std::size_t len) {
    UpdateCrc32(m_crc, data, len);
    m_total += len;
    return true;
}

std::uint16_t tested_outcome(const ZipCentralRecord& record, std::uint16_t read_error,
                             std::uint16_t decoder, const CrcSink& sink) {
    if (read_error != kZipOk) return read_error;
    if (decoder != kZipOk) return decoder;
    if (sink.total() != record.uncompressed_size) return kZipBadRecord;
    if (sink.crc() != record.crc32) return kZipCrcMismatch;
    return kZipOk;
}

std::string MakeTargetPath(std::string_view name) {
    const std::string path = to_disk_separators(name);
    if (!(zip_state().ZipOptions & kZipKeepDirectories)) {
        const std::size_t cut = path.find_last_of("\\:");
        std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
        return is_dot_part(file) ? std::string() : file;
    }
    std::string_view rest = path;
    for (;;) {
        if (rest.size() >= 2 && rest[1] == ':') {
            rest.remove_prefix(2);
        } else if (!rest.empty() && rest[0] == '\\') {
            rest.remove_prefix(1);
        } else {
            break;
        }
    }
    std::string target;
    while (!rest.empty()) {
        const std::size_t sep = rest.find('\\');
        const std::string_view part = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (part.empty() || is_dot_part(part)) continue;
        if (!target.empty()) target += '\\';
        target += part;
    }
    if (!target.empty() && path.back() == '\\') target += '\\';
    return target;
}

void ExtractEntry(const ZipCentralRecord& record, std::string_view target, WrittenTargets& written,
                  AheadTurn* turn) {
    auto& state = zip_state();
    state.ZipError = kZipOk;
    state.CurrentEntry = record;
    begin_entry(static_cast<std::int32_t>(record.compressed_size));

    state.ZipError = check_entry(record);
    if (state.ZipError != kZipOk) return;

    EntryBuffers buffers(true, true);
    if (!buffers.ok()) {
        state.ZipError = kZipNoMemory;
        return;
    }
    state.ZipError = seek_entry_data(record);
    if (state.ZipError != kZipOk) return;

    // A file made ahead stands only for the entry read from where it is
    // read now.
    PlannedEntry* made = turn != nullptr && turn->made &&
                                 turn->entry.data_start == state.InputPosition
                             ? &turn->entry
                             : nullptr;
    // A name ending in a separator is a directory entry: no file can be
    // created under it (the caller makes directories itself). A target
    // that passes a symbolic link is refused where it is created.
    platform::PendingFile pending;
    if (target.empty() || target.back() == '\\' || written.contains(target)) {
        state.ZipError = kZipCannotCreate;
    } else {
        open_output(target, record.uncompressed_size, pending, made);
    }
    if (state.ZipError != kZipOk) {
        const std::uint16_t e = state.ZipError;
        if (e != platform::kDosPathNotFound && e != platform::kDosInvalidDrive &&
            e != kZipWriteError && e != 152) {
            state.ZipError = kZipCannotCreate;
        }
        // Nothing was written; the error above is the one reported.
        (void)state.OutputFile.close();
        return;
    }

    if (turn != nullptr) turn->ahead.made_in(turn->index, pending);
    const bool made_ahead = pending.took_made_ahead();
    if (made_ahead) {
        count_entry_made_ahead();
        take_made_entry(record, turn->entry);
    } else if (record.method == 0) {
        CopyStored();
    } else {
        EntrySource source;
        EntrySink sink;
        const std::uint16_t decoder = run_decoder(record, source, sink);
        state.ZipError = decode_result(decoder, source, state.ZipError);
    }
    if (state.OutputCount > 0 && state.ZipError == kZipOk) FlushOutput();
    // A stream that ends before the size the directory gives is damaged.
    if (state.ZipError == kZipOk &&
        static_cast<std::uint32_t>(state.OutputTotal) != record.uncompressed_size) {
        state.ZipError = kZipBadRecord;
    }
    if (state.ZipError == kZipOk) {
        state.RunningCrc = ~state.RunningCrc;
        if (state.RunningCrc != record.crc32) state.ZipError = kZipCrcMismatch;
    }
    if (state.ZipError != kZipOk) {
        // Nothing of a failed entry keeps a name: a file the target named
        // stays exactly as it was.
        pending.discard(state.OutputFile);
        return;
    }

    // Archives keep DOS attributes only: a program gets its execute bits from
    // its content, so that it runs from its own path. Without them it still
    // runs, from a copy, so a refusal here does not fail the entry.
    // (A file made ahead has them already.)
    if (!made_ahead) {
        (void)state.OutputFile.give_program_execute_bits();
        (void)state.OutputFile.set_date_time(record.date, record.time);
    }
    const std::int16_t named = pending.name(state.OutputFile);
    if (named == platform::kDosFileExists || named == platform::kDosAccessDenied) {
        // The name turned into something else meanwhile (a read-only file,
        // a folder, a link, another process's new file): it is not replaced.
        state.ZipError = kZipCannotCreate;
    } else {
        state.ZipError = write_result(named);
    }
    if (state.ZipError == kZipOk) written.insert(target);
}

std::uint16_t test_entry(const ZipCentralRecord& record, std::uint32_t& computed_crc) {
    computed_crc = 0;
    std::uint16_t rc = check_entry(record);
    if (rc != kZipOk) return rc;
    if (record.method == 0 && record.compressed_size != record.uncompressed_size) {
        return kZipBadRecord;
    }
    begin_entry(static_cast<std::int32_t>(record.compressed_size));
    rc = seek_entry_data(record);
    if (rc == kZipOk) {
        EntrySource source;
        CrcSink sink;
        const std::uint16_t decoder = run_decoder(record, source, sink);
        rc = tested_outcome(record, source.error(), decoder, sink);
        computed_crc = sink.crc();
    }
    return rc;
}

namespace {

// An entry's turn, with the hooks: false when extraction ends there.
bool extract_with_hooks(const ZipCentralRecord& record, const std::string& target,
                        WrittenTargets& written, AheadTurn* turn) {
    auto& state = zip_state();
    if (state.SelectEntryHook != nullptr && !state.SelectEntryHook(record, target)) return true;
    if (state.ZipActionHook != nullptr) {
        state.ZipActionHook(static_cast<std::uint8_t>(record.method), target);
    }
    ExtractEntry(record, target, written, turn);
    if (state.ZipError != kZipOk) state.ErrorName = target;
    if (state.AfterExtractHook != nullptr) {
        if (!state.AfterExtractHook(record, target, state.ZipError)) return false;
        state.ZipError = kZipOk;
        state.ErrorName.clear();
    }
    return state.ZipError == kZipOk;
}

// Entries of the directory taken at once when files are made ahead.
constexpr std::size_t kPlannedBatch = 1024;
// An extraction of fewer entries makes every file in its turn.
constexpr std::size_t kFewestAhead = 16;

// Extracts the entries of the batch in order, their files made ahead where
// they can be: false when extraction ended at one of them.
bool extract_batch(ExtractAhead& ahead, std::vector<PlannedEntry>& batch, WrittenTargets& written) {
    ahead.begin_batch(batch);
    bool go_on = true;
    for (std::size_t i = 0; i < batch.size() && go_on; ++i) {
        PlannedEntry& entry = batch[i];
        AheadTurn turn{ahead, i, entry, ahead.take(i)};
        go_on = extract_with_hooks(entry.record, entry.target, written, &turn);
        // A file made ahead and not taken goes without a name.
        (void)entry.file.close();
    }
    ahead.end_batch();
    batch.clear();
    return go_on;
}

}  // namespace

bool ExtractListedEntry(const ZipCentralRecord& record, std::string_view name,
                        WrittenTargets& written) {
    return extract_with_hooks(record, MakeTargetPath(name), written, nullptr);
}

// The second walk with the entries' files made ahead on other processors
// (extract_ahead.h): the directory is taken a batch at a time, and each
// batch extracted in order as the walk alone would.
void extract_ahead(const FileSpecList& specs, WrittenTargets& written) {
    auto& state = zip_state();
    // The batch outlives the workers, which may still be at its entries.
    std::vector<PlannedEntry> batch;
    ExtractAhead ahead(state.ArchiveFile, extract_threads() - 1, state.NotingStoredCrc,
                       state.CrcRoutine);
    bool stopped = false;
    WalkZipDirectory(specs, [&](const ZipCentralRecord& record, std::string& name,
                                std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) {
        PlannedEntry& entry = batch.emplace_back();
        entry.record = record;
        entry.target = MakeTargetPath(name);
        const std::size_t cut = entry.target.find_last_of('\\');
        entry.folder_length = cut == std::string::npos ? 0 : cut;
        if (batch.size() == kPlannedBatch) {
            state.ZipError = kZipOk;
            stopped = !extract_batch(ahead, batch, written);
            // Go on walking only as the walk alone would: after an entry
            // that ended well.
            if (!stopped) state.ZipError = kZipOk;
        }
        return !stopped;
    });
    if (stopped || batch.empty()) return;
    // The walk alone would have met what it met after these entries only
    // if they all ended well.
    const std::uint16_t walked = state.ZipError;
    state.ZipError = kZipOk;
    if (extract_batch(ahead, batch, written)) state.ZipError = walked;
}

}  // namespace detail

// The directory is walked twice, read from the archive in pieces each
// time: first to find every fault it has (nothing is extracted from a
// damaged directory), then to extract each selected entry as its header
// comes. Neither the entries nor the directory's bytes are held beyond
// their turn, so the directory of an archive of 50,000 entries costs no
// more memory than one of ten. The first walk also notes the targets, so
// that the second keeps only the names two entries share (WrittenTargets).
// (The archive is not written while it is read; should another program
// change it between the walks all the same, the second walk checks every
// header again and stops at what it cannot take, and the names twins are
// looked for among are the ones the first walk saw.)
void ExtractZipEntries(const FileSpecList& specs) {
    auto& state = detail::zip_state();
    state.ErrorName.clear();
    const std::uint16_t saved = state.ZipOptions;
    state.ZipOptions &= static_cast<std::uint16_t>(~kZipReadComments);
    detail::LocateZipDirectory();
    detail::WrittenTargets targets;
    if (state.ZipError == kZipOk) {
        detail::WalkZipDirectory(
            specs, [&](const ZipCentralRecord&, std::string& name, std::vector<std::uint8_t>&,
                       std::vector<std::uint8_t>&) {
                if (targets.note(detail::MakeTargetPath(name))) return true;
                state.ZipError = kZipNoMemory;
                return false;
            });
    }
    const std::size_t entries = targets.noted();
    if (state.ZipError == kZipOk && !targets.settle()) state.ZipError = kZipNoMemory;
    if (state.ZipError == kZipOk && entries >= detail::kFewestAhead &&
        detail::extract_threads() > 1) {
        detail::extract_ahead(specs, targets);
    } else if (state.ZipError == kZipOk) {
        detail::WalkZipDirectory(specs,
                                 [&](const ZipCentralRecord& record, std::string& name,
                                     std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) {
                                     return detail::ExtractListedEntry(record, name, targets);
                                 });
    }
    state.ZipOptions = saved;
}

}  // namespace zip

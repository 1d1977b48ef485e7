// Adding one file to the archive being rewritten, storing, and copying an
// entry of the old archive unchanged.
//
// A new entry's local header carries sizes and a CRC that are known only
// after the data is written, so room for the header is left first and the
// header is written into it afterwards. When the chosen method does not make
// the file smaller (an empty file never gets smaller), the data is written
// again stored, over the same room, and the archive is cut behind it.
//
// The source is read through FileSource, which keeps the CRC-32 and refuses
// a file that changes while it is read: one that ends before the size noted
// at the start, or has bytes beyond it, fails with a read error (100) rather
// than being stored short or cut. Its size must be below 2 GiB. What the
// entry records of the file (size, date, attributes) is asked of the open
// handle once, never of its name again. Store reads the file in large
// pieces and hands them on in blocks of 4096 bytes, the steps in which it
// reports progress.
//
// Copying an entry reads its local header at the offset the central
// directory gives and takes the local header's own name and extra-field
// lengths, which other archivers need not make equal to the central ones.
// Everything the entry's data depends on is carried over as it was: the
// flags whole (an encrypted entry's password check byte depends on the
// data-descriptor flag), and an entry with a data descriptor keeps its
// local header's own CRC and sizes and is followed by its descriptor, with
// or without the descriptor's signature, as before. The data and the
// descriptor must lie within the entry's span (entry_spans.h).

#include "add_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compress_ahead.h"
#include "entry_spans.h"
#include "records.h"
#include "writer.h"
#include "zip/codecs.h"

namespace zip::detail {
namespace {

constexpr std::size_t kBlockSize = kInputBufferSize;  // 4096
constexpr std::size_t kStoreChunk = 16 * kBlockSize;  // read at once by store
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;

// The SourceFile's bytes, at most SourceSize of them, through the CRC.
class FileSource final : public ByteSource {
  public:
    std::size_t read(std::uint8_t* buf, std::size_t cap) override {
        auto& state = zip_state();
        if (m_error != 0 || m_at_end) return 0;
        const std::uint32_t size = static_cast<std::uint32_t>(state.SourceSize);
        if (m_read == size) {
            // The end: one more byte would mean the file grew meanwhile.
            // Asked once; later calls answer the end at once.
            std::uint8_t probe;
            std::size_t got = 0;
            const std::int16_t rc = state.SourceFile.read(&probe, 1, got);
            if (rc != platform::kDosOk) {
                m_error = static_cast<std::uint16_t>(rc);
            } else if (got != 0) {
                m_error = kZipReadError;
            }
            m_at_end = true;
            return 0;
        }
        const std::size_t want = std::min<std::size_t>(cap, size - m_read);
        std::size_t got = 0;
        const std::int16_t rc = state.SourceFile.read(buf, want, got);
        if (rc != platform::kDosOk) {
            // Nothing of a failed read stays behind in the reader's buffer:
            // to the compressor it is the end of the data, bytes and all.
            std::memset(buf, 0, want);
            m_error = static_cast<std::uint16_t>(rc);
            return 0;
        }
        if (got == 0) {
            m_error = kZipReadError;  // the file ended early
            return 0;
        }
        state.CrcRoutine(state.RunningCrc, buf, got);
        m_read += static_cast<std::uint32_t>(got);
        return got;
    }
    std::uint16_t error() const { return m_error; }

  private:
    std::uint32_t m_read = 0;
    std::uint16_t m_error = 0;
    bool m_at_end = false;
};

// Compressed bytes into the OutputArchive through WriteArchiveBlock.
class ArchiveSink final : public ByteSink {
  public:
    bool write(const std::uint8_t* data, std::size_t len) override {
        if (WriteArchiveBlock(data, len)) return true;
        m_error = zip_state().ZipError;
        return false;
    }
    std::uint16_t error() const { return m_error; }

  private:
    std::uint16_t m_error = 0;
};

class HookProgress final : public CompressProgress {
  public:
    bool report(std::int32_t done, std::int32_t total) override {
        auto& state = zip_state();
        state.SourceRead = done;
        return state.ZipProgressHook == nullptr || state.ZipProgressHook(done, total);
    }
};

// The token spill of implode: a private file of a fresh random name in the
// current directory, made on first need and deleted when done.
class FileSpill final : public TokenSpill {
  public:
    ~FileSpill() override { discard(); }
    std::uint16_t write(const std::uint8_t* data, std::size_t len) override {
        if (!m_file.is_open()) {
            std::string name;
            const std::int16_t rc = platform::create_work_file("", "$$$", m_file, name, true);
            if (rc != platform::kDosOk) return static_cast<std::uint16_t>(rc);
            m_name = name;
        }
        return write_result(m_file.write(data, len));
    }
    std::uint16_t rewind() override {
        if (!m_file.is_open()) return 0;
        // Reopen for reading from the start. Each write was checked; a late
        // write error that a network drive reports only at close is not
        // seen here.
        (void)m_file.close();
        return static_cast<std::uint16_t>(
            platform::open_file(m_name, platform::OpenMode::read, m_file));
    }
    std::uint16_t read(std::uint8_t* buf, std::size_t cap, std::size_t& got) override {
        got = 0;
        if (!m_file.is_open()) return 0;
        return static_cast<std::uint16_t>(m_file.read(buf, cap, got));
    }
    void discard() override {
        // Best effort: the spill is no longer needed, and one that cannot be
        // deleted is left marked as a work file (create_work_file).
        (void)m_file.close();
        if (!m_name.empty()) (void)platform::delete_file(m_name);
        m_name.clear();
    }

  private:
    platform::DosFile m_file;
    std::string m_name;
};

// The stream a worker made of the SourceFile, when the add compresses
// ahead and the worker's stream is the one the compressor would make here:
// same settings, every byte the file holds now, and the file's last change
// older than the worker's first read. Null otherwise.
const PreparedEntry* usable_prepared(const PreparedEntry* entry, const SourceFileLook& look) {
    auto& state = zip_state();
    if (entry == nullptr || !entry->usable) return nullptr;
    const AheadSettings here{state.MethodInUse, state.DeflateLevel,
                             ImplodeParams{state.ImplodeMatchLength, state.ImplodeRepetitions},
                             state.CrcRoutine};
    if (!(entry->settings == here)) return nullptr;
    const platform::FileIdentity& now = look.identity;
    if (now.size != entry->bytes_read || !now.settled_before(entry->read_from)) return nullptr;
    return entry;
}

// Replays a worker's stream: its writes to the archive and its progress
// reports, in the order the compressor made them (the size in a report is
// the one the writer sees, as the compressor here would say it; implode
// counts its own). A progress hook that changed the file (which the
// compressor would have read on from there) fails the entry as a file that
// changes while it is read. 0 or the error.
std::uint16_t replay_prepared(const PreparedEntry& entry, const SourceFileLook& look) {
    auto& state = zip_state();
    state.RunningCrc = entry.crc;
    std::size_t at = 0;
    bool reported = false;
    for (const PreparedEntry::Event& e : entry.events) {
        if (e.progress) {
            if (!state.ReportProgress) continue;
            state.SourceRead = e.done;
            const std::int32_t total = entry.settings.method == 6 ? e.total : state.SourceSize;
            reported = true;
            if (state.ZipProgressHook != nullptr && !state.ZipProgressHook(e.done, total)) {
                return kZipProgressCancel;
            }
        } else {
            if (!WriteArchiveBlock(entry.stream.data() + at, e.size)) return state.ZipError;
            at += e.size;
        }
    }
    if (reported) {
        platform::FileIdentity now;
        if (state.SourceFile.identity(now) != platform::kDosOk || !now.same_as(look.identity)) {
            return kZipReadError;
        }
    }
    return kZipOk;
}

// Runs the compressor of MethodInUse over the SourceFile from its start, or
// replays what a worker made of it (prepared) when that is usable.
void run_compressor(const SourceFileLook& look, const PreparedEntry* prepared) {
    auto& state = zip_state();
    state.RunningCrc = 0xFFFFFFFF;
    state.EntryWritten = 0;
    state.SourceRead = 0;
    state.ReportProgress = state.ZipProgressHook != nullptr;

    FileSource source;
    ArchiveSink sink;
    HookProgress progress;
    CompressJob job{source, sink, static_cast<std::uint32_t>(state.SourceSize),
                    state.ReportProgress ? &progress : nullptr};
    CompressResult result;
    std::uint16_t rc = kZipOk;
    if (state.MethodInUse != 0) {
        if (const PreparedEntry* usable = usable_prepared(prepared, look)) {
            count_entry_from_worker();
            rc = replay_prepared(*usable, look);
            state.ZipError = rc;
            if (rc != kZipOk) return;
            state.MethodFlags = usable->result.method_flags;
            if (usable->result.text_judged) state.TextFlag = usable->result.text ? 1 : 0;
            return;
        }
    }
    // A worker may have read the file: the compressor starts at its start.
    const std::int16_t seek_rc = state.SourceFile.seek(0);
    if (seek_rc != platform::kDosOk) {
        state.ZipError = static_cast<std::uint16_t>(seek_rc);
        return;
    }
    switch (state.MethodInUse) {
        case 1:
            rc = shrink_file(job, result);
            break;
        case 6: {
            FileSpill spill;
            rc =
                implode_file(job, ImplodeParams{state.ImplodeMatchLength, state.ImplodeRepetitions},
                             spill, result);
            break;
        }
        case 8:
            rc = deflate_file(job, state.DeflateLevel, result);
            break;
        default:
            StoreFile();
            return;
    }
    // A failed read of the file speaks first, then the sink's own reason.
    if (source.error() != 0) {
        rc = source.error();
    } else if (rc == kCompressSinkAborted && sink.error() != 0) {
        rc = sink.error();
    }
    state.ZipError = rc;
    if (rc != kZipOk) return;
    state.MethodFlags = result.method_flags;
    if (result.text_judged) state.TextFlag = result.text ? 1 : 0;
}

// General-purpose flag bit 11: the name is UTF-8. Set for a name that is
// valid UTF-8 and holds more than plain ASCII, so that other archivers show
// it as written; its bytes are stored unchanged either way, and a reader
// that knows nothing of the flag sees the same bytes as before.
constexpr std::uint16_t kUtf8NameFlag = 0x0800;

// True when every byte sequence is a well-formed UTF-8 character (shortest
// form, no surrogate, at most U+10FFFF) and at least one is not ASCII.
bool is_utf8_beyond_ascii(std::string_view name) {
    bool beyond_ascii = false;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<std::uint8_t>(name[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        beyond_ascii = true;
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (i + length > name.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(name[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return beyond_ascii;
}

// Info-ZIP's Unicode Path extra field (tag 7075h): version 1, the CRC-32 of
// the name field as stored, then the name in UTF-8. Info-ZIP's unzip reads
// the name of an archive made by MS-DOS as code page 437 whatever flag bit
// 11 says, but takes the name from this field when its CRC-32 matches the
// stored name; other readers keep using the flagged name. Given to a name
// that is UTF-8 beyond ASCII; empty for any other.
constexpr std::uint16_t kUnicodePathTag = 0x7075;

std::vector<std::uint8_t> unicode_path_extra(std::string_view stored) {
    std::vector<std::uint8_t> extra;
    if (!is_utf8_beyond_ascii(stored)) return extra;
    const std::size_t data_size = 1 + 4 + stored.size();
    std::uint32_t crc = 0xFFFFFFFF;
    UpdateCrc32(crc, reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
    crc = ~crc;
    extra = {static_cast<std::uint8_t>(kUnicodePathTag & 0xFF),
             static_cast<std::uint8_t>(kUnicodePathTag >> 8),
             static_cast<std::uint8_t>(data_size & 0xFF),
             static_cast<std::uint8_t>(data_size >> 8),
             1,
             static_cast<std::uint8_t>(crc),
             static_cast<std::uint8_t>(crc >> 8),
             static_cast<std::uint8_t>(crc >> 16),
             static_cast<std::uint8_t>(crc >> 24)};
    extra.insert(extra.end(), stored.begin(), stored.end());
    return extra;
}

}  // namespace

void StoreFile() {
    auto& state = zip_state();
    const std::int16_t seek_rc = state.SourceFile.seek(0);
    if (seek_rc != platform::kDosOk) {
        state.ZipError = static_cast<std::uint16_t>(seek_rc);
        return;
    }
    const bool by_choice = state.MethodInUse == 0;
    state.RunningCrc = 0xFFFFFFFF;
    state.EntryWritten = 0;
    state.SourceRead = 0;
    state.ReportProgress = state.ZipProgressHook != nullptr;
    state.ZipError = kZipOk;

    // One piece of the file at a time, kept from one file to the next.
    std::vector<std::uint8_t>& chunk = state.StoreChunk;
    if (chunk.size() != kStoreChunk) chunk.assign(kStoreChunk, 0);
    FileSource source;
    bool first = true;
    bool ended = false;
    while (!ended) {
        std::size_t fill = 0;
        while (fill < kStoreChunk) {
            const std::size_t got = source.read(chunk.data() + fill, kStoreChunk - fill);
            if (got == 0) break;
            fill += got;
        }
        if (source.error() != 0) {
            state.ZipError = source.error();
            return;
        }
        ended = fill < kStoreChunk;
        if (first && by_choice) state.TextFlag = LooksLikeText(chunk.data(), fill) ? 1 : 0;
        first = false;
        for (std::size_t at = 0; at < fill; at += kBlockSize) {
            const std::size_t block = std::min(kBlockSize, fill - at);
            if (state.ReportProgress &&
                !state.ZipProgressHook(state.SourceRead, state.SourceSize)) {
                state.ZipError = kZipProgressCancel;
                return;
            }
            state.SourceRead += static_cast<std::int32_t>(block);
            if (!WriteArchiveBlock(chunk.data() + at, block)) return;
        }
    }
    state.MethodInUse = 0;
    // Only a fall-back can leave bytes of a longer first attempt behind.
    if (!by_choice) {
        state.ZipError = static_cast<std::uint16_t>(state.OutputArchive.truncate_here());
    }
}

std::int16_t LookAtSourceFile(SourceFileLook& look, const PreparedEntry* handed) {
    auto& state = zip_state();
    // The same look in every part but who read the attribute byte: the
    // identity, kind, size and date are asked now, and the worker's byte is
    // kept only for a file whose last change lies before the worker began
    // reading, the very proof usable_prepared asks of its stream. A file
    // changed since (by another process, or by a hook of this add before
    // the writer reached it) has its byte read again here, as alone.
    const std::int16_t rc =
        handed != nullptr && handed->attribute_read
            ? state.SourceFile.look_with_attribute_byte(handed->attribute_byte, handed->read_from,
                                                        look.facts, look.identity)
            : state.SourceFile.look(look.facts, look.identity);
    return rc;
}

void AddOneFile(ZipDirectoryEntry& entry, const SourceFileLook* look,
                const PreparedEntry* prepared) {
    auto& state = zip_state();
    if (state.ZipOptions & kZipNamesWithoutPath) {
        const std::size_t cut = entry.name.find_last_of("\\/:");
        if (cut != std::string::npos) entry.name.erase(0, cut + 1);
    }
    // The entry's DOS attributes are the file's, once it is looked at.
    entry.record.external_attributes = 0;
    state.SourceIdentityTaken = false;
    const std::string stored = ToStoredSeparators(entry.name);
    if (stored.size() > 0xFFFF) {
        state.ZipError = kZipTooLarge;
        return;
    }
    const auto name_length = static_cast<std::uint16_t>(stored.size());
    // The same extra field goes into the local header and the directory.
    std::vector<std::uint8_t> extra = unicode_path_extra(stored);
    if (extra.size() > 0xFFFF) {
        state.ZipError = kZipTooLarge;
        return;
    }

    const std::int64_t header_pos = state.OutputArchive.position();
    const std::int64_t data_pos =
        header_pos + kLocalHeaderFixed + name_length + static_cast<std::int64_t>(extra.size());
    if (header_pos < 0 || data_pos > kLargestSize) {
        state.ZipError = header_pos < 0 ? kZipWriteError : kZipTooLarge;
        return;
    }
    std::int16_t rc = state.OutputArchive.seek(data_pos);
    if (rc != platform::kDosOk) {
        state.ZipError = static_cast<std::uint16_t>(rc);
        return;
    }

    // One look at the handle, before anything is read or proved older than
    // all that was read: a change while the file is read then shows as
    // another identity.
    SourceFileLook own_look;
    if (look == nullptr) {
        if (LookAtSourceFile(own_look) != platform::kDosOk) {
            state.ZipError = kZipReadError;
            return;
        }
        look = &own_look;
    }
    const platform::FileFacts facts = look->facts;
    state.SourceIdentityTaken = state.NotingSourceIdentity;
    if (state.SourceIdentityTaken) state.SourceIdentity = look->identity;
    // The name was a regular file when it was opened; what the handle holds
    // must be one too (a pipe would read as an empty file).
    if (!facts.regular) {
        state.ZipError = kZipNotPlainFile;
        return;
    }
    if (facts.size > kLargestSize) {
        state.ZipError = kZipTooLarge;
        return;
    }
    state.SourceSize = static_cast<std::int32_t>(facts.size);
    ZipCentralRecord& rec = entry.record;
    rec.external_attributes = facts.attr;
    rec.version_needed = 10;
    rec.flags = 0;
    rec.method = 0;
    rec.date = facts.date;
    rec.time = facts.time;
    rec.crc32 = 0;
    rec.compressed_size = 0;
    rec.uncompressed_size = static_cast<std::uint32_t>(state.SourceSize);
    rec.name_length = name_length;
    rec.extra_length = 0;
    rec.local_header_offset = 0;
    entry.extra.clear();

    if (state.ZipActionHook != nullptr) {
        state.ZipActionHook(static_cast<std::uint8_t>(state.MethodInUse), entry.name);
    }
    state.MethodFlags = 0;
    run_compressor(*look, prepared);
    if (state.ZipError != kZipOk) return;

    if (state.MethodInUse != 0 && state.EntryWritten >= state.SourceSize) {
        rc = state.OutputArchive.seek(data_pos);
        if (rc != platform::kDosOk) {
            state.ZipError = static_cast<std::uint16_t>(rc);
            return;
        }
        StoreFile();
        if (state.ZipError != kZipOk) return;
    }

    const std::int64_t end_pos = state.OutputArchive.position();
    rc = state.OutputArchive.seek(header_pos);
    if (rc != platform::kDosOk) {
        state.ZipError = static_cast<std::uint16_t>(rc);
        return;
    }
    if (state.MethodInUse == 8) {
        rec.version_needed = 20;
        rec.flags = state.MethodFlags;
    } else if (state.MethodInUse == 6) {
        rec.flags = state.MethodFlags;
    } else {
        rec.flags = 0;
    }
    if (is_utf8_beyond_ascii(stored)) rec.flags |= kUtf8NameFlag;
    rec.method = state.MethodInUse;
    rec.crc32 = ~state.RunningCrc;
    rec.compressed_size = static_cast<std::uint32_t>(state.EntryWritten);
    rec.extra_length = static_cast<std::uint16_t>(extra.size());
    rec.local_header_offset = static_cast<std::uint32_t>(header_pos);

    // The header, its name and extra field in one write.
    std::string header(4 + kLocalHeaderSize, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(header.data());
    std::memcpy(bytes, kLocalSignature.data(), 4);
    local_header_bytes_of(rec, bytes + 4);
    header += stored;
    header.append(extra.begin(), extra.end());
    entry.extra = std::move(extra);
    if (!WriteArchiveBlock(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())) {
        return;
    }
    rc = state.OutputArchive.seek(end_pos);
    state.ZipError = static_cast<std::uint16_t>(rc);
}

bool CopyArchiveBytes(std::int64_t from, std::uint32_t count) {
    auto& state = zip_state();
    while (count > 0) {
        const std::size_t want = std::min<std::size_t>(count, ArchiveWindow::kSize);
        const std::uint8_t* bytes = nullptr;
        std::size_t got = 0;
        state.ZipError = state.Window.view(from, want, bytes, got);
        if (state.ZipError != kZipOk) return false;
        if (got == 0) {
            // The old archive ends inside the entry: a damaged archive, and
            // the entry must not be written short as if it were whole.
            state.ZipError = kZipReadError;
            return false;
        }
        if (!WriteArchiveBlock(bytes, got)) return false;
        from += static_cast<std::int64_t>(got);
        count -= static_cast<std::uint32_t>(got);
    }
    return true;
}

namespace {

// Exactly count bytes (at most the window's size) of the old archive at
// offset, copied out of the window; a short read is 100.
std::uint16_t read_old_archive(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    const std::uint8_t* bytes = nullptr;
    std::size_t got = 0;
    const std::uint16_t rc = zip_state().Window.view(offset, count, bytes, got);
    if (rc != kZipOk) return rc;
    if (got < count) return kZipReadError;
    std::memcpy(out, bytes, count);
    return kZipOk;
}

}  // namespace

void CopyEntryUnchanged(ZipDirectoryEntry& entry) {
    auto& state = zip_state();
    ZipCentralRecord& rec = entry.record;

    // The old local header, at the offset the directory gives. The old
    // archive is read through the window, so that entry after entry comes
    // from a few large reads.
    std::uint8_t old_header[4 + kLocalHeaderSize];
    state.ZipError = read_old_archive(rec.local_header_offset, old_header, sizeof old_header);
    if (state.ZipError != kZipOk) return;
    if (std::memcmp(old_header, kLocalSignature.data(), 4) != 0) {
        state.ZipError = kZipBadRecord;
        return;
    }
    const ZipLocalHeader old_local = local_header_from_bytes(old_header + 4);
    const std::int64_t extra_start = static_cast<std::int64_t>(rec.local_header_offset) +
                                     kLocalHeaderFixed + old_local.name_length;
    const std::int64_t data_start = extra_start + old_local.extra_length;

    // A data descriptor follows the data: 12 bytes, or 16 with its signature.
    std::uint32_t descriptor = 0;
    if (rec.flags & kDataDescriptorFlag) {
        std::uint8_t signature[4];
        state.ZipError =
            read_old_archive(data_start + rec.compressed_size, signature, sizeof signature);
        if (state.ZipError != kZipOk) return;
        descriptor = std::memcmp(signature, kDescriptorSignature.data(), 4) == 0 ? 16 : 12;
    }
    state.ZipError = check_entry_span(state.Spans, rec.local_header_offset, data_start,
                                      rec.compressed_size, descriptor);
    if (state.ZipError != kZipOk) return;

    const std::int64_t offset = state.OutputArchive.position();
    if (offset < 0 || offset > kLargestSize) {
        state.ZipError = offset < 0 ? kZipWriteError : kZipTooLarge;
        return;
    }
    rec.local_header_offset = static_cast<std::uint32_t>(offset);
    const std::string stored = ToStoredSeparators(entry.name);
    ZipCentralRecord local = rec;
    local.name_length = static_cast<std::uint16_t>(stored.size());
    local.extra_length = old_local.extra_length;
    if (descriptor != 0) {
        // What the old local header held in place of the values the
        // descriptor carries (often zeros) stays as it was.
        local.crc32 = old_local.crc32;
        local.compressed_size = old_local.compressed_size;
        local.uncompressed_size = old_local.uncompressed_size;
    }

    std::uint8_t header[4 + kLocalHeaderSize];
    std::memcpy(header, kLocalSignature.data(), 4);
    local_header_bytes_of(local, header + 4);
    if (!WriteArchiveBlock(header, sizeof header) ||
        !WriteArchiveBlock(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()) ||
        !CopyArchiveBytes(extra_start, old_local.extra_length) ||
        !CopyArchiveBytes(data_start, rec.compressed_size + descriptor)) {
        return;
    }
    state.ZipError = kZipOk;
}

}  // namespace zip::detail

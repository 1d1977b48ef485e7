/*
 * Moves one entry's bytes from the archive window to the output file, with the position, counts,
 * checksums and error code held in the shared zip_state(). Buffers are allocated first, then
 * begin_entry resets the counters. After that, either a decoder pulls compressed bytes through
 * EntrySource and pushes its results through EntrySink and FlushOutput, or CopyStored carries the
 * bytes across by itself. Output failures land in ZipError, while EntrySource keeps read failures
 * in its own m_error.
 */
#include "buffered_io.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "records.h"

namespace zip::detail {

// A failed allocation leaves a null pointer and clears m_ok instead of throwing; a later success
// cannot set m_ok again.
EntryBuffers::EntryBuffers(bool input, bool output) {
    auto& state = zip_state();
    if (input) {
        state.InputBuffer.reset(new (std::nothrow) std::uint8_t[kInputBufferSize]);
        m_ok = m_ok && state.InputBuffer != nullptr;
    }
    if (output) {
        state.OutputBuffer.reset(new (std::nothrow) std::uint8_t[kOutputBufferSize]);
        m_ok = m_ok && state.OutputBuffer != nullptr;
    }
}

// Frees both shared buffers, whichever were requested, so two overlapping EntryBuffers would
// release each other's memory.
EntryBuffers::~EntryBuffers() {
    auto& state = zip_state();
    state.InputBuffer.reset();
    state.OutputBuffer.reset();
}

void begin_entry(std::int32_t compressed_size) {
    auto& state = zip_state();
    state.InputCount = 0;
    state.InputIndex = kInputBufferSize + 1;
    state.InputRemaining = compressed_size;
    state.InputExhausted = false;
    state.OutputTotal = 0;
    state.OutputCount = 0;
    // Both registers start at all ones; the final complement is not taken here.
    state.RunningCrc = 0xFFFFFFFF;
    state.StoredCrc = 0xFFFFFFFF;
}

// Returns 0 for the end of data and for failure alike; only m_error tells them apart, and once set
// it stops further reads.
std::size_t EntrySource::read(std::uint8_t* buf, std::size_t cap) {
    auto& state = zip_state();
    if (m_error != 0 || state.InputRemaining <= 0) {
        state.InputExhausted = true;
        return 0;
    }
    // Capping at InputRemaining keeps a read inside this entry: with 10000 bytes left and a cap of
    // 4096, full reads give 4096, 4096, 1808, then 0.
    const std::size_t want =
        std::min<std::size_t>(cap, static_cast<std::size_t>(state.InputRemaining));
    std::size_t got = 0;
    const std::uint16_t rc = state.Window.read(state.InputPosition, buf, want, got);
    if (rc != 0) {
        m_error = rc;
        got = 0;
    } else if (got == 0) {
        // The archive ends inside the entry's data.
        m_error = kZipReadError;
    }
    if (state.NotingStoredCrc) UpdateCrc32(state.StoredCrc, buf, got);
    state.InputRemaining -= static_cast<std::int32_t>(got);
    state.InputPosition += static_cast<std::int64_t>(got);
    if (got == 0) state.InputExhausted = true;
    return got;
}

bool EntrySink::write(const std::uint8_t* data, std::size_t len) {
    auto& state = zip_state();
    std::uint8_t* buffer = state.OutputBuffer.get();
    while (len != 0 && state.ZipError == kZipOk) {
        // Room is never zero here, because a full buffer is flushed at once. A partly filled one
        // stays pending until FlushOutput is called after the last write.
        const std::size_t room = kOutputBufferSize - state.OutputCount;
        const std::size_t n = std::min(room, len);
        std::memcpy(buffer + state.OutputCount, data, n);
        state.OutputCount = static_cast<std::uint16_t>(state.OutputCount + n);
        state.OutputTotal += static_cast<std::int32_t>(n);
        data += n;
        len -= n;
        if (state.OutputCount == kOutputBufferSize) FlushOutput();
    }
    return state.ZipError == kZipOk;
}

void FlushOutput() {
    auto& state = zip_state();
    // The checksum covers the uncompressed bytes, taken as they leave the buffer.
    state.CrcRoutine(state.RunningCrc, state.OutputBuffer.get(), state.OutputCount);
    state.ZipError =
        write_result(state.OutputFile.write(state.OutputBuffer.get(), state.OutputCount));
    state.OutputCount = 0;
    if (state.ZipError == kZipOk && state.ZipProgressHook != nullptr &&
        !state.ZipProgressHook(state.OutputTotal,
                               static_cast<std::int32_t>(state.CurrentEntry.uncompressed_size))) {
        state.ZipError = kZipProgressCancel;
    }
    // With nothing remaining, the next EntrySource::read returns 0, so a decoder stops at its next
    // refill.
    if (state.ZipError != kZipOk) state.InputRemaining = 0;
}

void CopyStored() {
    auto& state = zip_state();
    // Stored data is its own uncompressed form: differing sizes are a lie.
    if (state.CurrentEntry.compressed_size != state.CurrentEntry.uncompressed_size) {
        state.ZipError = kZipBadRecord;
        return;
    }
    std::uint8_t* buffer = state.InputBuffer.get();
    // The body runs once even for an empty entry, so the progress hook still gets a call.
    do {
        const std::size_t want =
            std::min<std::size_t>(static_cast<std::size_t>(state.InputRemaining), kInputBufferSize);
        // A short read means the archive ends inside the entry: never wait
        // for the rest.
        std::size_t got = 0;
        while (state.ZipError == kZipOk && got < want) {
            std::size_t part = 0;
            // InputPosition advances only after the whole chunk has arrived, hence the added
            // offset.
            state.ZipError = state.Window.read(state.InputPosition + static_cast<std::int64_t>(got),
                                               buffer + got, want - got, part);
            if (state.ZipError == kZipOk && part == 0) state.ZipError = kZipReadError;
            got += part;
        }
        // Leaving here keeps an incomplete chunk out of the checksums, the file and the totals.
        if (state.ZipError != kZipOk) break;
        state.InputPosition += static_cast<std::int64_t>(got);
        state.CrcRoutine(state.RunningCrc, buffer, got);
        if (state.NotingStoredCrc) UpdateCrc32(state.StoredCrc, buffer, got);
        if (got != 0) state.ZipError = write_result(state.OutputFile.write(buffer, got));
        state.OutputTotal += static_cast<std::int32_t>(got);
        state.InputRemaining -= static_cast<std::int32_t>(got);
        if (state.ZipError == kZipOk && state.ZipProgressHook != nullptr &&
            !state.ZipProgressHook(state.OutputTotal, static_cast<std::int32_t>(
                                                          state.CurrentEntry.uncompressed_size))) {
            state.ZipError = kZipProgressCancel;
        }
    } while (state.InputRemaining != 0 && state.ZipError == kZipOk);
    state.OutputCount = 0;
}

}  // namespace zip::detail

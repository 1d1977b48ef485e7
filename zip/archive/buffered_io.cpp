#include "buffered_io.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "records.h"

namespace zip::detail {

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
    state.RunningCrc = 0xFFFFFFFF;
    state.StoredCrc = 0xFFFFFFFF;
}

std::size_t EntrySource::read(std::uint8_t* buf, std::size_t cap) {
    auto& state = zip_state();
    if (m_error != 0 || state.InputRemaining <= 0) {
        state.InputExhausted = true;
        return 0;
    }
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

namespace {

// Runs what OutputBuffer holds through the CRC-32 and writes it to the
// OutputFile. Sets ZipError; after an error the entry's input is done.
void write_out() {
    auto& state = zip_state();
    state.CrcRoutine(state.RunningCrc, state.OutputBuffer.get(), state.OutputCount);
    state.ZipError =
        write_result(state.OutputFile.write(state.OutputBuffer.get(), state.OutputCount));
    state.OutputCount = 0;
    if (state.ZipError != kZipOk) state.InputRemaining = 0;
}

// Tells the progress hook how many bytes the entry has so far.
void report_output() {
    auto& state = zip_state();
    if (state.ZipError == kZipOk && state.ZipProgressHook != nullptr &&
        !state.ZipProgressHook(state.OutputTotal,
                               static_cast<std::int32_t>(state.CurrentEntry.uncompressed_size))) {
        state.ZipError = kZipProgressCancel;
    }
    if (state.ZipError != kZipOk) state.InputRemaining = 0;
}

}  // namespace

bool EntrySink::write(const std::uint8_t* data, std::size_t len) {
    auto& state = zip_state();
    std::uint8_t* buffer = state.OutputBuffer.get();
    while (len != 0 && state.ZipError == kZipOk) {
        // Up to the end of the current step; the buffer holds whole steps.
        const std::size_t done_in_step =
            static_cast<std::uint32_t>(state.OutputTotal) % kOutputStep;
        const std::size_t n = std::min(kOutputStep - done_in_step, len);
        std::memcpy(buffer + state.OutputCount, data, n);
        state.OutputCount += static_cast<std::uint32_t>(n);
        state.OutputTotal += static_cast<std::int32_t>(n);
        data += n;
        len -= n;
        if (done_in_step + n == kOutputStep) {
            if (state.OutputCount == kOutputBufferSize) write_out();
            report_output();
        }
    }
    return state.ZipError == kZipOk;
}

void FlushOutput() {
    auto& state = zip_state();
    if (state.OutputCount != 0) write_out();
    // A step that ended exactly here was reported when it ended.
    if (static_cast<std::uint32_t>(state.OutputTotal) % kOutputStep != 0) report_output();
}

void CopyStored() {
    auto& state = zip_state();
    // Stored data is its own uncompressed form: differing sizes are a lie.
    if (state.CurrentEntry.compressed_size != state.CurrentEntry.uncompressed_size) {
        state.ZipError = kZipBadRecord;
        return;
    }
    // Blocks of 4096 bytes are read into the OutputBuffer behind each other
    // and written when it cannot take another one, or after the last.
    std::uint8_t* const buffer = state.OutputBuffer.get();
    state.OutputCount = 0;
    do {
        const std::size_t want =
            std::min<std::size_t>(static_cast<std::size_t>(state.InputRemaining), kInputBufferSize);
        std::uint8_t* const block = buffer + state.OutputCount;
        // A short read means the archive ends inside the entry: never wait
        // for the rest.
        std::size_t got = 0;
        while (state.ZipError == kZipOk && got < want) {
            std::size_t part = 0;
            state.ZipError = state.Window.read(state.InputPosition + static_cast<std::int64_t>(got),
                                               block + got, want - got, part);
            if (state.ZipError == kZipOk && part == 0) state.ZipError = kZipReadError;
            got += part;
        }
        if (state.ZipError != kZipOk) break;
        state.InputPosition += static_cast<std::int64_t>(got);
        if (state.NotingStoredCrc) UpdateCrc32(state.StoredCrc, block, got);
        state.OutputCount += static_cast<std::uint32_t>(got);
        state.OutputTotal += static_cast<std::int32_t>(got);
        state.InputRemaining -= static_cast<std::int32_t>(got);
        if (state.OutputCount != 0 && (state.InputRemaining == 0 ||
                                       state.OutputCount + kInputBufferSize > kOutputBufferSize)) {
            write_out();
        }
        report_output();
    } while (state.InputRemaining != 0 && state.ZipError == kZipOk);
    state.OutputCount = 0;
}

}  // namespace zip::detail

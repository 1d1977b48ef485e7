#pragma once
// Internal header of the ZIP engine; not part of its public interface.
//
// The two byte streams through which every decoder and compressor of the
// engine meets the outside: a ByteSource yields an entry's compressed bytes
// (or a file's bytes to compress), a ByteSink takes the bytes produced.
// The engine's frame (extraction, the archive writer) implements them over
// its files, counts, CRC-32 and progress hook; the codecs know nothing of
// files, CRCs or hooks.
//
// Contracts:
// - ByteSource::read places up to `cap` bytes (cap > 0) at `buf` and returns
//   how many it placed. It may return fewer than asked at any time; 0 means
//   the data is used up (the entry's compressed size is reached, the file
//   ended, or reading failed). A source reports an I/O failure itself,
//   through a member the engine checks after the codec returns; to the
//   codec a failed read is simply the end of the data.
// - ByteSink::write takes `len` bytes (len may be 0; a sink may receive
//   chunks of any size). It returns false to abort the operation: a write
//   failed, or the progress hook said stop. The codec then stops at once and
//   returns kZipWriteError (decoders.h: kDecodeSinkAborted), which the
//   caller replaces with the sink's own reason.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace zip::detail {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(std::uint8_t* buf, std::size_t cap) = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(const std::uint8_t* data, std::size_t len) = 0;
};

// A source over bytes in memory (tests, benchmarks, in-memory archives).
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> data) : m_data(data) {}
    std::size_t read(std::uint8_t* buf, std::size_t cap) override {
        const std::size_t n = std::min(cap, m_data.size() - m_pos);
        if (n != 0) std::memcpy(buf, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    std::size_t consumed() const { return m_pos; }

  private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

// A sink that appends to a vector (tests, benchmarks).
class VectorSink final : public ByteSink {
  public:
    bool write(const std::uint8_t* data, std::size_t len) override {
        m_bytes.insert(m_bytes.end(), data, data + len);
        return true;
    }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

  private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace zip::detail

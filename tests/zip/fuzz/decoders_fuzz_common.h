#pragma once
// Shared by the decoder fuzz targets: the first bytes of an input choose the
// entry's size (and a method parameter), the rest is the compressed data.
// The sink aborts the process if a decoder ever writes past the size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zip/codecs.h"

namespace zip_fuzz {

class CheckedSink final : public zip::detail::ByteSink {
  public:
    explicit CheckedSink(std::uint32_t limit) : m_limit(limit) {}
    bool write(const std::uint8_t* data, std::size_t len) override {
        m_written += len;
        if (m_written > m_limit) std::abort();
        volatile std::uint8_t sink = 0;
        for (std::size_t i = 0; i < len; i += 4096) sink = sink ^ data[i];  // touch the bytes
        return true;
    }

  private:
    std::uint64_t m_limit;
    std::uint64_t m_written = 0;
};

struct Input {
    std::uint32_t size;      // the entry's uncompressed size, up to 1 MiB
    std::uint8_t parameter;  // method parameter: explode flags, reduce factor
    zip::detail::MemorySource source{{}};
};

// False when the input is too short to hold the header bytes.
inline bool split(const std::uint8_t* data, std::size_t len, Input& out) {
    if (len < 4) return false;
    out.size =
        std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2] & 0x0Fu} << 16;
    out.parameter = data[3];
    out.source = zip::detail::MemorySource({data + 4, len - 4});
    return true;
}

// The decoders' results: anything else is a fault.
inline void check_code(std::uint16_t rc) {
    if (rc != 0 && rc != zip::kZipBadRecord && rc != zip::kZipNoMemory &&
        rc != zip::kZipUnsupported) {
        std::abort();
    }
}

}  // namespace zip_fuzz

// Unshrink: the decoder of ZIP method 1 (shrinking).
//
// Shrinking is LZW with codes of 9 to 13 bits. Codes 0..255 are the bytes;
// 256 is an escape; 257..8191 are strings, each a prefix code plus one
// suffix byte, defined by the decoder as it goes: after each code, the
// previous code's string plus the first byte of this code's string becomes
// the lowest free code. The escape 256 is followed by a control code:
//   1  the code width grows by one bit (9 up to at most 13);
//   2  partial clear: every string that is no other string's prefix (a
//      leaf of the string tree) is freed, and new strings fill the freed
//      codes from the lowest one up.
// There is no end code: the data ends when the entry's compressed bytes do.
// So the decoder tests for the end of the input right after reading each
// code: the encoder's last byte holds the final code's high bits padded with
// zeros, and those padding bits must not decode as one more code (the bit
// reader's overran() tells when a code used bits past the end).
//
// A code whose slot is free is the string being defined by this very step
// (the classic KwKwK case): the previous string followed by its own first
// byte. The string of a code is found by walking the prefix chain from the
// last byte back to the first, into a stack of 8192 bytes; the stack then
// holds the string in order and is copied out at once.
//
// Data the format forbids ends the entry with kZipBadRecord: a width grown
// past 13 bits, a first code that is not a byte, a chain longer than the
// stack (possible only with damaged data, which can link codes in a cycle),
// or more output than the entry's size. The partial clear examines every
// defined code (the encoder clears only when the table is full, where this
// is the same as examining the codes below the next free one).

#include "decoders.h"

#include <array>
#include <new>

#include "bit_reader.h"
#include "output_window.h"

namespace zip::detail {
namespace {

constexpr unsigned kFirstWidth = 9;
constexpr unsigned kMaxWidth = 13;
constexpr std::uint32_t kCodes = 1u << kMaxWidth;  // 8192
constexpr std::uint32_t kEscape = 256;
constexpr std::uint32_t kFirstString = 257;
constexpr std::uint16_t kFree = 0xFFFF;

struct Unshrinker {
    Unshrinker(ByteSource& in, ByteSink& out, std::uint32_t size)
        : m_in(in), m_out(out, size, 0, kCodes + 1) {}

    std::uint16_t run();
    void partial_clear();
    void advance_free(std::uint32_t from) {
        m_next_free = from;
        while (m_next_free < kCodes && m_prefix[m_next_free] != kFree) ++m_next_free;
    }

    BitReader m_in;
    OutputWindow m_out;
    std::array<std::uint16_t, kCodes> m_prefix;
    std::array<std::uint8_t, kCodes> m_suffix;
    std::array<bool, kCodes> m_is_prefix;
    std::array<std::uint8_t, kCodes> m_stack;
    std::uint32_t m_next_free = kFirstString;
};

void Unshrinker::partial_clear() {
    m_is_prefix.fill(false);
    for (std::uint32_t c = kFirstString; c < kCodes; ++c) {
        if (m_prefix[c] != kFree) m_is_prefix[m_prefix[c]] = true;
    }
    for (std::uint32_t c = kFirstString; c < kCodes; ++c) {
        if (!m_is_prefix[c]) m_prefix[c] = kFree;
    }
    advance_free(kFirstString);
}

std::uint16_t Unshrinker::run() {
    m_prefix.fill(kFree);
    for (std::uint32_t c = 0; c < 256; ++c) {
        m_prefix[c] = 0;
        m_suffix[c] = static_cast<std::uint8_t>(c);
    }
    m_suffix[kEscape] = 0;
    unsigned width = kFirstWidth;

    std::uint32_t previous = m_in.read(width);
    if (m_in.overran()) return m_out.flush();  // no code at all
    if (previous > 255) return kZipBadRecord;
    std::uint8_t first = static_cast<std::uint8_t>(previous);
    *m_out.m_pos++ = first;

    for (;;) {
        std::uint32_t code = m_in.read(width);
        if (m_in.overran()) break;
        while (code == kEscape) {
            const std::uint32_t control = m_in.read(width);
            if (m_in.overran()) return m_out.flush();
            if (control == 1) {
                if (++width > kMaxWidth) return kZipBadRecord;
            } else if (control == 2) {
                partial_clear();
            }
            code = m_in.read(width);
            if (m_in.overran()) return m_out.flush();
        }

        // Walk the chain from the last byte back, filling the stack from its
        // top down.
        const std::uint32_t current = code;
        std::size_t top = kCodes;
        if (m_prefix[code] == kFree) {
            m_stack[--top] = first;
            code = previous;
        }
        while (code > kEscape) {
            if (top == 0) return kZipBadRecord;  // a cycle in damaged data
            if (m_prefix[code] == kFree) {
                m_stack[--top] = first;
                code = previous;
            } else {
                m_stack[--top] = m_suffix[code];
                code = m_prefix[code];
            }
        }
        first = m_suffix[code];

        const std::size_t length = kCodes - top;
        if (m_out.room() < length + 1) {
            if (const std::uint16_t rc = m_out.flush()) return rc;
        }
        std::uint8_t* out = m_out.m_pos;
        *out++ = first;
        std::memcpy(out, m_stack.data() + top, length);
        m_out.m_pos = out + length;

        if (m_next_free < kCodes) {
            m_prefix[m_next_free] = static_cast<std::uint16_t>(previous);
            m_suffix[m_next_free] = first;
            advance_free(m_next_free + 1);
        }
        previous = current;
    }
    return m_out.flush();
}

}  // namespace

std::uint16_t unshrink_entry(ByteSource& in, ByteSink& out, std::uint32_t uncompressed_size) {
    std::unique_ptr<Unshrinker> unshrinker;
    try {
        unshrinker = std::make_unique<Unshrinker>(in, out, uncompressed_size);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    return unshrinker->run();
}

}  // namespace zip::detail

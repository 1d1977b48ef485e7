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
// or more output than the entry's size. The partial clear judges every
// defined code, also those above the next free one: encoders clear before
// the table is full too, and codes freed earlier are handed out again from
// the lowest, so defined codes can lie above the next free one. Child counts
// and bitmaps of leaves and free codes keep the clear and the search for the
// next free code in proportion to the codes they touch.

#include "zip/codecs.h"

#include <array>
#include <bit>
#include <cstring>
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
constexpr std::size_t kCopyChunk = 16;

// A set of codes as a bitmap, with a search for the lowest member from a
// given code up.
class CodeSet {
  public:
    void clear() { m_words.fill(0); }
    // Every code from `from` up.
    void fill_from(std::uint32_t from) {
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            const std::size_t lo = w * 64;
            m_words[w] = lo >= from        ? ~std::uint64_t{0}
                         : lo + 64 <= from ? 0
                                           : ~std::uint64_t{0} << (from - lo);
        }
    }
    void insert(std::uint32_t c) { m_words[c >> 6] |= std::uint64_t{1} << (c & 63); }
    void erase(std::uint32_t c) { m_words[c >> 6] &= ~(std::uint64_t{1} << (c & 63)); }
    // The lowest member >= from, or kCodes.
    std::uint32_t lowest_from(std::uint32_t from) const {
        if (from >= kCodes) return kCodes;
        std::size_t w = from >> 6;
        std::uint64_t bits = m_words[w] & (~std::uint64_t{0} << (from & 63));
        while (bits == 0) {
            if (++w == m_words.size()) return kCodes;
            bits = m_words[w];
        }
        return static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
    }
    std::array<std::uint64_t, kCodes / 64> m_words;
};

// The string table. Besides each code's prefix and suffix it keeps, so
// that a partial clear and the search for the next free code cost time in
// proportion to the codes they touch rather than to the table:
//   m_children[c]  how many defined codes have c as their prefix
//   m_leaves       the defined strings (257 and up) that no code has as prefix
//   m_free         the free codes (257 and up)
struct Unshrinker {
    Unshrinker(ByteSource& in, ByteSink& out, std::uint32_t size)
        : m_in(in), m_out(out, size, 0, kCodes + kCopyChunk) {}

    std::uint16_t run();
    void define(std::uint32_t code, std::uint32_t prefix, std::uint8_t suffix);
    void partial_clear();

    BitReader m_in;
    OutputWindow m_out;
    std::array<std::uint16_t, kCodes> m_prefix;
    std::array<std::uint8_t, kCodes> m_suffix;
    std::array<std::uint16_t, kCodes> m_children;
    CodeSet m_leaves;
    CodeSet m_free;
    // The string being decoded, filled from the end; the slack lets the copy
    // out move whole chunks.
    std::array<std::uint8_t, kCodes + kCopyChunk> m_stack;
    std::uint32_t m_next_free = kFirstString;
};

void Unshrinker::define(std::uint32_t code, std::uint32_t prefix, std::uint8_t suffix) {
    m_prefix[code] = static_cast<std::uint16_t>(prefix);
    m_suffix[code] = suffix;
    m_free.erase(code);
    if (m_children[code] == 0) m_leaves.insert(code);
    if (m_children[prefix]++ == 0) m_leaves.erase(prefix);
}

// Frees every string that is no other string's prefix at this moment: the
// leaves are taken as they stand before any is freed, so a prefix that
// loses its last child now stays until the next clear.
void Unshrinker::partial_clear() {
    const CodeSet leaves = m_leaves;
    m_leaves.clear();
    for (std::size_t w = 0; w < leaves.m_words.size(); ++w) {
        m_free.m_words[w] |= leaves.m_words[w];
        for (std::uint64_t bits = leaves.m_words[w]; bits != 0; bits &= bits - 1) {
            const std::uint32_t c = static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits));
            const std::uint32_t parent = m_prefix[c];
            m_prefix[c] = kFree;
            if (--m_children[parent] == 0 && parent >= kFirstString && m_prefix[parent] != kFree) {
                m_leaves.insert(parent);
            }
        }
    }
    m_next_free = m_free.lowest_from(kFirstString);
}

std::uint16_t Unshrinker::run() {
    m_prefix.fill(kFree);
    m_children.fill(0);
    m_leaves.clear();
    m_free.fill_from(kFirstString);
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

    // The write position lives in a local: stores through it would
    // otherwise make the compiler reload it from the window each time.
    std::uint8_t* out = m_out.m_pos;
    std::uint8_t* const out_end = m_out.m_end;
    for (;;) {
        std::uint32_t code = m_in.read(width);
        bool ended = m_in.overran();
        while (!ended && code == kEscape) {
            const std::uint32_t control = m_in.read(width);
            if (m_in.overran()) {
                ended = true;
                break;
            }
            if (control == 1) {
                if (++width > kMaxWidth) return kZipBadRecord;
            } else if (control == 2) {
                partial_clear();
            }
            code = m_in.read(width);
            ended = m_in.overran();
        }
        if (ended) break;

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
            const std::uint32_t prefix = m_prefix[code];
            if (prefix == kFree) {
                m_stack[--top] = first;
                code = previous;
            } else {
                m_stack[--top] = m_suffix[code];
                code = prefix;
            }
        }
        first = m_suffix[code];

        const std::size_t length = kCodes - top;
        if (static_cast<std::size_t>(out_end - out) < length + kCopyChunk) {
            m_out.m_pos = out;
            if (const std::uint16_t rc = m_out.flush()) return rc;
            out = m_out.m_pos;
        }
        *out++ = first;
        // Whole chunks: the window's room and the stack's slack absorb the
        // overshoot, which later bytes overwrite.
        for (std::size_t i = 0; i < length; i += kCopyChunk) {
            std::memcpy(out + i, m_stack.data() + top + i, kCopyChunk);
        }
        out += length;

        if (m_next_free < kCodes) {
            define(m_next_free, previous, first);
            m_next_free = m_free.lowest_from(m_next_free + 1);
        }
        previous = current;
    }
    m_out.m_pos = out;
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

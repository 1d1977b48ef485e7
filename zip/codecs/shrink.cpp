// The shrink compressor (ZIP method 1): dynamic LZW with partial clearing.
//
// Shrink codes the input as a row of dictionary codes. The dictionary starts
// with the 256 single bytes (codes 0-255); code 256 is the escape and is
// never handed out. After each code is sent, the string it stood for plus the
// next input byte becomes a new code, taken from a free list that hands out
// 257, 258, ... 8191 in order. Codes begin 9 bits wide; the escape 256
// followed by 1 tells the decoder to widen them by one bit, up to 13. The
// widening is sent only when a code about to go out no longer fits: the
// decoder files new codes whatever the width, so codes past the width's
// range may be handed out while the narrower codes still serve.
//
// Each time the dictionary reaches 512, 1024, 2048 or 4096 codes, the
// encoder looks at how well the codes sent since the last such point paid
// off. Above 6 bits per input byte (data that is already compressed, where
// a bigger dictionary only buys wider codes), it sends a partial clear, at
// the next byte as for a full dictionary, and stays at that size; otherwise
// the dictionary may grow to the next point.
//
// When all 8192 codes are in use, the encoder sends the escape followed by 2,
// a partial clear: every leaf of the dictionary (a code that no longer string
// extends) is freed, since those strings are the ones least worth keeping,
// while strings that others build on stay. The freed codes go back to the
// free list in rising order, so the decoder, which frees the same leaves on
// the same signal, hands out the same codes; after them come the codes never
// handed out, again in rising order. The width does not shrink. The
// code added right after a clear is made from the prefix current before the
// clear, even when that prefix's own code has just been freed; the decoder
// expects exactly this.
//
// The dictionary is a tree: per code its first child, its next sibling and
// its last byte, so a lookup walks only the children of the current prefix.
// New children go to the end of their parent's list.
//
// The stream ends with the last prefix's code, padded to a whole byte.

#include <memory>
#include <vector>

#include "bit_writer.h"
#include "zip/codecs.h"

namespace zip::detail {
namespace {

constexpr int kCodes = 8193;     // slots 0..8192
constexpr int kLastCode = 8191;  // the highest code handed out
constexpr int kFirstFree = 257;  // code 256 is the escape
constexpr int kEscape = 256;
constexpr int kMaxCodeSize = 13;
constexpr std::int16_t kNone = -1;
constexpr std::size_t kBlockSize = 4096;
constexpr std::uint32_t kPoorBitsPerByte = 6;  // clear instead of growing above this

class Shrinker {
  public:
    Shrinker(const CompressJob& job, BitWriter& out)
        : m_job(job),
          m_out(out),
          m_first_child(kCodes, kNone),
          m_next_sibling(kCodes, kNone),
          m_character(kCodes, 0),
          m_free_list(kCodes, 0),
          m_used(kCodes, 0),
          m_block(kBlockSize) {
        for (int r = 0; r < 256; ++r) {
            m_character[r] = static_cast<std::uint8_t>(r);
            m_next_sibling[r] = 0;  // never used for a root
        }
        for (int c = kFirstFree; c <= kLastCode; ++c) m_free_list[c] = static_cast<std::int16_t>(c);
    }

    std::uint16_t run(CompressResult& result);

  private:
    bool next_byte(std::uint8_t& b);
    void put_code(int code) {
        m_out.put(static_cast<std::uint32_t>(code), m_code_size);
        m_bits_out += m_code_size;
    }
    void put_dictionary_code(int code);
    void add_code(int prefix, std::uint8_t b);
    void partial_clear();

    const CompressJob& m_job;
    BitWriter& m_out;
    std::vector<std::int16_t> m_first_child;
    std::vector<std::int16_t> m_next_sibling;
    std::vector<std::uint8_t> m_character;
    std::vector<std::int16_t> m_free_list;  // by slot, the code it hands out
    std::vector<std::uint8_t> m_used;       // codes 257.. currently handed out
    int m_next_slot = kFirstFree;
    bool m_table_full = false;
    bool m_clear_pending = false;
    unsigned m_code_size = 9;
    int m_max_code = 511;  // the largest code of the current width
    int m_limit = 512;     // the dictionary size of the next check
    std::uint64_t m_bits_out = 0;
    std::uint64_t m_check_bits = 0;  // m_bits_out at the last check
    std::uint32_t m_check_read = 0;  // m_source_read at the last check

    std::vector<std::uint8_t> m_block;
    std::size_t m_block_fill = 0, m_block_index = 0;
    bool m_input_done = false;
    bool m_first_block = true;
    bool m_text = true;
    std::uint32_t m_source_read = 0;
    std::uint16_t m_error = 0;
};

// Takes the next input byte, refilling the block buffer from the source;
// false at the end of the data or after an error.
bool Shrinker::next_byte(std::uint8_t& b) {
    if (m_block_index >= m_block_fill) {
        if (m_input_done || m_error != 0) return false;
        std::size_t fill = 0;
        while (fill < kBlockSize) {
            const std::size_t got = m_job.in.read(m_block.data() + fill, kBlockSize - fill);
            if (got == 0) break;
            fill += got;
        }
        if (fill < kBlockSize) m_input_done = true;
        if (fill == 0) return false;
        if (m_job.progress != nullptr &&
            !m_job.progress->report(static_cast<std::int32_t>(m_source_read),
                                    static_cast<std::int32_t>(m_job.source_size))) {
            m_error = kZipProgressCancel;
            m_input_done = true;
            return false;
        }
        if (m_first_block) {
            // `LooksLikeText`: the first 100 bytes hold nothing above 7Fh.
            for (std::size_t i = 0; i < fill && i < 100; ++i) {
                if (m_block[i] > 0x7F) {
                    m_text = false;
                    break;
                }
            }
            m_first_block = false;
        }
        m_block_fill = fill;
        m_block_index = 0;
    }
    b = m_block[m_block_index++];
    ++m_source_read;
    return true;
}

// Sends a dictionary code, widening first as often as it takes to fit.
void Shrinker::put_dictionary_code(int code) {
    while (code > m_max_code && m_code_size < kMaxCodeSize) {
        put_code(kEscape);
        put_code(1);
        ++m_code_size;
        m_max_code = (1 << m_code_size) - 1;
    }
    put_code(code);
}

void Shrinker::add_code(int prefix, std::uint8_t b) {
    const int code = m_free_list[m_next_slot++];
    m_used[code] = 1;
    m_first_child[code] = kNone;
    m_next_sibling[code] = kNone;
    m_character[code] = b;
    if (m_first_child[prefix] == kNone) {
        m_first_child[prefix] = static_cast<std::int16_t>(code);
    } else {
        int c = m_first_child[prefix];
        while (m_next_sibling[c] != kNone) c = m_next_sibling[c];
        m_next_sibling[c] = static_cast<std::int16_t>(code);
    }
    if (m_next_slot > kLastCode) m_table_full = true;
}

void Shrinker::partial_clear() {
    // Depth-first over the tree from each root. A child without children at
    // the moment it is looked at is a leaf: unlinked and freed. A child with
    // children loses its leaves but stays.
    std::vector<std::int16_t> stack;
    for (int root = 0; root < 256; ++root) {
        stack.push_back(static_cast<std::int16_t>(root));
        while (!stack.empty()) {
            const int parent = stack.back();
            stack.pop_back();
            int prev = kNone;
            int c = m_first_child[parent];
            while (c != kNone) {
                const int next = m_next_sibling[c];
                if (m_first_child[c] == kNone) {
                    if (prev == kNone) {
                        m_first_child[parent] = static_cast<std::int16_t>(next);
                    } else {
                        m_next_sibling[prev] = static_cast<std::int16_t>(next);
                    }
                    m_next_sibling[c] = kNone;
                    m_used[c] = 0;
                } else {
                    stack.push_back(static_cast<std::int16_t>(c));
                    prev = c;
                }
                c = next;
            }
        }
    }
    // Every code not in use, freed or never handed out, in rising order,
    // fills the last slots of the list.
    int count = 0;
    for (int c = kFirstFree; c <= kLastCode; ++c) count += m_used[c] ? 0 : 1;
    int slot = kLastCode + 1 - count;
    m_next_slot = slot;
    for (int c = kFirstFree; c <= kLastCode; ++c) {
        if (!m_used[c]) m_free_list[slot++] = static_cast<std::int16_t>(c);
    }
    m_table_full = m_next_slot > kLastCode;
}

std::uint16_t Shrinker::run(CompressResult& result) {
    std::uint8_t b = 0;
    bool have_prefix = next_byte(b);
    int prefix = b;
    while (have_prefix && m_error == 0 && !m_out.failed() && next_byte(b)) {
        if (m_table_full || m_clear_pending) {
            m_clear_pending = false;
            put_dictionary_code(prefix);
            put_code(kEscape);
            put_code(2);
            partial_clear();
            add_code(prefix, b);
            prefix = b;
            continue;
        }
        int child = m_first_child[prefix];
        while (child != kNone && m_character[child] != b) child = m_next_sibling[child];
        if (child != kNone) {
            prefix = child;
            continue;
        }
        put_dictionary_code(prefix);
        add_code(prefix, b);
        prefix = b;
        if (!m_table_full && m_free_list[m_next_slot] >= m_limit) {
            // The dictionary has reached the size of a check. A clear is
            // sent at the next byte, as for a full table.
            const std::uint64_t bits = m_bits_out - m_check_bits;
            const std::uint64_t bytes = m_source_read - m_check_read;
            if (bits > kPoorBitsPerByte * bytes) {
                m_clear_pending = true;
            } else {
                m_limit *= 2;
            }
            m_check_bits = m_bits_out;
            m_check_read = m_source_read;
        }
    }
    if (m_error == 0 && !m_out.failed()) {
        if (have_prefix) put_dictionary_code(prefix);
        // The pending bits close the stream. No byte follows a code that
        // ends on a byte boundary: a zero byte there would carry nothing,
        // and decoders that expect every input byte to be used (7-Zip)
        // report it as a data error.
        m_out.align();
        m_out.flush();
    }
    result.text = m_text;
    result.text_judged = true;
    if (m_error != 0) return m_error;
    if (m_out.failed()) return kCompressSinkAborted;
    return kZipOk;
}

}  // namespace

std::uint16_t shrink_file(const CompressJob& job, CompressResult& result) {
    std::unique_ptr<BitWriter> out;
    std::unique_ptr<Shrinker> shrinker;
    try {
        out = std::make_unique<BitWriter>(job.out);
        shrinker = std::make_unique<Shrinker>(job, *out);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    result.method_flags = 0;
    return shrinker->run(result);
}

}  // namespace zip::detail

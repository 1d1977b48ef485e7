// The implode compressor (ZIP method 6), first pass: matching and the token
// store.
//
// Implode is a sliding-dictionary method with Shannon-Fano codes: literals
// (raw or coded) and length-distance pairs, distances of up to 4 KiB or
// 8 KiB. Its code trees are sent once, in front of the data, so the whole
// file must be seen before the first bit is written. The compressor therefore
// runs in two passes: this one reads the file, finds matches and keeps the
// result as 4-byte tokens while counting the frequencies the trees need; the
// second (implode_trees.cpp) builds the trees, sizes the two layouts the
// format allows and writes the stream from the tokens read back.
//
// History. The input goes into a ring of 12288 positions followed by a
// 320-byte copy of its first 320 positions, so a string of up to 320 bytes
// (the longest match) can be read from any ring position without wrapping.
// The ring starts as 320 zero bytes that precede the data; matches may reach
// into them, and a decoder supplies the same zeros. Writing runs 320
// positions ahead of the position being decided, so a full-length match is
// always readable; the last 320 positions are processed at the end with the
// match length limited to the bytes that remain.
//
// Matching. Positions are chained by a hash of their first 3 bytes (text) or
// 2 bytes (binary, judged from the first 501 bytes of the file). Each chain
// slot remembers which slot points to it (a back-pointer), so that when a
// position falls out of reach (W - 320 bytes back, W being the dictionary of
// 4 or 8 KiB) the one link that leads to it is cut, and with it everything
// older. A search compares a candidate in full only when its first two bytes
// and its two bytes at the current best length agree; each full comparison
// spends one unit of the chain budget (`ImplodeRepetitions`, a quarter of it
// for binary data).
//
// Decisions are lazy: a match no longer than `ImplodeMatchLength` is held
// back one position, and a longer match found there turns it into a literal.
// A match at distance 1 is never sent as such; its first byte goes as a
// literal and the rest as a match at distance 2, which says the same.
//
// Token store. Tokens collect in a buffer of 512, which is emptied into a
// 56 KiB store in memory; what does not fit goes to a spill (a private file
// in the engine, memory in tests), read back in order by the second pass.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "implode_internal.h"
#include "match_length.h"

namespace zip::detail {
namespace implode {
namespace {

constexpr unsigned kRing = 12288;
constexpr unsigned kMaxMatch = 320;
constexpr unsigned kHistory = kRing + kMaxMatch;  // 12608
constexpr unsigned kHistoryPadding = 16;          // word reads past the last byte
constexpr unsigned kHashSize = 16384;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr std::uint16_t kNone = 0x3000;      // no position; also no slot
constexpr std::uint16_t kHeadSlot = 0x4000;  // back-pointer to a head: kHeadSlot | hash
constexpr unsigned kTokenBuffer = 512;
constexpr std::size_t kBlockSize = 4096;

inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Counts equal bytes of a and b, up to kMaxMatch, eight at a time.
inline unsigned equal_bytes(const std::uint8_t* a, const std::uint8_t* b) {
    return detail::equal_bytes<kMaxMatch>(a, b);
}

class Imploder final : public TokenReader {
  public:
    Imploder(const CompressJob& job, const ImplodeParams& params, TokenSpill& spill)
        : m_job(job),
          m_params(params),
          m_spill(spill),
          m_window(job.source_size < 5632 ? 4096u : 8192u),
          m_low_bits(job.source_size < 5632 ? 6u : 7u),
          m_history(kHistory + kHistoryPadding, 0),
          m_heads(kHashSize, kNone),
          m_links(kRing + 1, kNone),
          m_back(kRing + 1, kNone),
          m_tokens(kTokenBuffer),
          m_store(kTokenStoreSize),
          m_block(kBlockSize) {
        m_progress_total = job.source_size;
    }

    std::uint16_t run(CompressResult& result);
    std::size_t read_tokens(Token* out, std::size_t max, std::uint16_t& error) override;

  private:
    void judge(const std::uint8_t* block, std::size_t n);
    void add_block(const std::uint8_t* block, std::size_t n);
    void process_position();
    unsigned search(unsigned p, unsigned candidate, unsigned& best_pos) const;
    void decide(unsigned p, unsigned best_pos, unsigned length);
    void decide_rest(unsigned p, unsigned length, unsigned distance);
    Token* open_token();
    void count(const Token& t);
    void store_tokens(const std::uint8_t* bytes, std::size_t n);
    void flush_token_buffer();
    bool report(std::uint32_t done);

    const CompressJob& m_job;
    const ImplodeParams m_params;
    TokenSpill& m_spill;
    const unsigned m_window;    // W, the dictionary size
    const unsigned m_low_bits;  // distance bits sent uncoded

    std::vector<std::uint8_t> m_history;
    std::vector<std::uint16_t> m_heads;
    std::vector<std::uint16_t> m_links;
    std::vector<std::uint16_t> m_back;
    unsigned m_write = kMaxMatch;  // history index of the next input byte
    unsigned m_pos = 0;            // ring position being processed
    unsigned m_next_decision = kMaxMatch;
    unsigned m_max_match = kMaxMatch;
    unsigned m_hash_bytes = 0;  // 0 until the input is judged
    unsigned m_hash_shift = 5;
    unsigned m_hash = 0;
    unsigned m_budget = 0;
    unsigned m_pending = 1;  // length of a held-back match; 1 = none

    std::vector<Token> m_tokens;
    int m_token_index = -1;  // the open token; -1 = buffer empty

    std::vector<std::uint8_t> m_store;  // the in-memory token store
    std::size_t m_store_fill = 0, m_store_high = 0;
    bool m_spilled = false;

    Counts m_counts;
    std::vector<std::uint8_t> m_block;
    std::uint32_t m_source_read = 0;
    std::uint32_t m_progress_total = 0;
    std::uint16_t m_error = 0;
};

bool Imploder::report(std::uint32_t done) {
    if (m_job.progress == nullptr) return true;
    if (!m_job.progress->report(static_cast<std::int32_t>(done),
                                static_cast<std::int32_t>(m_progress_total))) {
        m_error = kZipProgressCancel;
        return false;
    }
    return true;
}

// Text or binary, from the first block: at least 100 of the first 501
// bytes below 7 or above 7Fh make it binary.
void Imploder::judge(const std::uint8_t* block, std::size_t n) {
    m_hash_bytes = 3;
    m_budget = static_cast<unsigned>(m_params.repetitions);
    if (n > 500) {
        unsigned odd = 0;
        for (std::size_t i = 0; i < 501; ++i) odd += (block[i] < 7 || block[i] > 0x7F) ? 1 : 0;
        if (odd >= 100) {
            m_hash_bytes = 2;
            m_budget = static_cast<unsigned>(m_params.repetitions) >> 2;
        }
    }
    m_hash_shift = (m_hash_bytes + 13) / m_hash_bytes;
}

void Imploder::add_block(const std::uint8_t* block, std::size_t n) {
    std::size_t left = n;
    const std::uint8_t* src = block;
    while (left > 0) {
        const std::size_t chunk = std::min<std::size_t>(left, kHistory - m_write);
        std::memcpy(&m_history[m_write], src, chunk);
        // Bytes written into the copy area belong to ring positions 0-319.
        const std::size_t lo = std::max<std::size_t>(m_write, kRing);
        const std::size_t hi = m_write + chunk;
        if (lo < hi) std::memcpy(&m_history[lo - kRing], &m_history[lo], hi - lo);
        m_write += static_cast<unsigned>(chunk);
        if (m_write == kHistory) m_write = kMaxMatch;
        src += chunk;
        left -= chunk;
    }
    for (std::size_t i = 0; i < n && m_error == 0; ++i) process_position();
}

void Imploder::process_position() {
    const unsigned p = m_pos;
    const unsigned bytes = m_hash_bytes != 0 ? m_hash_bytes : 3;
    m_hash = ((m_hash << m_hash_shift) ^ m_history[p + bytes - 1]) & kHashMask;
    const unsigned head = m_heads[m_hash];
    m_links[p] = static_cast<std::uint16_t>(head);
    m_back[p] = static_cast<std::uint16_t>(kHeadSlot | m_hash);
    m_heads[m_hash] = static_cast<std::uint16_t>(p);
    if (head != kNone) m_back[head] = static_cast<std::uint16_t>(p);

    if (p == m_next_decision) {
        unsigned best_pos = kNone;
        const unsigned length = head != kNone ? search(p, head, best_pos) : 0;
        decide(p, best_pos, length);
    }

    // The position W - 320 back leaves the reach of a match: cut the link
    // that leads to it, and with it everything older.
    const unsigned expire = (p + kRing - (m_window - kMaxMatch)) % kRing;
    const unsigned slot = m_back[expire];
    if (slot != kNone) {
        if (slot & kHeadSlot) {
            m_heads[slot & kHashMask] = kNone;
        } else {
            m_links[slot] = kNone;
        }
        m_back[expire] = kNone;
    }

    if (++m_pos == kRing) {
        m_pos = 0;
        m_next_decision -= kRing;
    }
}

unsigned Imploder::search(unsigned p, unsigned candidate, unsigned& best_pos) const {
    unsigned best = m_pending;
    unsigned budget = m_budget;
    const std::uint8_t* h = m_history.data();
    const std::uint8_t* s = h + p;
    for (unsigned k = candidate; k != kNone && budget != 0; k = m_links[k]) {
        const std::uint8_t* c = h + k;
        if (load16(c) != load16(s) || load16(c + best - 1) != load16(s + best - 1)) continue;
        const unsigned n = equal_bytes(c, s);
        if (n > best) {
            best = n;
            best_pos = k;
            if (best >= m_max_match) break;
        }
        --budget;
    }
    return best > m_pending ? best : 0;
}

Token* Imploder::open_token() {
    if (m_token_index + 1 == static_cast<int>(kTokenBuffer)) {
        flush_token_buffer();
        if (m_error != 0) return nullptr;
    }
    Token* t = &m_tokens[++m_token_index];
    *t = Token{};
    return t;
}

void Imploder::decide(unsigned p, unsigned best_pos, unsigned length) {
    if (length > m_max_match) length = m_max_match;
    unsigned distance = 0;
    if (length > 1) distance = (p + kRing - best_pos) % kRing;
    if (length > 1 && distance == 1) {
        if (m_pending > 1) {
            length = 1;
        } else {
            // The byte at p as a literal, the rest as a match at distance 2.
            decide_rest(p, 1, 0);
            if (m_error == 0) decide_rest(p + 1, length - 1, 2);
            return;
        }
    }
    decide_rest(p, length, distance);
}

void Imploder::decide_rest(unsigned p, unsigned length, unsigned distance) {
    const std::uint8_t* h = m_history.data();
    if (m_pending > 1) {
        Token& held = m_tokens[m_token_index];
        if (m_pending >= length) {
            if (m_pending == 2) {
                held.d = static_cast<std::int16_t>(-held.d);
                held.b2 = h[p % kRing];
            } else {
                held.b1 = static_cast<std::uint8_t>(m_pending);
                held.b2 = static_cast<std::uint8_t>(m_pending >> 8);
            }
            m_next_decision = p + m_pending - 1;
            m_pending = 1;
            count(held);
            return;
        }
        // The held match becomes a literal of its first byte.
        held.d = 0;
        m_pending = 1;
        count(held);
    }
    Token* t = open_token();
    if (t == nullptr) return;
    if (length > 1) {
        t->d = static_cast<std::int16_t>(distance);
        if (length <= static_cast<unsigned>(m_params.match_length)) {
            t->b1 = h[p % kRing];
            m_pending = length;
            m_next_decision = p + 1;
        } else {
            t->b1 = static_cast<std::uint8_t>(length);
            t->b2 = static_cast<std::uint8_t>(length >> 8);
            m_next_decision = p + length;
            count(*t);
        }
    } else {
        t->b1 = h[p % kRing];
        m_next_decision = p + 1;
        count(*t);
    }
}

void Imploder::count(const Token& t) {
    if (t.d == 0) {
        ++m_counts.literals;
        ++m_counts.literal[t.b1];
    } else if (t.d < 0) {
        const unsigned distance = static_cast<unsigned>(-t.d);
        ++m_counts.short_matches;
        ++m_counts.literal[t.b1];
        ++m_counts.literal[t.b2];
        ++m_counts.distance2[((distance - 1) >> m_low_bits) & 63];
        ++m_counts.length2[0];
    } else {
        const unsigned distance = static_cast<unsigned>(t.d);
        const unsigned length = t.b1 | (t.b2 << 8);
        ++m_counts.long_matches;
        ++m_counts.distance3[((distance - 1) >> m_low_bits) & 63];
        ++m_counts.length3[std::min(length - 3, 63u)];
    }
}

void Imploder::flush_token_buffer() {
    const std::size_t n = static_cast<std::size_t>(m_token_index + 1);
    std::uint8_t bytes[kTokenBuffer * kTokenBytes];
    for (std::size_t i = 0; i < n; ++i) {
        const auto d = static_cast<std::uint16_t>(m_tokens[i].d);
        bytes[4 * i] = static_cast<std::uint8_t>(d);
        bytes[4 * i + 1] = static_cast<std::uint8_t>(d >> 8);
        bytes[4 * i + 2] = m_tokens[i].b1;
        bytes[4 * i + 3] = m_tokens[i].b2;
    }
    store_tokens(bytes, n * kTokenBytes);
    m_token_index = -1;
}

// `StoreTokens`: memory first, then the spill.
void Imploder::store_tokens(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t fits = std::min(n, kTokenStoreSize - m_store_fill);
    std::memcpy(&m_store[m_store_fill], bytes, fits);
    m_store_fill += fits;
    m_store_high = std::max(m_store_high, m_store_fill);
    if (fits < n) {
        m_spilled = true;
        const std::uint16_t rc = m_spill.write(bytes + fits, n - fits);
        if (rc != 0) {
            m_error = rc;
            return;
        }
    }
    m_progress_total += static_cast<std::uint32_t>(n);
}

// `ReadTokens`: the store up to its high-water mark, then the spill.
std::size_t Imploder::read_tokens(Token* out, std::size_t max, std::uint16_t& error) {
    std::uint8_t bytes[kTokenBuffer * kTokenBytes];
    std::size_t want = std::min<std::size_t>(max, kTokenBuffer) * kTokenBytes;
    std::size_t got = std::min(want, m_store_high - m_store_fill);
    std::memcpy(bytes, &m_store[m_store_fill], got);
    m_store_fill += got;
    while (got < want && m_spilled) {
        std::size_t n = 0;
        const std::uint16_t rc = m_spill.read(bytes + got, want - got, n);
        if (rc != 0) {
            error = rc;
            return 0;
        }
        if (n == 0) break;
        got += n;
    }
    m_source_read += static_cast<std::uint32_t>(got);
    if (!report(m_source_read)) {
        error = m_error;
        return 0;
    }
    const std::size_t tokens = got / kTokenBytes;
    for (std::size_t i = 0; i < tokens; ++i) {
        out[i].d = static_cast<std::int16_t>(bytes[4 * i] | (bytes[4 * i + 1] << 8));
        out[i].b1 = bytes[4 * i + 2];
        out[i].b2 = bytes[4 * i + 3];
    }
    return tokens;
}

std::uint16_t Imploder::run(CompressResult& result) {
    // First pass.
    bool judged = false;
    for (;;) {
        std::size_t fill = 0;
        while (fill < kBlockSize) {
            const std::size_t got = m_job.in.read(m_block.data() + fill, kBlockSize - fill);
            if (got == 0) break;
            fill += got;
        }
        m_source_read += static_cast<std::uint32_t>(fill);
        if (!report(m_source_read)) break;
        if (fill == 0) break;
        if (!judged) {
            judge(m_block.data(), fill);
            judged = true;
        }
        add_block(m_block.data(), fill);
        if (m_error != 0) break;
        if (fill < kBlockSize) break;
    }
    if (m_error == 0) {
        // The last 320 positions, each allowed only the bytes that remain.
        while (m_max_match > 0 && m_error == 0) {
            process_position();
            --m_max_match;
        }
        if (m_error == 0 && m_token_index >= 0) flush_token_buffer();
    }
    if (m_error != 0) return m_error;

    result.text = m_hash_bytes == 3;
    result.text_judged = true;

    LayoutChoice choice;
    const std::uint16_t rc = choose_layout(m_counts, m_low_bits, choice);
    if (rc != 0) return rc;
    result.method_flags =
        static_cast<std::uint16_t>((m_window == 8192 ? 2 : 0) | (choice.three_trees ? 4 : 0));
    result.predicted_size = choice.size;

    // Second pass: read the tokens back from the start.
    m_store_fill = 0;
    if (m_spilled) {
        const std::uint16_t spill_rc = m_spill.rewind();
        if (spill_rc != 0) return spill_rc;
    }
    BitWriter out(m_job.out);
    return write_output(choice, m_low_bits, *this, out);
}

}  // namespace
}  // namespace implode

std::uint16_t implode_file(const CompressJob& job, const ImplodeParams& params, TokenSpill& spill,
                           CompressResult& result) {
    ImplodeParams p = params;
    p.match_length = std::clamp(p.match_length, 4, 28);
    p.repetitions = std::clamp(p.repetitions, 4, 960);
    std::unique_ptr<implode::Imploder> imploder;
    try {
        imploder = std::make_unique<implode::Imploder>(job, p, spill);
    } catch (const std::bad_alloc&) {
        return kZipNoMemory;
    }
    std::uint16_t rc;
    try {
        rc = imploder->run(result);
    } catch (const std::bad_alloc&) {
        rc = kZipNoMemory;
    }
    spill.discard();
    return rc;
}

}  // namespace zip::detail

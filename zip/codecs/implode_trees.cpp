// The implode compressor, second pass: Shannon-Fano code trees, the choice
// between the format's two layouts, and the output.
//
// Layouts. An imploded stream either sends literals as raw bytes and codes
// only match lengths and distances (two trees, shortest match 2), or codes
// literals as well (three trees, shortest match 3; a 2-byte match then goes
// as two literals). From the first pass's counts this pass builds all five
// candidate trees, computes the exact size of the stream under each layout
// (flag bits, raw and coded bits, the trees' own bytes) and keeps the
// smaller, two trees on a tie.
//
// Shannon-Fano trees. The symbols, most frequent first, are split into two
// parts of about equal weight; the first part's codes continue with a 1 bit,
// the second's with a 0 bit; each part is split again until single symbols
// remain, whose depth is their code length. The split respects the lengths
// the format can carry: at most 16 bits (8 for distances), and on the path
// of all-zero bits only as deep as the decoders' tables allow (8 bits for the
// first four levels, 12, 14, then 16). Each part's capacity is checked
// against the lengths still open to it, and the first part is trimmed until
// its symbols fit between the depth below and the limit above. Symbols that
// never occur get codes as well, since the tree is sent whole. Along the
// arranged order the lengths never decrease, so the codes are those a decoder
// derives from the lengths alone: shorter codes first, within one length in
// rising symbol order, each code sent bit-inverted and from its first bit on.
// The literal tree gives byte FFh a code of at least 10 bits where it can.
//
// A tree is sent as runs of equal code lengths in symbol order, one byte per
// run of up to 16: (run - 1) x 16 + (length - 1), after a byte holding the
// number of run bytes less one.
//
// Output: per token a flag bit (1 literal, 0 match); a literal as 8 raw bits
// or its code; a match as the low 6 or 7 bits of distance - 1 uncoded, the
// distance code of the rest, then the length code (length - shortest match,
// 63 and above as code 63 plus 8 raw bits).

#include <algorithm>
#include <numeric>

#include "implode_internal.h"

namespace zip::detail::implode {
namespace {

struct Entry {
    std::uint32_t freq;
    std::uint16_t symbol;
    std::uint8_t length;
};

// The longest code allowed below a node reached by i zero bits from the root.
unsigned zero_path_limit(unsigned depth) {
    static constexpr unsigned kLimits[8] = {8, 8, 8, 8, 12, 12, 14, 14};
    return depth < 8 ? kLimits[depth] : 16;
}

std::uint64_t pow2(int x) {
    return x < 0 ? 0 : x >= 40 ? (std::uint64_t{1} << 40) : (std::uint64_t{1} << x);
}

unsigned floor_log2(std::uint64_t v) {
    return v <= 1 ? 0 : 63 - static_cast<unsigned>(__builtin_clzll(v));
}
unsigned ceil_log2(std::uint64_t v) {
    return v <= 1 ? 0 : floor_log2(v - 1) + 1;
}

// The Shannon-Fano split of e[first, first + n) at depth `depth`; `zero_path`
// says whether every bit of the node's prefix is 0. Lengths stay 0 where the
// split cannot go on.
void split(std::vector<Entry>& e, std::size_t first, std::size_t n, std::uint64_t total,
           bool zero_path, unsigned depth, unsigned lo, unsigned hi) {
    if (n == 1) {
        e[first].length = static_cast<std::uint8_t>(depth);
        return;
    }
    const unsigned limit = zero_path ? std::min(zero_path_limit(depth), hi) : hi;
    if (limit < lo || hi < lo) return;
    const std::uint64_t cap1 =
        std::min<std::uint64_t>(pow2(static_cast<int>(limit) - static_cast<int>(depth) - 1), n / 2);
    const std::uint64_t cap2 =
        std::min<std::uint64_t>(pow2(static_cast<int>(hi) - static_cast<int>(depth) - 1), n - 1);
    if (cap1 + cap2 < n) return;

    // First guess: about half the weight, most frequent first.
    std::size_t k = 0;
    std::uint64_t sum = 0;
    if (total == 0) {
        k = n / 2;
    } else {
        while (k < n / 2 && 2 * sum <= total && e[first + k].freq > 0) sum += e[first + k++].freq;
        if (k >= 2) {
            // Give the last entry back when the part overshoots half the
            // weight by more than it would fall short without it (in
            // doubled units, so odd totals compare exactly).
            const auto last = static_cast<std::int64_t>(e[first + k - 1].freq);
            const std::int64_t over =
                2 * static_cast<std::int64_t>(sum) - static_cast<std::int64_t>(total);
            const std::int64_t under =
                static_cast<std::int64_t>(total) - 2 * (static_cast<std::int64_t>(sum) - last);
            if (over > 0 && over > under) --k;
        }
    }
    while (k > cap1) --k;
    while (n - k > cap2) ++k;

    const unsigned lower = std::max(depth + 1, lo);
    auto upper_for = [&](std::size_t first_count) {
        unsigned u = depth + 1 + floor_log2(n - first_count);
        u = std::max(u, lower);
        return std::min(u, limit);
    };
    unsigned upper = upper_for(k);
    while (k > 1 && depth + 1 + ceil_log2(k) > upper) upper = upper_for(--k);
    if (lo > depth + 1) {
        while (k < pow2(static_cast<int>(lo - depth - 1)) && k < n - 1) ++k;
    }
    upper = upper_for(k);

    std::uint64_t first_total = 0;
    for (std::size_t i = 0; i < k; ++i) first_total += e[first + i].freq;
    split(e, first, k, first_total, false, depth + 1, lower, upper);
    split(e, first + k, n - k, total - first_total, zero_path, depth + 1, e[first + k - 1].length,
          hi);
}

std::uint16_t reverse_bits(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return static_cast<std::uint16_t>(r);
}

// `BuildShannonFanoTree`: lengths, codes and the saving of one tree.
std::uint16_t build_tree(const std::uint32_t* freqs, unsigned symbols, unsigned max_length,
                         bool literal_tree, CodeTree& tree) {
    std::vector<Entry> e;
    e.reserve(symbols);
    std::uint64_t total = 0;
    for (unsigned s = symbols; s-- > 0;) {
        if (freqs[s] != 0) e.push_back({freqs[s], static_cast<std::uint16_t>(s), 0});
        total += freqs[s];
    }
    const std::size_t used = e.size();
    for (unsigned s = 0; s < symbols; ++s) {
        if (freqs[s] == 0) e.push_back({0, static_cast<std::uint16_t>(s), 0});
    }
    // Most frequent first; equal frequencies keep the higher symbol first.
    std::stable_sort(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(used),
                     [](const Entry& a, const Entry& b) { return a.freq > b.freq; });

    split(e, 0, e.size(), total, true, 0, 1, max_length);

    if (literal_tree) {
        // Byte FFh gets a code of 10 bits or more when one exists.
        std::size_t i = 0;
        while (e[i].symbol != 255) ++i;
        if (e[i].length < 10) {
            std::size_t j = i + 1;
            while (j < e.size() && e[j].length < 10) ++j;
            if (j == e.size()) j = e.size() - 1;
            std::swap(e[i].symbol, e[j].symbol);
            std::swap(e[i].freq, e[j].freq);
        }
    }
    // Within one length, symbols in rising order (with their frequencies).
    for (std::size_t a = 0; a < e.size();) {
        std::size_t b = a;
        while (b < e.size() && e[b].length == e[a].length) ++b;
        std::sort(e.begin() + static_cast<std::ptrdiff_t>(a),
                  e.begin() + static_cast<std::ptrdiff_t>(b),
                  [](const Entry& x, const Entry& y) { return x.symbol < y.symbol; });
        a = b;
    }

    tree.freq.assign(symbols, 0);
    tree.length.assign(symbols, 0);
    tree.code.assign(symbols, 0);
    std::int64_t coded_bits = 0;
    for (const Entry& x : e) {
        tree.freq[x.symbol] = x.freq;
        tree.length[x.symbol] = x.length;
        coded_bits += static_cast<std::int64_t>(x.freq) * x.length;
    }
    const unsigned fixed_bits = symbols == 256 ? 8 : 6;
    tree.saving = static_cast<std::int64_t>(total) * fixed_bits - coded_bits;

    // Every symbol needs a code of 1 to 16 bits, and the lengths must form a
    // prefix code, or the stream cannot be decoded.
    std::uint64_t kraft = 0;
    for (unsigned s = 0; s < symbols; ++s) {
        const unsigned len = tree.length[s];
        if (len < 1 || len > max_length) return kZipUnsupported;
        kraft += std::uint64_t{1} << (16 - len);
    }
    if (kraft > (std::uint64_t{1} << 16)) return kZipUnsupported;

    // Codes from the lengths: shorter first, rising symbols within a length;
    // sent inverted, first bit first.
    std::array<unsigned, 17> per_length{};
    for (unsigned s = 0; s < symbols; ++s) ++per_length[tree.length[s]];
    std::array<unsigned, 17> next{};
    unsigned code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        code = (code + per_length[len - 1]) << 1;
        next[len] = code;
    }
    for (unsigned s = 0; s < symbols; ++s) {
        const unsigned len = tree.length[s];
        const unsigned c = next[len]++;
        tree.code[s] = reverse_bits(~c & ((1u << len) - 1), len);
    }

    // `EncodeTree`.
    tree.encoded.clear();
    tree.encoded.push_back(0);
    for (unsigned s = 0; s < symbols;) {
        unsigned run = 1;
        while (s + run < symbols && run < 16 && tree.length[s + run] == tree.length[s]) ++run;
        tree.encoded.push_back(static_cast<std::uint8_t>((run - 1) * 16 + (tree.length[s] - 1)));
        s += run;
    }
    tree.encoded[0] = static_cast<std::uint8_t>(tree.encoded.size() - 2);
    tree.saving -= 8 * static_cast<std::int64_t>(tree.encoded.size());
    return kZipOk;
}

}  // namespace

std::uint16_t choose_layout(Counts c, unsigned low_bits, LayoutChoice& choice) {
    // The two-tree tables count every match: length code = length - 2.
    for (unsigned i = 0; i < 63; ++i) {
        c.distance2[i] += c.distance3[i];
        c.length2[i + 1] += c.length3[i];
    }
    c.distance2[63] += c.distance3[63];
    c.length2[63] += c.length3[63];

    CodeTree literal, length2, length3, distance2, distance3;
    std::uint16_t rc = build_tree(c.literal.data(), 256, 16, true, literal);
    if (rc == 0) rc = build_tree(c.length2.data(), 64, 16, false, length2);
    if (rc == 0) rc = build_tree(c.length3.data(), 64, 16, false, length3);
    if (rc == 0) rc = build_tree(c.distance2.data(), 64, 8, false, distance2);
    if (rc == 0) rc = build_tree(c.distance3.data(), 64, 8, false, distance3);
    if (rc != 0) return rc;

    const std::int64_t nl = c.literals, n2 = c.short_matches, n3 = c.long_matches;
    const std::int64_t b = low_bits;
    const std::int64_t two_bits = (nl + n2 + n3) + 8 * nl + 6 * (n2 + n3) - length2.saving +
                                  8 * static_cast<std::int64_t>(c.length2[63]) +
                                  (b + 6) * (n2 + n3) - distance2.saving;
    const std::int64_t three_bits =
        (2 * n2 + nl + n3) + 8 * (2 * n2 + nl) - literal.saving + 6 * n3 - length3.saving +
        8 * static_cast<std::int64_t>(c.length3[63]) + (b + 6) * n3 - distance3.saving;
    const std::int64_t two_size = (two_bits + 7) / 8;
    std::int64_t three_size = (three_bits + 7) / 8;
    if (literal.length[255] < 10) three_size = two_size;

    if (two_size <= three_size) {
        choice.three_trees = false;
        choice.size = static_cast<std::uint32_t>(two_size);
        choice.length = std::move(length2);
        choice.distance = std::move(distance2);
    } else {
        choice.three_trees = true;
        choice.size = static_cast<std::uint32_t>(three_size);
        choice.literal = std::move(literal);
        choice.length = std::move(length3);
        choice.distance = std::move(distance3);
    }
    return kZipOk;
}

std::uint16_t write_output(const LayoutChoice& choice, unsigned low_bits, TokenReader& tokens,
                           BitWriter& out) {
    if (choice.three_trees)
        out.put_bytes(choice.literal.encoded.data(), choice.literal.encoded.size());
    out.put_bytes(choice.length.encoded.data(), choice.length.encoded.size());
    out.put_bytes(choice.distance.encoded.data(), choice.distance.encoded.size());

    const unsigned shortest = choice.three_trees ? 3 : 2;
    auto send_code = [&](const CodeTree& t, unsigned symbol) {
        out.put(t.code[symbol], t.length[symbol]);
    };
    auto send_literal = [&](std::uint8_t byte) {
        out.put(1, 1);
        if (choice.three_trees) {
            send_code(choice.literal, byte);
        } else {
            out.put(byte, 8);
        }
    };
    auto send_match = [&](unsigned distance, unsigned length) {
        const unsigned d = distance - 1;
        out.put(0, 1);
        out.put(d & ((1u << low_bits) - 1), low_bits);
        send_code(choice.distance, (d >> low_bits) & 63);
        const unsigned l = length - shortest;
        if (l < 63) {
            send_code(choice.length, l);
        } else {
            send_code(choice.length, 63);
            out.put(l - 63, 8);
        }
    };

    Token run[512];
    std::uint16_t error = 0;
    for (;;) {
        const std::size_t n = tokens.read_tokens(run, 512, error);
        if (error != 0) return error;
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            const Token& t = run[i];
            if (t.d == 0) {
                send_literal(t.b1);
            } else if (t.d < 0) {
                if (choice.three_trees) {
                    send_literal(t.b1);
                    send_literal(t.b2);
                } else {
                    send_match(static_cast<unsigned>(-t.d), 2);
                }
            } else {
                send_match(static_cast<unsigned>(t.d), t.b1 | (t.b2 << 8));
            }
        }
        if (out.failed()) return kCompressSinkAborted;
    }
    out.align();
    if (!out.flush()) return kCompressSinkAborted;
    return kZipOk;
}

}  // namespace zip::detail::implode

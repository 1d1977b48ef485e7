#pragma once
// Test helper: builds compressed streams bit by bit from a short notation,
// so each bad-stream case of the decoder tests fits on one line.
//
//   V/N      the value V in N bits, least significant bit first (a plain
//            field: block headers, lengths, extra bits, raw bytes)
//   cBITS    a prefix code written first bit first, e.g. c0110001
//   |        zero bits up to the next byte boundary
//   xHH..    whole bytes in hex after aligning, e.g. x41420d0a
//
// Tokens are separated by blanks.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "zip/codecs.h"

namespace zip_test {

class BitWriter {
  public:
    void put(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) put_bit((value >> i) & 1);
    }
    void put_code(const std::string& bits) {
        for (char c : bits) put_bit(c == '1');
    }
    void align() {
        while (m_used != 0) put_bit(false);
    }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

  private:
    void put_bit(bool bit) {
        if (m_used == 0) m_bytes.push_back(0);
        if (bit) m_bytes.back() |= static_cast<std::uint8_t>(1u << m_used);
        m_used = (m_used + 1) & 7;
    }
    std::vector<std::uint8_t> m_bytes;
    unsigned m_used = 0;
};

inline std::vector<std::uint8_t> bits(const std::string& notation) {
    BitWriter w;
    std::istringstream in(notation);
    std::string tok;
    while (in >> tok) {
        if (tok == "|") {
            w.align();
        } else if (tok[0] == 'c') {
            w.put_code(tok.substr(1));
        } else if (tok[0] == 'x') {
            w.align();
            for (std::size_t i = 1; i + 1 < tok.size(); i += 2) {
                w.put(static_cast<std::uint32_t>(std::stoul(tok.substr(i, 2), nullptr, 16)), 8);
            }
        } else {
            const auto slash = tok.find('/');
            w.put(static_cast<std::uint32_t>(std::stoul(tok.substr(0, slash))),
                  static_cast<unsigned>(std::stoul(tok.substr(slash + 1))));
        }
    }
    return w.bytes();
}

}  // namespace zip_test

namespace zip_test {

// A sink that refuses its first write, as a failed write or a progress hook
// answering "stop" does; counts the calls.
class RefusingSink final : public zip::detail::ByteSink {
  public:
    bool write(const std::uint8_t*, std::size_t) override {
        ++calls;
        return false;
    }
    int calls = 0;
};

}  // namespace zip_test

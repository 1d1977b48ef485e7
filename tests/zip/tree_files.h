#pragma once
// The bytes of the files the writer tests put in their trees, and the wait
// that lets those files settle, shared by the engine's writer tests.

#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <thread>

namespace zip_test {

// Bytes no compressor can shrink, the same for the same seed.
inline std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Numbered lines of text: compressible, and different at every offset.
inline std::string text_bytes(std::size_t n, int seed = 0) {
    std::string s;
    while (s.size() < n) {
        s += "line " + std::to_string(s.size() * 7 + seed) + " of a file in the tree\n";
    }
    s.resize(n);
    return s;
}

// Words drawn from a few, with line ends: text whose matches lie far and
// near, the same for the same seed.
inline std::string word_text(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"entry", "archive", "the", "of", "window", "\n", "tree"};
    std::string s;
    while (s.size() < n) s += std::string(words[rng() % 7]) + " ";
    s.resize(n);
    return s;
}

// Once this returns, the files written before it lie in an earlier tick of
// the clock file systems stamp changes with: an add reads such files ahead
// (a file changed in the tick of its reading is read again by design).
inline void let_files_settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace zip_test

// String routines for paths and text files, and the text scrambler.
//
// The scrambler XORs each character with the key character at the same place,
// the key repeated from its start for every call, so applying it twice gives
// the text back. The stored form is two upper-case hexadecimal digits per
// scrambled character. The key is a setting (TUVKPRO_SCRAMBLE_KEY) whose default
// is the built-in key, so passwords stored with the default always read back.
// Scrambling with an empty key leaves the text unchanged (no caller does it).

#include "shared/strings.h"

#include "platform/dos_text.h"
#include "platform/environment.h"

namespace shared {
namespace {

std::string cut(std::string s) {
    if (s.size() > kMaxText) s.resize(kMaxText);
    return s;
}

}  // namespace

std::string AddBackslash(std::string_view text) {
    std::string s(text);
    if (s.empty() || s.back() != '\\') s += '\\';
    return cut(std::move(s));
}

std::string StripTrailingBackslash(std::string_view text) {
    std::string s = cut(std::string(text));
    if (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

std::string KeepLeft(std::string_view text, std::int16_t count) {
    std::string s = cut(std::string(text));
    if (count < 0) count = 0;  // deleting from Count + 1 on deletes all of it
    if (static_cast<std::size_t>(count) < s.size()) s.resize(static_cast<std::size_t>(count));
    return s;
}

std::string KeepRight(std::string_view text, std::int16_t count) {
    std::string s = cut(std::string(text));
    long drop = static_cast<long>(s.size()) - count;
    if (drop > 0) s.erase(0, static_cast<std::size_t>(drop));
    return s;
}

std::string RemoveSubstring(std::string_view text, std::string_view substring) {
    std::string s = cut(std::string(text));
    if (substring.empty()) return s;
    if (auto at = s.find(substring); at != std::string::npos) s.erase(at, substring.size());
    return s;
}

std::string TrimBlanks(std::string_view text) {
    std::string s = cut(std::string(text));
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
    std::size_t lead = 0;
    while (lead < s.size() && static_cast<unsigned char>(s[lead]) <= 32) ++lead;
    return s.substr(lead);
}

std::string FormatHexWord(std::uint16_t value) {
    return platform::hex_digits(value, 4);
}

std::string DefaultScrambleKey() {
    const std::string k = platform::get_environment("TUVKPRO_SCRAMBLE_KEY");
    return k.empty() ? std::string(kBuiltInScrambleKey) : k;
}

std::string ScrambleText(std::string_view text, std::string_view key) {
    key = key.substr(0, 80);
    std::string out = cut(std::string(text));
    if (key.empty()) return out;
    std::size_t k = 0;
    for (auto& c : out) {
        c = static_cast<char>(c ^ key[k]);
        if (++k == key.size()) k = 0;
    }
    return out;
}

std::string ScrambleToHex(std::string_view text, std::string_view key) {
    std::string out;
    for (unsigned char c : ScrambleText(text, key)) {
        out += platform::hex_digit(c >> 4);
        out += platform::hex_digit(c);
    }
    return cut(std::move(out));
}

std::string UnscrambleFromHex(std::string_view stored, std::string_view key) {
    std::string raw;
    std::string s = cut(std::string(stored));
    for (std::size_t i = 0; i < s.size(); i += 2) {
        // Pascal's Val('$' + pair): both digits must be hexadecimal, else 0.
        int hi = platform::hex_digit_value(s[i]);
        int value;
        if (i + 1 < s.size()) {
            int lo = platform::hex_digit_value(s[i + 1]);
            value = (hi < 0 || lo < 0) ? 0 : hi * 16 + lo;
        } else {
            value = hi < 0 ? 0 : hi;
        }
        raw += static_cast<char>(value & 0xFF);
    }
    return ScrambleText(raw, key);
}

}  // namespace shared

/*
 * Checks how a text is split into one line of at most the margin's width and the rest that is
 * still to be wrapped. A table covers single splits, with the cut at a blank where there is one
 * and at the margin otherwise. A loop then feeds each rest back in until nothing is left, as a
 * caller does that wraps a whole text.
 */
#include "kit/wrap.h"

#include <gtest/gtest.h>

namespace {

struct WrapCase {
    const char* name;
    std::string text;
    int margin;
    std::string line;
    std::string rest;
};

TEST(WordWrap, SplitsAtTheMargin) {
    const std::string a63(63, 'a');
    const std::string b130(130, 'b');
    const WrapCase cases[] = {
        {"fits", "short text", 63, "short text", ""},
        {"exactly the margin", a63, 63, a63, ""},
        {"no blank: cut at margin", b130, 63, std::string(63, 'b'), std::string(67, 'b')},
        {"blank right after the margin", a63 + "  next", 63, a63, "next"},
        {"blank at the margin", std::string(62, 'a') + " " + std::string(10, 'c'), 63,
         std::string(62, 'a'), std::string(10, 'c')},
        {"word crosses the margin", "one two " + std::string(60, 'x') + " end", 63, "one two",
         std::string(60, 'x') + " end"},
        {"blanks before the cut are dropped", "aa    " + std::string(70, 'y'), 63, "aa",
         std::string(70, 'y')},
        {"only blanks up to the margin", std::string(70, ' ') + "z", 63, std::string(63, ' '), "z"},
        {"small margin", "abc def ghi", 5, "abc", "def ghi"},
    };
    for (const WrapCase& c : cases) {
        std::string line, rest;
        kit::WordWrap(c.text, c.margin, line, rest);
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(rest, c.rest) << c.name;
    }
}

TEST(WordWrap, RepeatedWrapsCoverTheText) {
    // 130 characters without a blank: 63, 63, 4.
    std::string rest(130, 'q');
    std::vector<std::size_t> lengths;
    // The loop ends only because each wrap leaves a shorter rest: 130, then 67, then 4, then none.
    while (!rest.empty()) {
        std::string line, next;
        kit::WordWrap(rest, 63, line, next);
        lengths.push_back(line.size());
        rest = next;
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{63, 63, 4}));
}

}  // namespace

// Where entries' data may lie: spans taken in one pass over an archive must
// end before the central directory and never overlap, whatever order they
// come in; spans that only touch are allowed (and held as one).

#include "entry_spans.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zip::detail::EntrySpans;

struct Take {
    std::uint64_t start, end;
    bool taken;
};

TEST(EntrySpans, OverlapsAreRefusedTouchingSpansTaken) {
    const struct {
        const char* what;
        std::vector<Take> takes;
    } cases[] = {
        {"one after the other", {{0, 10, true}, {10, 20, true}, {20, 30, true}}},
        {"reversed", {{20, 30, true}, {10, 20, true}, {0, 10, true}}},
        {"into a joined span", {{0, 10, true}, {10, 20, true}, {15, 16, false}, {5, 15, false}}},
        {"same start", {{0, 10, true}, {0, 5, false}}},
        {"inside", {{0, 10, true}, {2, 3, false}}},
        {"over the end", {{0, 10, true}, {9, 11, false}}},
        {"over the start", {{10, 20, true}, {5, 11, false}}},
        {"covering", {{10, 20, true}, {5, 25, false}}},
        {"gap filled", {{0, 10, true}, {20, 30, true}, {10, 20, true}, {9, 21, false}}},
        {"gap kept",
         {{0, 10, true},
          {20, 30, true},
          {11, 19, true},
          {10, 11, true},
          {19, 20, true},
          {0, 30, false}}},
        {"past the directory", {{90, 100, true}, {95, 101, false}, {100, 101, false}}},
        {"empty or backwards", {{5, 5, false}, {6, 5, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EntrySpans spans;
        spans.reset(100);
        for (const Take& t : c.takes) {
            EXPECT_EQ(spans.take(t.start, t.end), t.taken) << t.start << ".." << t.end;
        }
    }
}

TEST(EntrySpans, ANewPassForgetsWhatWasTaken) {
    EntrySpans spans;
    spans.reset(100);
    ASSERT_TRUE(spans.take(0, 50));
    spans.reset(40);
    EXPECT_TRUE(spans.take(0, 40));
    EXPECT_FALSE(spans.take(40, 41));
}

}  // namespace

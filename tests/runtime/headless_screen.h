#pragma once
// Reading the launcher's screens off the headless back end: the last screen
// logged, and the text of the message box on it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kit/kit_harness.h"
#include "platform/screen.h"

namespace {

using kit_test::Frame;
using kit_test::Headless;

// The screen as the headless screen log records it: the program waits for a
// key (the script answers Esc), which logs the screen, and the test reads the
// last screen logged.
inline Frame logged_screen(const Headless& h) {
    (void)platform::read_key();
    const std::vector<Frame> frames = h.frames();
    EXPECT_FALSE(frames.empty());
    return frames.empty() ? Frame{} : frames.back();
}

// The lines of the message box (between its side edges), trimmed and joined
// by one blank, which undoes the box's wrapping at blanks.
inline std::string box_text(const Frame& f) {
    std::string all;
    for (int r = 6; r <= 25; ++r) {
        const std::string line = f.row(r);
        const std::size_t left = line.find('\xB3');
        const std::size_t right = line.rfind('\xB3');
        if (left == std::string::npos || right <= left) continue;
        std::string inner = line.substr(left + 1, right - left - 1);
        const std::size_t b = inner.find_first_not_of(' ');
        if (b == std::string::npos) continue;
        inner = inner.substr(b, inner.find_last_not_of(' ') - b + 1);
        all += (all.empty() ? "" : " ") + inner;
    }
    return all;
}

}  // namespace

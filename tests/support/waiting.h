#pragma once
// Waiting in tests without depending on how busy the machine is. A test
// waits for the thing it needs (a file, a line on a screen, a process) and
// never for a fixed time; the limit is only a safety net that turns a hang
// into a failure, so it is generous, and larger again in a sanitizer build,
// where every program runs several times slower.
//
// Long end-to-end tests that repeat a round (kills at random moments, many
// users at once) take their number of rounds from a RoundBudget: the normal
// build runs every round; a sanitizer build stops at a smaller count or after
// a time, whichever comes first. Every round that runs makes all of its
// checks, so a shorter run checks less, never less strictly.

#include <chrono>
#include <thread>

namespace test_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// The safety net of every wait.
inline std::chrono::seconds wait_limit() {
    return std::chrono::seconds(kSanitizerBuild ? 180 : 60);
}

// Polls done() every 20 ms until it holds (true) or the limit has passed
// (false, after one last look).
template <class Condition>
bool wait_until(Condition done, std::chrono::steady_clock::duration limit = wait_limit()) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How many rounds a long test runs: `rounds` in the normal build; in a
// sanitizer build at most `sanitizer_rounds`, and no new round once
// `sanitizer_time` has passed since the first (at least one round runs).
class RoundBudget {
  public:
    RoundBudget(int rounds, int sanitizer_rounds, std::chrono::seconds sanitizer_time)
        : m_rounds(kSanitizerBuild ? sanitizer_rounds : rounds),
          m_time(sanitizer_time),
          m_start(std::chrono::steady_clock::now()) {}

    // Whether round number `round` (from 0) runs.
    bool runs(int round) const {
        if (round >= m_rounds) return false;
        if (!kSanitizerBuild || round == 0) return true;
        return std::chrono::steady_clock::now() - m_start < m_time;
    }

  private:
    int m_rounds;
    std::chrono::seconds m_time;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace test_support

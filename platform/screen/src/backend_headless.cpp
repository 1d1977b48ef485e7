// The headless back end: no terminal. Keys come from the script file named by
// TUVK_KEYS; the screen is appended to TUVK_SCREEN_LOG (text) and
// TUVK_ATTR_LOG (attribute bytes in hex) whenever the program waits for a key,
// and once at the orderly end.
//
// A script key is pressed when the program waits for one. A blocking read takes
// the next script event at once. A poll answers false until the program has
// polled kPollsBeforeKey times in a row without reading: a program that waits
// by polling then gets its key, and a single poll (dropping a typed-ahead key)
// never eats one. When the script is used up, reads answer Esc; after
// kEscReadsAllowed of them the program ends with exit code 3, so a test that
// runs out of keys ends instead of hanging.
//
// A child program started while the script is in use (the launcher starting
// the editor) goes on with the same script where this program stands: before
// the child starts, TUVK_KEYS_START tells it how many events are used, and
// TUVK_KEYS_HANDBACK names a file in which the child, at its end, leaves how
// far it got. A child that never reads a key leaves the position alone.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/lifetime.h"
#include "screen_state.h"

namespace platform::detail {
namespace {

constexpr int kPollsBeforeKey = 100;
constexpr int kEscReadsAllowed = 50;

// Why the last key read was the stand-in Esc; empty after a script key.
std::string g_stand_in_reason;

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// The logs, the key script and the hand-back file go through stdio: the
// launcher and the command processor start for every run, and C++ streams
// would bring their locale tables into both (pages relocated at each start).
void append_to(const std::string& path, const std::string& block) {
    if (path.empty()) return;
    std::FILE* out = std::fopen(path.c_str(), "ab");
    if (out == nullptr) return;
    const std::string rule = std::string(kScreenCols, '-') + '\n';
    std::fwrite(block.data(), 1, block.size(), out);
    std::fwrite(rule.data(), 1, rule.size(), out);
    std::fclose(out);
}

// The whole of a file, or false when it cannot be opened.
bool read_whole(const std::string& path, std::string& text) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        text.append(chunk, got);
    }
    std::fclose(in);
    return true;
}

// The number a hand-back file holds, or false when it holds none.
bool read_position(const std::string& path, std::size_t& pos) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) return false;
    const bool read = std::fscanf(in, "%zu", &pos) == 1;
    std::fclose(in);
    return read;
}

void write_position(const std::string& path, std::size_t pos) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return;
    std::fprintf(out, "%zu\n", pos);
    std::fclose(out);
}

class HeadlessBackend final : public ScreenBackend {
  public:
    HeadlessBackend()
        : m_keys_path(env_or_empty("TUVK_KEYS")),
          m_screen_log(env_or_empty("TUVK_SCREEN_LOG")),
          m_attr_log(env_or_empty("TUVK_ATTR_LOG")) {}

    void flush() override {}

    bool poll(bool keys_only) override {
        load_script();
        if (!m_key_released) {
            if (++m_polls < kPollsBeforeKey) return false;
            m_key_released = true;
            log_screen();
        }
        if (keys_only)
            while (m_pos < m_script.size() && m_script[m_pos].kind != InputEvent::Kind::key)
                ++m_pos;
        return true;
    }

    InputEvent read(bool keys_only) override {
        load_script();
        if (!m_key_released) log_screen();  // a released key was logged when it was released
        m_key_released = false;
        m_polls = 0;
        while (m_pos < m_script.size()) {
            const InputEvent e = m_script[m_pos++];
            if (!keys_only || e.kind == InputEvent::Kind::key) {
                g_stand_in_reason.clear();
                return e;
            }
        }
        g_stand_in_reason = m_keys_path.empty() ? "no key script: TUVK_KEYS is not set"
                                                : "the key script " + m_keys_path + " is used up";
        return used_up();
    }

    void suspend() override {
        if (m_keys_path.empty() || m_ending || !m_handback.empty()) return;
        load_script();
        const std::string tmp = env_or_empty("TMPDIR");
        std::string name = (tmp.empty() ? std::string("/tmp") : tmp) + "/tuvk-keys-XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) return;
        close(fd);
        m_handback = name;
        m_saved_start = saved_env("TUVK_KEYS_START");
        m_saved_handback = saved_env("TUVK_KEYS_HANDBACK");
        setenv("TUVK_KEYS_START", std::to_string(m_pos).c_str(), 1);
        setenv("TUVK_KEYS_HANDBACK", m_handback.c_str(), 1);
    }

    void resume() override {
        if (m_handback.empty()) return;
        std::size_t pos = 0;
        if (read_position(m_handback, pos) && pos >= m_pos && pos <= m_script.size()) m_pos = pos;
        unlink(m_handback.c_str());
        m_handback.clear();
        restore_env("TUVK_KEYS_START", m_saved_start);
        restore_env("TUVK_KEYS_HANDBACK", m_saved_handback);
    }

    void shutdown() override {
        if (m_shut) return;
        m_shut = true;
        if (screen_state().used) log_screen();
        // Tell the parent how far this program got in the shared script.
        const std::string handback = env_or_empty("TUVK_KEYS_HANDBACK");
        if (m_loaded && !handback.empty() && m_handback.empty()) write_position(handback, m_pos);
    }

    void beep() override {}
    void redraw() override {}
    bool mouse() override { return true; }
    bool answers_left() override {
        load_script();
        return !m_ending && m_pos < m_script.size();
    }

  private:
    void load_script() {
        if (m_loaded) return;
        m_loaded = true;
        if (m_keys_path.empty()) return;
        std::string text;
        if (!read_whole(m_keys_path, text)) {
            stop("tuvk: cannot read the key script " + m_keys_path);
            return;
        }
        std::string error;
        if (!parse_key_script(text, m_script, error)) {
            stop("tuvk: key script " + m_keys_path + ", " + error);
            return;
        }
        const std::string start = env_or_empty("TUVK_KEYS_START");
        if (!start.empty()) {
            const unsigned long n = std::strtoul(start.c_str(), nullptr, 10);
            m_pos = n < m_script.size() ? n : m_script.size();
        }
    }

    struct SavedEnv {
        bool set = false;
        std::string value;
    };
    static SavedEnv saved_env(const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? SavedEnv{true, v} : SavedEnv{};
    }
    static void restore_env(const char* name, const SavedEnv& saved) {
        if (saved.set)
            setenv(name, saved.value.c_str(), 1);
        else
            unsetenv(name);
    }

    InputEvent used_up() {
        InputEvent esc;
        esc.key = keys::kEsc;
        if (!m_ending && ++m_esc_reads > kEscReadsAllowed)
            stop("tuvk: the key script is used up: " + std::to_string(kEscReadsAllowed) +
                 " reads answered Esc; ending with exit code 3");
        return esc;
    }

    // Ends the program through the exit chain; keys read on the way out answer Esc.
    void stop(const std::string& message) {
        m_ending = true;
        m_script.clear();
        m_pos = 0;
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        terminate_program(3);
    }

    void log_screen() {
        // The screen is read only for a log that is kept.
        if (!m_screen_log.empty()) append_to(m_screen_log, screen_text());
        if (!m_attr_log.empty()) append_to(m_attr_log, screen_attributes());
    }

    std::string m_keys_path, m_screen_log, m_attr_log;
    std::vector<InputEvent> m_script;
    std::size_t m_pos = 0;
    bool m_loaded = false;
    int m_polls = 0;
    bool m_key_released = false;
    int m_esc_reads = 0;
    bool m_ending = false;
    bool m_shut = false;
    std::string m_handback;  // while a child runs: the file it answers in
    SavedEnv m_saved_start, m_saved_handback;
};

}  // namespace

const std::string& headless_stand_in_reason() {
    return g_stand_in_reason;
}

std::unique_ptr<ScreenBackend> make_headless_backend() {
    return std::make_unique<HeadlessBackend>();
}

}  // namespace platform::detail

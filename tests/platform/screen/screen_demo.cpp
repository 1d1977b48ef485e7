// A tiny screen program for the end-to-end checks of both back ends: it draws a
// shadow box with CP437 frames and reads keys, writing each key code to a file.
//
//   screen_demo keys N OUT       read N keys, then StopProgram(0)
//   screen_demo events N OUT     read N events (keys and mouse), then StopProgram(0)
//   screen_demo poll OUT         poll key_pressed until it answers, then read
//   screen_demo crash OUT        read one key, then crash with SIGSEGV
//   screen_demo rte OUT          read one key, then end with run-time error 105
//   screen_demo child OUT CMD    read one key, run /bin/sh -c CMD, read one more key
//   screen_demo children OUT CMD1 CMD2   run /bin/sh -c CMD1, then CMD2, then end
//   screen_demo piped OUT PROG   read one key, run the DOS program PROG with its
//                                output piped onto the screen's top row, read one more key

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/lifetime.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "shared/screen_draw.h"

namespace {

void draw() {
    shared::FillScreen(176, 7, 1);
    shared::DrawShadowBox(20, 8, 60, 16, 1, 15, 8, true);
    shared::SetColors(14, 1);
    shared::WriteCentred(11, 20, 60, "Screen demo");
    shared::WriteCentred(13, 20, 60, "Press a key");
}

void record(FILE* out, std::uint16_t key) {
    std::fprintf(out, "%04X\n", key);
    std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: screen_demo keys|events N OUT | poll OUT | crash OUT | child OUT CMD\n");
        return 1;
    }
    const std::string mode = argv[1];
    const bool counted = mode == "keys" || mode == "events";
    const char* out_path = counted && argc >= 4 ? argv[3] : argv[2];
    FILE* out = std::fopen(out_path, "w");
    if (out == nullptr) return 1;
    if (FILE* pid = std::fopen((std::string(out_path) + ".pid").c_str(), "w")) {
        std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
        std::fclose(pid);
    }
    draw();
    if (mode == "keys") {
        const int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) record(out, platform::read_key());
    } else if (mode == "events") {
        const int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            const platform::InputEvent e = platform::read_event();
            using Kind = platform::InputEvent::Kind;
            if (e.kind == Kind::key) {
                record(out, e.key);
            } else {
                const char kind = e.kind == Kind::mouse_down ? 'D'
                                  : e.kind == Kind::mouse_up ? 'U'
                                                             : 'M';
                std::fprintf(out, "%c %d %d %d\n", kind, e.col0 + 1, e.row0 + 1, e.buttons);
                std::fflush(out);
            }
        }
    } else if (mode == "poll") {
        int polls = 1;
        while (!platform::key_pressed()) ++polls;
        std::fprintf(out, "polls %d\n", polls);
        record(out, platform::read_key());
    } else if (mode == "crash") {
        record(out, platform::read_key());
        std::raise(SIGSEGV);
    } else if (mode == "rte") {
        record(out, platform::read_key());
        platform::run_time_error(105);
    } else if (mode == "child" && argc >= 4) {
        record(out, platform::read_key());
        const platform::ChildResult r =
            platform::run_host_program("/bin/sh", std::string("-c \"") + argv[3] + "\"");
        std::fprintf(out, "child %d %d\n", r.dos_error, r.return_code);
        record(out, platform::read_key());
    } else if (mode == "children" && argc >= 5) {
        record(out, platform::read_key());
        for (int i = 3; i <= 4; ++i) {
            const platform::ChildResult r =
                platform::run_host_program("/bin/sh", std::string("-c \"") + argv[i] + "\"");
            std::fprintf(out, "child %d %d\n", r.dos_error, r.return_code);
        }
    } else if (mode == "piped" && argc >= 4) {
        record(out, platform::read_key());
        int col = 0;
        const platform::ChildResult r =
            platform::run_program_piped(argv[3], "", [&col](std::string_view bytes) {
                for (const char c : bytes) {
                    if (c == '\n' || c == '\r' || col >= platform::kScreenCols) continue;
                    platform::cell_at(col++, 0) =
                        platform::Cell{static_cast<std::uint8_t>(c), 0x1F};
                }
                platform::flush_screen();
            });
        std::fprintf(out, "piped %d %d\n", r.dos_error, r.return_code);
        record(out, platform::read_key());
    }
    std::fclose(out);
    shared::StopProgram(0);
}

// A small program that shows the shared boxes in a real terminal, for the
// tmux check: "message", "question OUT" (writes the answer to OUT) and
// "file MASK OUT" (writes the chosen name to OUT). Ends through StopProgram.
#include <fstream>
#include <string>

#include "shared/file_dialog.h"
#include "shared/message_boxes.h"
#include "shared/screen_draw.h"
#include "shared/window_colors.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "message") {
        shared::ShowMessageBox(" Information ", "The archive was unpacked.");
        shared::StopProgram(0);
    }
    if (mode == "question" && argc > 2) {
        const int answer =
            shared::AskChoice(" Warning ", "Are you sure you want to exit?", "&Yes", "&No");
        std::ofstream(argv[2]) << answer << "\n";
        shared::StopProgram(0);
    }
    if (mode == "file" && argc > 3) {
        const std::string name =
            shared::BrowseForFile(" Open TVF File ", argv[2], shared::QuestionColors, true, 5);
        std::ofstream(argv[3]) << name << "\n";
        shared::StopProgram(0);
    }
    shared::StopProgram(1);
}

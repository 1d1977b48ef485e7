// TVFPRO: edits the information files and the settings file.
#include "editor/editor.h"

int main(int argc, char** argv) {
    editor::EditorMain(argc, argv);
}

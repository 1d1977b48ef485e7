// help_file SOURCE OUTPUT: builds the editor's help file from its text source.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "help_file/help_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: help_file SOURCE OUTPUT\n");
        return 1;
    }
    // Binary mode hands the bytes over unchanged; the parser deals with CR itself.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "help_file: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    help_file::HelpSource source;
    std::string error;
    std::string bytes;
    // The file is built only from a source that parsed. The output is opened after both steps
    // succeed, so an error in the source leaves an existing help file untouched.
    if (!help_file::ParseHelpSource(text.str(), source, error) ||
        !help_file::BuildHelpFile(source, bytes, error)) {
        std::fprintf(stderr, "help_file: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing before the test brings out write errors that buffering would hide; a failed open
    // ends up here too.
    if (!out.flush()) {
        std::fprintf(stderr, "help_file: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

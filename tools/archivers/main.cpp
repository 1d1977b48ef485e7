// The archiver adapters' entry point: the name the program was started under
// (PKZIP.EXE, PKUNZIP.EXE, ARJ.EXE or LHA.EXE, in any case) says which DOS
// archiver it stands for. The words are the DOS command tail as the launcher
// split it.

#include <cctype>
#include <string>

#include "adapter.h"

int main(int argc, char** argv) {
    std::string name = argc > 0 ? argv[0] : "";
    const std::size_t cut = name.find_last_of('/');
    if (cut != std::string::npos) name.erase(0, cut + 1);
    name = archivers::upper(name);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0)
        name.resize(name.size() - 4);
    const archivers::Words words(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (name == "PKZIP") return archivers::run_pkzip(words);
    if (name == "PKUNZIP") return archivers::run_pkunzip(words);
    if (name == "ARJ") return archivers::run_arj(words);
    if (name == "LHA") return archivers::run_lha(words);
    archivers::complain("archiver", "start me as PKZIP.EXE, PKUNZIP.EXE, ARJ.EXE or LHA.EXE");
    return 127;
}

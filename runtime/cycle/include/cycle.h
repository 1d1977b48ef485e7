#pragma once
// The run's cycle as the run driver calls it: unpack, run, pack.
//
// Internal to runtime/.

namespace runtime {

// Unpacks the program's archive when this run is the one to unpack it.
void DecompressProgram();
// Packs the tree again (or leaves it to the last user) and ends the run.
[[noreturn]] void CompressProgram();
// IN commands, the program, OUT commands, then the pack.
[[noreturn]] void RunProgram();

}  // namespace runtime

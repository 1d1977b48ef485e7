#pragma once
// The questions the launcher asks before it packs.
//
// Private to the cycle room.

namespace runtime {

// The questions before packing and unpacking. Each returns only when the
// user answers Yes; every other answer ends the run without packing or
// unpacking (the compression query first removes the archive kept for update
// mode of a ZIP or internal-ZIP program).
void QueryForCompression();
void PromptFirstDiskette();
void PromptLastDiskette();

}  // namespace runtime

#pragma once
// The launcher's screen reset and key wait.
//
// Internal to runtime/.

namespace runtime {

// Whole-screen console window, grey on black, the kit's normal cursor, the
// screen cleared with the cursor at the top left.
void ResetScreen();
// Drops every key already waiting, then waits for one more key press.
void WaitForKey();

}  // namespace runtime

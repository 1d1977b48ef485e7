// The prelog screen (system and drive figures before the run) is not built
// yet: the run driver calls it in its place, and it shows nothing.

#include "launcher_steps.h"

namespace runtime {

void ShowPrelogScreen() {}

}  // namespace runtime

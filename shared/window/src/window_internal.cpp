/*
 * Discards one pending key, asking key_pressed first so read_key cannot block.
 */
#include "window_internal.h"

#include "platform/screen.h"

namespace shared {

void flush_key() {
    if (platform::key_pressed()) (void)platform::read_key();
}

}  // namespace shared

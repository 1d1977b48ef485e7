// The scrambler's key for the clean-up password.

#include "file_support.h"
#include "shared/strings.h"

namespace files::detail {

void set_password_scramble_key() {
    shared::SetScrambleKey(shared::DefaultScrambleKey());
}

}  // namespace files::detail

/*
 * Compares characters exactly and leaves the backslash an ordinary character.
 */
#include "tools/psarc-host/selection/name_comparison.h"

namespace host {

bool BackslashSeparatesFolders() { return false; }

bool SameCharacter(char32_t a, char32_t b) { return a == b; }

}  // namespace host

// The closing clip the player shows after the last video: a complete one-frame video image
// (224 x 252, 10 frames per second, no sound tracks) in the program's data, opened from memory.
// It is made at build time by our own encoder from the art in data/.
#pragma once

#include <cstdint>

namespace vexa {

const uint8_t* GetClosingClip();

}  // namespace vexa

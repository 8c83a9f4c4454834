// Whether the packed routines may use 256-bit vectors: when the processor has them and they are
// allowed (the default). The narrower steps give the same result.
#pragma once

namespace vexa {

bool WideVectorsInUse();
void AllowWideVectors(bool allow);

}  // namespace vexa

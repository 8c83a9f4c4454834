// The platform's timing services.
#pragma once

#include "base/time_source.h"

namespace vexa::platform {

using Clock = TimeSource;

}  // namespace vexa::platform

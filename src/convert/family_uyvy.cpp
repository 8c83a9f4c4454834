/*
 * Defines the packed-YUV family built with the kUyvy switch on.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily FamilyUYVY = YuvFamily<true>();

}  // namespace vexa

/*
 * Defines the packed-YUV family built with the kUyvy switch off.
 */
#include "convert/family_record.h"

namespace vexa {

PixelFamily FamilyYUY2 = YuvFamily<false>();

}  // namespace vexa

// The maker's web addresses: the site (its version page) and the home page the closing clip
// links to. Both are settings in the profile's "Tarn Video Tools" section.
#pragma once

#include <string>

#include "player/version.h"

namespace vexa {

inline constexpr char kProfileSection[] = "Tarn Video Tools";

// Keys "VexaSiteAddress" and "VexaHomePage". A value that is not a plain http or https
// address is ignored for the default, so a setting can never make the shell run a program.
std::string MakerSiteAddress();
std::string MakerHomePage();

// "SITE/scripts/vexaver.asp?ver=1.5g" and "HOME?from=vexaplay&ver=1.5g".
std::string VersionPageAddress();
std::string HomePageLink();

}  // namespace vexa

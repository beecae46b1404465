#pragma once

#include <string_view>

namespace kestrelia {

// The running version: shown in the footer and the About window, and the
// baseline that an offered update must exceed.
inline constexpr std::u16string_view kRunningVersion = u"1.0.0";

inline constexpr std::u16string_view kVendorSite = u"kestrelia.app";

}  // namespace kestrelia

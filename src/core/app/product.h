/*
 * Declares the vendor site's host name as a UTF-16 compile-time constant.
 */
#pragma once

#include <string_view>

#include "core/app/version.h"

namespace kestrelia {

inline constexpr std::u16string_view kVendorSite = u"kestrelia.app";

}  // namespace kestrelia

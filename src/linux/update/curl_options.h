#pragma once

#include <curl/curl.h>

#include "linux/update/curl_target.h"

namespace kestrelia {

// A server that accepts and then says nothing would otherwise hold the
// check thread, or a download nobody cancels, for ever.
inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kLowSpeedLimitBytesPerSecond = 1;
inline constexpr long kLowSpeedTimeSeconds = 30;
inline constexpr long kMaxRedirects = 10;

// What every updater request shares: the target, the user agent, the proxy
// from the environment (libcurl's default), verified TLS (its default),
// redirects over http and https only, and the limits above. Returns the
// first option libcurl refused, or CURLE_OK. `target` must outlive the
// transfer.
CURLcode ApplyUpdaterOptions(CURL* easy, const CurlTarget& target);

}  // namespace kestrelia

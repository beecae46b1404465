#pragma once

#include <optional>
#include <string_view>

#include "linux/update/curl_handles.h"

namespace kestrelia {

// A URL parsed once and handed to libcurl as parsed, so that what was
// checked is what is fetched.
struct CurlTarget {
    CurlUrl url;
    bool https = false;
};

// Nothing for a URL that is relative, malformed, of a scheme other than
// http or https, or not faithfully encodable. libcurl left to itself would
// guess "http://" for "host/path" and connect.
std::optional<CurlTarget> CurlTargetFromUrl(std::u16string_view url);

}  // namespace kestrelia

#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "core/update/download_outcome.h"

namespace kestrelia {

// What a download reports when libcurl ended it with `code`, for the cases
// the client has not already decided (cancel, a refused write, a status
// other than 200).
//
// After a 200 response the transfer itself is judged: a body that broke off
// after some bytes (connection lost, chunked framing cut, stalled past the
// low-speed limit) is Incomplete even when no size was announced, since
// libcurl knows it did not end as HTTP says a body ends; one that broke
// before any byte is left to the core, which calls it nothing received.
// Before any response the cause is named: a URL libcurl will not fetch,
// a host or TLS peer that could not be reached, or no answer.
DownloadError DownloadErrorFromCurl(CURLcode code, bool gotResponse, uint64_t receivedBytes);

}  // namespace kestrelia

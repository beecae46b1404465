/*
 * Maps a libcurl result to the updater's DownloadError, once the caller has ruled out cancel, a
 * failed write and a non-200 status.
 */
#include "linux/update/curl_download_error.h"

namespace kestrelia {

DownloadError DownloadErrorFromCurl(CURLcode code, bool gotResponse, uint64_t receivedBytes) {
    if (code == CURLE_OK) {
        return DownloadError::None;
    }
    // A response arrived: a cut after 1000 bytes gives Incomplete, while a cut at 0 bytes gives
    // None and the core decides.
    if (gotResponse) {
        return receivedBytes > 0 ? DownloadError::Incomplete : DownloadError::None;
    }
    switch (code) {
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return DownloadError::InvalidUrl;
        case CURLE_FAILED_INIT:
        case CURLE_OUT_OF_MEMORY:
            return DownloadError::SessionFailed;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return DownloadError::ConnectFailed;
        default:
            // Timeouts, nothing sent back, a reply that is not HTTP.
            return DownloadError::NoResponse;
    }
}

}  // namespace kestrelia

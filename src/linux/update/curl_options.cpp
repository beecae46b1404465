#include "linux/update/curl_options.h"

#include <string>

#include "core/update/update_texts.h"

namespace kestrelia {

CURLcode ApplyUpdaterOptions(CURL* easy, const CurlTarget& target) {
    static const std::string userAgent(kUpdaterUserAgent);
    // A request made over https may be redirected only to https: otherwise a
    // verified address could hand the installer, or the reply that names its
    // checksum, to a plain connection anyone on the way can rewrite. WinHTTP
    // refuses the same downgrade by default.
    const char* redirectProtocols = target.https ? "https" : "http,https";
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(easy, option, value);
        }
    };
    set(CURLOPT_CURLU, target.url.get());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_USERAGENT, userAgent.c_str());
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimitBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    // Timeouts by signal would reach whichever thread the process chose.
    set(CURLOPT_NOSIGNAL, 1L);
    return code;
}

}  // namespace kestrelia

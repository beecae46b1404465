#include "linux/update/curl_target.h"

#include <cstring>

#include "linux/update/curl_global.h"
#include "linux/update/utf8_encode.h"

namespace kestrelia {

std::optional<CurlTarget> CurlTargetFromUrl(std::u16string_view url) {
    const std::optional<std::string> utf8 = EncodeUtf8Exactly(url);
    if (!utf8 || !CurlReady()) {
        return std::nullopt;
    }
    CurlUrl parsed(curl_url());
    // No CURLU_GUESS_SCHEME: a URL without a scheme is refused, not fetched.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, utf8->c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* schemeText = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &schemeText, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const CurlString scheme(schemeText);
    // libcurl reports the scheme in lower case.
    const bool https = std::strcmp(scheme.get(), "https") == 0;
    if (!https && std::strcmp(scheme.get(), "http") != 0) {
        return std::nullopt;
    }
    return CurlTarget{std::move(parsed), https};
}

}  // namespace kestrelia

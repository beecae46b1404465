#include "linux/update/curl_global.h"

#include <curl/curl.h>

namespace kestrelia {

bool CurlReady() {
    // A function-local static is initialised exactly once even when two
    // threads arrive together; curl_global_init itself must not race.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace kestrelia

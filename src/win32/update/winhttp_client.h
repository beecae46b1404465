#pragma once

#include <string>

#include "update/http_client.h"

namespace kestrelia {

// HTTP through WinHTTP. Holds no state: each call opens and closes its own
// handles, so one object may serve any number of threads.
class WinHttpClient final : public HttpClient {
  public:
    // Blocks with WinHTTP's default timeouts, through the system proxy.
    std::string getText(const std::u16string& url) override;
    // Never through a proxy. Asynchronous WinHTTP underneath, so that a
    // cancel returns at once even while the server sends nothing.
    TransferResult download(const std::u16string& url, DownloadSink& sink,
                            DownloadListener& listener, CancelToken& cancel) override;
};

}  // namespace kestrelia

#pragma once

#include <string>

#include "core/update/http_client.h"

namespace kestrelia {

// HTTP through WinHTTP, through the system proxy. Holds nothing but its
// limits: each call opens and closes its own handles, so one object may
// serve any number of threads. Asynchronous WinHTTP underneath, so that a
// deadline or a cancel ends a wait at once even while the server sends
// nothing.
class WinHttpClient final : public HttpClient {
  public:
    explicit WinHttpClient(ReplyLimits replyLimits = {}) : replyLimits_(replyLimits) {}

    std::string getText(const std::u16string& url) override;
    TransferResult download(const std::u16string& url, DownloadSink& sink,
                            DownloadListener& listener, CancelToken& cancel) override;

  private:
    ReplyLimits replyLimits_;
};

}  // namespace kestrelia

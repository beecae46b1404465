#pragma once

#include "core/update/http_client.h"

namespace kestrelia {

// The updater's HTTP through libcurl. Holds nothing but its limits: each
// call makes and ends its own transfer, so calls on different threads do
// not meet.
class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(ReplyLimits replyLimits = {}) : replyLimits_(replyLimits) {}

    // Any thread. Only a transfer that libcurl finished counts: a reply cut
    // short comes back empty, as no offer, rather than as part of one.
    std::string getText(const std::u16string& url) override;
    // The calling thread runs the transfer and every sink and listener call.
    TransferResult download(const std::u16string& url, DownloadSink& sink,
                            DownloadListener& listener, CancelToken& cancel) override;

  private:
    ReplyLimits replyLimits_;
};

}  // namespace kestrelia

#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "core/update/download_outcome.h"
#include "core/update/http_client.h"
#include "core/update/sha256.h"

namespace kestrelia {

// Downloads url into file on a worker thread while the progress window over
// owner shows how far it has come; the rest of the program keeps working
// meanwhile. Returns once the worker has ended. Cancel, the window's close
// box, or the application quitting end the transfer and give Cancelled.
// User-interface thread; file belongs to the worker until this returns.
DownloadOutcome DownloadWithProgress(QWidget& owner, HttpClient& client, const std::u16string& url,
                                     const std::optional<Sha256Digest>& expectedDigest,
                                     DownloadSink& file);

}  // namespace kestrelia

#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/update/download_outcome.h"
#include "core/update/http_client.h"

namespace kestrelia {

// Posted by the download worker to the progress window when it is done:
// wParam 1 when the installer arrived, else 0. The tray's callback message
// has the same number, so only one addressed to the progress window counts.
inline constexpr UINT WM_DOWNLOAD_COMPLETE = WM_USER + 1;

// Shows the "Downloading Update..." window, owned by and centred on owner,
// and downloads url into file on a worker thread, which owns file until
// this returns. Meanwhile every window of this thread keeps working.
// Returns once the worker has ended and the window is gone.
// Cancel, the close box and a WM_QUIT cancel the download; the quit is
// posted again so that the program still ends.
DownloadOutcome RunDownloadWindow(HINSTANCE instance, HWND owner, HttpClient& client,
                                  const std::u16string& url,
                                  const std::optional<Sha256Digest>& expectedDigest,
                                  DownloadSink& file);

}  // namespace kestrelia

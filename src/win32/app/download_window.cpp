#include "win32/app/download_window.h"

#include <commctrl.h>

#include <memory>
#include <type_traits>

#include "core/app/main_layout.h"
#include "core/dialogs/dialog_layout.h"
#include "core/update/download_progress_bar.h"
#include "core/update/update_texts.h"
#include "win32/dialogs/dialog_window.h"
#include "win32/widgets/wide_text.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {

namespace {

constexpr DWORD kWindowStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
// The size of the inside, not of the window: a 400 x 120 window with its
// caption and frame leaves the Cancel button (down to y 104) half hidden.
constexpr SIZE kClientSize96{kProgressClientWidth, kProgressClientHeight};
constexpr UINT_PTR kCancelWatchId = 1;

struct WindowDestroyer {
    void operator()(HWND window) const {
        // Gone already when its owner was destroyed first (the tray's Exit).
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
    }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ThreadHandle = std::unique_ptr<void, HandleCloser>;

// Whether the progress window's Cancel button or close box was used. Owned
// by the user-interface thread, which the window's procedure runs on.
struct CancelRequest {
    bool requested = false;
};

// The record shared with the worker. It lives in RunDownloadWindow's frame
// until the worker has ended.
struct DownloadJob {
    HttpClient& client;
    const std::u16string& url;
    const std::optional<Sha256Digest>& expectedDigest;
    DownloadSink& file;
    // Made by the user-interface thread before the worker starts, and
    // owned by it; the worker only sends to them.
    HWND window;
    HWND bar;
    HWND status;
    CancelToken cancel;       // cancelled by the user-interface thread, read by the worker
    DownloadOutcome outcome;  // written by the worker, read once it has ended
};

// The worker's view of the bar and the label. Each call is a synchronous
// send to the user-interface thread, which serves it in its loops.
class ProgressControls final : public DownloadListener {
  public:
    ProgressControls(HWND bar, HWND status) : bar_(bar), status_(status) {}

    void onProgress(uint64_t receivedBytes, uint64_t announcedBytes) override {
        if (const auto bar = DownloadProgressBar(receivedBytes, announcedBytes)) {
            if (bar->range != range_) {
                SendMessageW(bar_, PBM_SETRANGE32, 0, bar->range);
                range_ = bar->range;
            }
            SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(bar->position), 0);
        }
        SetWindowTextW(status_, Wide(DownloadProgressText(receivedBytes, announcedBytes)));
    }

  private:
    HWND bar_;
    HWND status_;
    int32_t range_ = kUnknownSizeBarRange;  // the range the bar has
};

// The download worker thread.
DWORD WINAPI DownloadWorker(void* parameter) {
    DownloadJob& job = *static_cast<DownloadJob*>(parameter);
    {
        ProgressControls progress(job.bar, job.status);
        job.outcome =
            RunDownload(job.client, job.url, job.expectedDigest, job.file, progress, job.cancel);
    }
    if (job.outcome.end == DownloadEnd::Failed) {
        SetWindowTextW(job.status, Wide(job.outcome.failureText));
    }
    PostMessageW(job.window, WM_DOWNLOAD_COMPLETE,
                 job.outcome.end == DownloadEnd::Succeeded ? 1 : 0, 0);
    return 0;
}

// The progress window is a plain window of the system's dialog class. Its
// Cancel button and close box report to it, not to the wait loop, so they
// are caught here and handed to the loop.
LRESULT CALLBACK WatchForCancel(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR reference) {
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        // Sent, not posted, so the loop would not wake up for it: it is
        // posted to the loop once, as the command it watches for.
        auto* request = reinterpret_cast<CancelRequest*>(reference);
        if (!request->requested) {
            request->requested = true;
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, WatchForCancel, kCancelWatchId);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

HWND CreateChild(HWND parent, HINSTANCE instance, const wchar_t* className, const wchar_t* text,
                 DWORD style, const ControlRect& rect96, int id, int dpi) {
    const ControlRect rect = ScaleRectForDpi(rect96, dpi);
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, rect.x, rect.y,
                           rect.width, rect.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

}  // namespace

DownloadOutcome RunDownloadWindow(HINSTANCE instance, HWND owner, HttpClient& client,
                                  const std::u16string& url,
                                  const std::optional<Sha256Digest>& expectedDigest,
                                  DownloadSink& file) {
    // Outlives the window, whose procedure refers to it.
    CancelRequest cancelRequest;
    // Laid out for the owner's monitor, where it appears.
    const int dpi = WindowDpi(owner);
    const SIZE outer =
        OuterSizeForClientDpi(kClientSize96, kWindowStyle, kWindowExStyle, false, dpi);
    const std::wstring title = WideCopy(kProgressWindowTitle);
    const WindowPtr window(CreateWindowExW(kWindowExStyle, L"#32770", title.c_str(), kWindowStyle,
                                           0, 0, outer.cx, outer.cy, owner, nullptr, instance,
                                           nullptr));
    if (!window) {
        return DownloadFailed(DownloadError::NothingReceived);
    }
    const POINT at = CentredOnWindow(owner, outer);
    SetWindowPos(window.get(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    const std::wstring connecting = WideCopy(kConnectingText);
    const std::wstring cancelText = WideCopy(kCancelDownloadText);
    HWND status = CreateChild(window.get(), instance, L"STATIC", connecting.c_str(), 0,
                              kProgressStatusRect, 0, dpi);
    HWND bar = CreateChild(window.get(), instance, PROGRESS_CLASSW, nullptr, PBS_SMOOTH,
                           kProgressBarRect, 0, dpi);
    CreateChild(window.get(), instance, L"BUTTON", cancelText.c_str(), 0, kProgressCancelRect,
                IDCANCEL, dpi);
    SendMessageW(bar, PBM_SETRANGE32, 0, kUnknownSizeBarRange);
    SendMessageW(bar, PBM_SETPOS, 0, 0);

    SetWindowSubclass(window.get(), WatchForCancel, kCancelWatchId,
                      reinterpret_cast<DWORD_PTR>(&cancelRequest));

    DownloadJob job{client, url, expectedDigest, file, window.get(), bar, status, {}, {}};
    const ThreadHandle worker(CreateThread(nullptr, 0, DownloadWorker, &job, 0, nullptr));
    if (!worker) {
        return DownloadFailed(DownloadError::NothingReceived);
    }

    bool cancelled = false;
    std::optional<int> quitCode;
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                quitCode = static_cast<int>(message.wParam);
            }
            cancelled = true;
            break;
        }
        if (message.hwnd == window.get() && message.message == WM_DOWNLOAD_COMPLETE) {
            break;
        }
        if (message.hwnd == window.get() && message.message == WM_COMMAND &&
            LOWORD(message.wParam) == IDCANCEL) {
            cancelled = true;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (cancelled) {
        job.cancel.cancel();
    }

    // The worker may be inside a send to the bar or the label: those are
    // served until it has ended, or both threads would wait on each other.
    HANDLE workerHandle = worker.get();
    while (MsgWaitForMultipleObjects(1, &workerHandle, FALSE, INFINITE, QS_ALLINPUT) !=
           WAIT_OBJECT_0) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: an installer that arrived just now
                // is not started either.
                quitCode = static_cast<int>(message.wParam);
                cancelled = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (quitCode) {
        PostQuitMessage(*quitCode);
    }

    if (cancelled) {
        // The last bytes may have arrived as the user cancelled or the
        // program was asked to end: the caller keeps nothing.
        return DownloadCancelled();
    }
    return job.outcome;
}

}  // namespace kestrelia

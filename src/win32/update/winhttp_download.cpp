#include <windows.h>
#include <winhttp.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "win32/update/winhttp_async_request.h"
#include "win32/update/winhttp_client.h"
#include "win32/update/winhttp_handle.h"
#include "win32/update/winhttp_url.h"

namespace kestrelia {

namespace {

// Long enough for a slow network, short enough that a server that went
// silent ends in a failure rather than a window that waits forever. Cancel
// does not wait for these.
constexpr int kResolveTimeoutMs = 30'000;
constexpr int kConnectTimeoutMs = 30'000;
constexpr int kSendTimeoutMs = 30'000;
constexpr int kReceiveTimeoutMs = 30'000;

// A manual-reset event that the token sets from whichever thread cancels,
// registered for the lifetime of this object.
class CancelSignal {
  public:
    explicit CancelSignal(CancelToken& token)
        : token_(token), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (event_ == nullptr) {
            return;
        }
        const HANDLE event = event_;
        token_.setInterrupt([event] { SetEvent(event); });
        // A cancel that came before the interrupt was in place found nothing
        // to call.
        if (token_.cancelled()) {
            SetEvent(event_);
        }
    }
    ~CancelSignal() {
        if (event_ != nullptr) {
            token_.setInterrupt({});
            CloseHandle(event_);
        }
    }
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    HANDLE event() const { return event_; }

  private:
    CancelToken& token_;
    HANDLE event_;
};

DWORD QueryStatusCode(HINTERNET request) {
    DWORD status = 0;  // a failed query reads as 0, which is not 200
    DWORD sizeBytes = sizeof(status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &sizeBytes, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// The Content-Length into result: its value, or, when one came that is no
// number of 64 bits (too long for the buffer, not digits, past the range),
// the mark that the body's size is unknown.
void QueryAnnouncedBytes(HINTERNET request, TransferResult& result) {
    std::array<wchar_t, 32> text{};
    DWORD sizeBytes = sizeof(text) - sizeof(wchar_t);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             text.data(), &sizeBytes, WINHTTP_NO_HEADER_INDEX)) {
        result.unusableLength = GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        return;
    }
    const std::wstring_view digits(text.data());
    uint64_t value = 0;
    bool usable = !digits.empty();
    for (const wchar_t c : digits) {
        usable = usable && c >= L'0' && c <= L'9' && value <= (UINT64_MAX - (c - L'0')) / 10;
        if (usable) {
            value = value * 10 + static_cast<uint64_t>(c - L'0');
        }
    }
    if (!usable) {
        result.unusableLength = true;
    } else if (value > 0) {
        result.announcedBytes = value;
    }
}

// How the transfer ended when a step stopped it early.
void Stop(TransferResult& result, AsyncStep step, DownloadError failure) {
    if (step == AsyncStep::Cancelled) {
        result.cancelled = true;
    } else {
        result.error = failure;
    }
}

}  // namespace

TransferResult WinHttpClient::download(const std::u16string& url, DownloadSink& sink,
                                       DownloadListener& listener, CancelToken& cancel) {
    TransferResult result;
    const std::optional<HttpUrlParts> parts = SplitHttpUrl(url);
    if (!parts) {
        result.error = DownloadError::InvalidUrl;
        return result;
    }
    const WinHttpHandle session(
        WinHttpOpen(UpdaterUserAgent().c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    const CancelSignal cancelSignal(cancel);
    if (!session || cancelSignal.event() == nullptr) {
        result.error = DownloadError::SessionFailed;
        return result;
    }
    WinHttpSetTimeouts(session.get(), kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs,
                       kReceiveTimeoutMs);
    const WinHttpHandle connection(
        WinHttpConnect(session.get(), parts->host.c_str(), parts->port, 0));
    if (!connection) {
        result.error = DownloadError::ConnectFailed;
        return result;
    }
    AsyncWinHttpRequest request(connection.get(), *parts, cancelSignal.event());
    if (!request.opened()) {
        result.error = DownloadError::RequestFailed;
        return result;
    }
    AsyncStep step = request.send();
    if (step == AsyncStep::Completed) {
        step = request.receiveResponse();
    }
    if (step != AsyncStep::Completed) {
        Stop(result, step, DownloadError::NoResponse);
        return result;
    }
    result.httpStatus = QueryStatusCode(request.handle());
    if (result.httpStatus != 200) {
        result.error = DownloadError::HttpStatus;
        return result;
    }
    QueryAnnouncedBytes(request.handle(), result);

    for (;;) {
        DWORD availableBytes = 0;
        step = request.queryDataAvailable(availableBytes);
        const uint8_t* data = nullptr;
        DWORD readBytes = 0;
        if (step == AsyncStep::Completed && availableBytes > 0) {
            step = request.read(availableBytes, data, readBytes);
        }
        if (step != AsyncStep::Completed) {
            // A body that breaks off after some bytes is incomplete even when
            // no size was announced; with none received the caller reports
            // that nothing came.
            Stop(result, step,
                 result.receivedBytes > 0 ? DownloadError::Incomplete : DownloadError::None);
            break;
        }
        if (readBytes == 0) {
            break;
        }
        if (!sink.write(data, readBytes)) {
            result.error = DownloadError::CannotWriteFile;
            break;
        }
        result.receivedBytes += readBytes;
        listener.onProgress(result.receivedBytes, result.announcedBytes.value_or(0));
        if (cancel.cancelled()) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}

}  // namespace kestrelia

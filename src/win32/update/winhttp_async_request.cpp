#include "win32/update/winhttp_async_request.h"

#include <vector>

namespace kestrelia {

// What the last operation ended with. WinHTTP's thread writes it and then
// sets `completed`; the owning thread reads it only after waiting for that
// event, which orders the two.
struct AsyncCompletion {
    AsyncCompletion() : completed(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~AsyncCompletion() {
        if (completed != nullptr) {
            CloseHandle(completed);
        }
    }
    AsyncCompletion(const AsyncCompletion&) = delete;
    AsyncCompletion& operator=(const AsyncCompletion&) = delete;

    HANDLE completed;  // auto-reset: one operation is outstanding at a time
    DWORD status = 0;
    DWORD bytes = 0;
    // WinHTTP may still fill it after a cancel, so it lives as long as the
    // request does inside WinHTTP, not as long as this request object.
    std::vector<uint8_t> buffer;
};

namespace {

using SharedCompletion = std::shared_ptr<AsyncCompletion>;

constexpr DWORD kNotifications =
    WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;

// Runs on WinHTTP's threads, or within a call on the owning thread.
void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info,
                              DWORD infoLength) {
    auto* share = reinterpret_cast<SharedCompletion*>(context);
    if (share == nullptr) {
        return;
    }
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        // The last notification of the request: nothing touches it after.
        delete share;
        return;
    }
    AsyncCompletion& completion = **share;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            completion.bytes = *static_cast<const DWORD*>(info);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            completion.bytes = infoLength;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            completion.bytes = 0;
            break;
        default:
            return;
    }
    completion.status = status;
    SetEvent(completion.completed);
}

}  // namespace

AsyncWinHttpRequest::AsyncWinHttpRequest(HINTERNET connection, const HttpUrlParts& parts,
                                         HANDLE cancelEvent, ULONGLONG deadlineTick)
    : cancelEvent_(cancelEvent),
      deadlineTick_(deadlineTick),
      completion_(std::make_shared<AsyncCompletion>()) {
    if (connection == nullptr || completion_->completed == nullptr) {
        return;
    }
    WinHttpHandle request(WinHttpOpenRequest(connection, L"GET", parts.path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             RequestFlags(parts)));
    if (!request || WinHttpSetStatusCallback(request.get(), OnRequestStatus, kNotifications, 0) ==
                        WINHTTP_INVALID_STATUS_CALLBACK) {
        return;
    }
    auto* share = new SharedCompletion(completion_);
    auto context = reinterpret_cast<DWORD_PTR>(share);
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
        delete share;
        return;
    }
    // From here WinHTTP owns `share` and deletes it, through the callback,
    // when the handle is torn down.
    request_ = std::move(request);
}

AsyncWinHttpRequest::~AsyncWinHttpRequest() = default;

AsyncStep AsyncWinHttpRequest::send() {
    const BOOL started = WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
    return await(started, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);
}

AsyncStep AsyncWinHttpRequest::receiveResponse() {
    return await(WinHttpReceiveResponse(request_.get(), nullptr),
                 WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE);
}

AsyncStep AsyncWinHttpRequest::queryDataAvailable(DWORD& availableBytes) {
    availableBytes = 0;
    const AsyncStep step = await(WinHttpQueryDataAvailable(request_.get(), nullptr),
                                 WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE);
    if (step == AsyncStep::Completed) {
        availableBytes = completion_->bytes;
    }
    return step;
}

AsyncStep AsyncWinHttpRequest::read(DWORD sizeBytes, const uint8_t*& data, DWORD& readBytes) {
    readBytes = 0;
    completion_->buffer.assign(sizeBytes, 0);
    data = completion_->buffer.data();
    const AsyncStep step =
        await(WinHttpReadData(request_.get(), completion_->buffer.data(), sizeBytes, nullptr),
              WINHTTP_CALLBACK_STATUS_READ_COMPLETE);
    if (step == AsyncStep::Completed) {
        readBytes = completion_->bytes;
    }
    return step;
}

AsyncStep AsyncWinHttpRequest::await(bool started, DWORD completionStatus) {
    if (!started) {
        return AsyncStep::Failed;
    }
    const HANDLE events[] = {cancelEvent_, completion_->completed};
    DWORD waitMs = INFINITE;
    if (deadlineTick_ != 0) {
        const ULONGLONG now = GetTickCount64();
        waitMs = now >= deadlineTick_ ? 0 : static_cast<DWORD>(deadlineTick_ - now);
    }
    // The cancel event comes first, so that it wins when both are set. Past
    // the deadline the operation is abandoned as a cancelled one is.
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, waitMs);
    if (woken == WAIT_OBJECT_0) {
        return AsyncStep::Cancelled;
    }
    if (woken != WAIT_OBJECT_0 + 1) {
        return AsyncStep::Failed;
    }
    return completion_->status == completionStatus ? AsyncStep::Completed : AsyncStep::Failed;
}

}  // namespace kestrelia

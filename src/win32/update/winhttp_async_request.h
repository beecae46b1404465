#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <memory>

#include "win32/update/winhttp_handle.h"
#include "win32/update/winhttp_url.h"

namespace kestrelia {

enum class AsyncStep : uint8_t { Completed, Failed, Cancelled };

struct AsyncCompletion;

// A GET on a session opened with WINHTTP_FLAG_ASYNC, driven one operation
// at a time by the thread that owns it, which waits for each to complete.
// Every wait also ends when the cancel event is set, at once, whatever the
// server does: the request is then abandoned, and WinHTTP finishes it and
// releases what it still uses on its own threads, which a synchronous
// request cannot do (Wine, for one, does not let a synchronous read be cut
// short by closing its handle).
class AsyncWinHttpRequest {
  public:
    // cancelEvent: a manual-reset event that outlives this object.
    // deadlineTick: a GetTickCount64() value after which every wait fails,
    // or 0 for none.
    AsyncWinHttpRequest(HINTERNET connection, const HttpUrlParts& parts, HANDLE cancelEvent,
                        ULONGLONG deadlineTick = 0);
    ~AsyncWinHttpRequest();
    AsyncWinHttpRequest(const AsyncWinHttpRequest&) = delete;
    AsyncWinHttpRequest& operator=(const AsyncWinHttpRequest&) = delete;

    // False when the request could not be created.
    bool opened() const { return request_ != nullptr; }
    // For the synchronous header queries once the response has arrived.
    HINTERNET handle() const { return request_.get(); }

    AsyncStep send();
    AsyncStep receiveResponse();
    // availableBytes 0: the body has ended.
    AsyncStep queryDataAvailable(DWORD& availableBytes);
    // data stays valid until the next operation.
    AsyncStep read(DWORD sizeBytes, const uint8_t*& data, DWORD& readBytes);

  private:
    AsyncStep await(bool started, DWORD completionStatus);

    HANDLE cancelEvent_;
    ULONGLONG deadlineTick_;
    // Shared with WinHTTP's callback, which releases its share when the
    // request handle is finally torn down.
    std::shared_ptr<AsyncCompletion> completion_;
    WinHttpHandle request_;
};

}  // namespace kestrelia

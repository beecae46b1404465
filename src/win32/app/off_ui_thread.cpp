#include "app/off_ui_thread.h"

#include <memory>
#include <system_error>
#include <thread>

namespace kestrelia {
namespace {

// The work and the event that says it ended; shared with the thread, which
// may outlive the call.
struct OffThreadWork {
    explicit OffThreadWork(std::function<void()> work)
        : work(std::move(work)), done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~OffThreadWork() {
        if (done != nullptr) {
            CloseHandle(done);
        }
    }
    OffThreadWork(const OffThreadWork&) = delete;
    OffThreadWork& operator=(const OffThreadWork&) = delete;

    std::function<void()> work;
    HANDLE done;
};

void PaintWhatIsDue() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
        if (message.message == WM_QUIT) {
            // Left for the thread's own loop to find.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchMessageW(&message);
    }
}

}  // namespace

bool RunOffUiThread(std::function<void()> work, DWORD timeoutMs) {
    auto shared = std::make_shared<OffThreadWork>(std::move(work));
    if (shared->done == nullptr) {
        return false;
    }
    std::thread thread;
    try {
        thread = std::thread([shared] {
            shared->work();
            SetEvent(shared->done);
        });
    } catch (const std::system_error&) {
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &shared->done, FALSE, left, QS_PAINT | QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0) {
            thread.join();
            return true;
        }
        if (woken != WAIT_OBJECT_0 + 1) {
            thread.detach();
            return false;
        }
        // Messages sent from other threads are answered inside the peek.
        PaintWhatIsDue();
    }
}

}  // namespace kestrelia

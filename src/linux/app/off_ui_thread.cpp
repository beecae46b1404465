#include "app/off_ui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace kestrelia {

CaptureError RunOffUiThread(const std::function<CaptureError()>& work,
                            const std::function<void()>& nudge, int nudgeMs) {
    QObject waker;  // lives on this thread; the worker posts to it to end the wait
    std::atomic<bool> done{false};
    CaptureError result = CaptureError::Ok;  // written by the worker before done
    std::thread worker([&] {
        result = work();
        done = true;
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    QTimer nudging;
    QObject::connect(&nudging, &QTimer::timeout, [&nudge] { nudge(); });
    nudging.start(nudgeMs);
    // Not an event loop of its own: one ends early when the application
    // quits, and the worker still has to be waited for then.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    return result;
}

}  // namespace kestrelia

#include "linux/app/off_ui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace kestrelia {

void WaitOffUiThread(const std::function<void()>& work, const std::function<void()>& nudge,
                     int nudgeMs) {
    QObject waker;  // lives on this thread; the worker posts to it to end the wait
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    QTimer nudging;
    if (nudge) {
        QObject::connect(&nudging, &QTimer::timeout, [&nudge] { nudge(); });
        nudging.start(nudgeMs);
    }
    // Not an event loop of its own: one ends early when the application
    // quits, and the worker still has to be waited for then.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    worker.join();
}

}  // namespace kestrelia

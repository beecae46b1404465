#include "linux/app/download_with_progress.h"

#include <QEventLoop>

#include <pthread.h>

#include <thread>

#include "linux/app/download_progress_window.h"

namespace kestrelia {

namespace {

// Carries progress from the worker to the window as queued calls; a call
// still queued when the window goes is dropped with it.
class ProgressRelay final : public DownloadListener {
  public:
    explicit ProgressRelay(DownloadProgressWindow& window) : window_(window) {}

    // Worker thread.
    void onProgress(uint64_t receivedBytes, uint64_t announcedBytes) override {
        QMetaObject::invokeMethod(
            &window_,
            [window = &window_, receivedBytes, announcedBytes] {
                window->showProgress(receivedBytes, announcedBytes);
            },
            Qt::QueuedConnection);
    }

  private:
    DownloadProgressWindow& window_;
};

}  // namespace

DownloadOutcome DownloadWithProgress(QWidget& owner, HttpClient& client, const std::u16string& url,
                                     const std::optional<Sha256Digest>& expectedDigest,
                                     DownloadSink& file) {
    // Declared before the window, so that they outlive every call queued to it.
    QEventLoop loop;
    bool workerEnded = false;  // user-interface thread
    CancelToken cancel;
    DownloadOutcome outcome;  // the worker's, read once it has been joined

    DownloadProgressWindow window(owner);
    ProgressRelay relay(window);
    QObject::connect(&window, &DownloadProgressWindow::cancelRequested, &loop, &QEventLoop::quit);
    std::jthread worker([&] {
        pthread_setname_np(pthread_self(), "update-download");
        outcome = RunDownload(client, url, expectedDigest, file, relay, cancel);
        QMetaObject::invokeMethod(
            &window,
            [&] {
                workerEnded = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    window.showCentred();
    // Also ends, or does not start, when the application quits: the quit
    // ends every loop of the thread.
    loop.exec();
    if (!workerEnded) {
        cancel.cancel();
    }
    worker.join();
    if (!workerEnded) {
        // Whatever the transfer made of its last moments, the user or the
        // program's end stopped it: nothing may be launched.
        return DownloadCancelled();
    }
    return outcome;
}

}  // namespace kestrelia

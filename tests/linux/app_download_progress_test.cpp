#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>

#include "app/download_progress_window.h"

namespace kestrelia {
namespace {

template <typename T>
T& Child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

TEST(DownloadProgressWindowTest, StartsConnectingAndIsModalToNothing) {
    QWidget owner;
    DownloadProgressWindow window(owner);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Downloading Update..."));
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.size(), QSize(400, 120));
    EXPECT_EQ(Child<QLabel>(window, "status").geometry(), QRect(16, 14, 368, 20));
    EXPECT_EQ(Child<QLabel>(window, "status").text(), QStringLiteral("Connecting..."));
    EXPECT_EQ(Child<QProgressBar>(window, "bar").geometry(), QRect(16, 44, 368, 20));
    EXPECT_EQ(Child<QPushButton>(window, "cancel").geometry(), QRect(156, 76, 88, 28));
    EXPECT_EQ(Child<QPushButton>(window, "cancel").text(), QStringLiteral("Cancel"));
}

TEST(DownloadProgressWindowTest, BarCountsAnnouncedBytesAndStaysAtItsStartWithoutASize) {
    constexpr uint64_t kMiB = 1024 * 1024;
    constexpr uint64_t kFiveGiB = 5 * 1024 * kMiB;
    const struct {
        uint64_t receivedBytes;
        uint64_t announcedBytes;
        const char* text;
        int maximum;
        int value;
    } cases[] = {
        {64 * 1024, kMiB, "Downloading... 64 / 1024 KB", 1024 * 1024, 64 * 1024},
        {kMiB, kMiB, "Downloading... 1024 / 1024 KB", 1024 * 1024, 1024 * 1024},
        {1500, 0, "Downloading... 1 KB", 100, 0},
        // Past what the bar holds in bytes, it counts KB.
        {kFiveGiB / 2, kFiveGiB, "Downloading... 2621440 / 5242880 KB", 5242880, 2621440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QWidget owner;
        DownloadProgressWindow window(owner);
        window.showProgress(c.receivedBytes, c.announcedBytes);
        EXPECT_EQ(Child<QLabel>(window, "status").text(), QString::fromLatin1(c.text));
        const auto& bar = Child<QProgressBar>(window, "bar");
        EXPECT_EQ(bar.minimum(), 0);
        EXPECT_EQ(bar.maximum(), c.maximum);
        EXPECT_EQ(bar.value(), c.value);
    }
}

TEST(DownloadProgressWindowTest, CancelAndTheCloseBoxBothAskToCancel) {
    QWidget owner;
    DownloadProgressWindow window(owner);
    int requests = 0;
    QObject::connect(&window, &DownloadProgressWindow::cancelRequested, [&] { ++requests; });
    window.showCentred();
    Child<QPushButton>(window, "cancel").click();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(window.isVisible());
    window.showCentred();
    window.close();
    EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace kestrelia

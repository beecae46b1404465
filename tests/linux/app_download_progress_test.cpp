/*
 * Checks the download progress window: its fixed layout, the status text and bar range it shows
 * for each byte count, where it appears next to its owner, and that the Cancel button and the
 * close box both emit cancelRequested. Every case builds a fresh owner and window, so no state
 * from one case carries into the next.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>

#include "linux/app/download_progress_window.h"

namespace kestrelia {
namespace {

// Finds a child by object name. When the child is absent, the failure message names it.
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
    // Margins of 16 on both sides: 16 + 368 + 16 = 400, the window width.
    EXPECT_EQ(Child<QLabel>(window, "status").geometry(), QRect(16, 14, 368, 20));
    EXPECT_EQ(Child<QLabel>(window, "status").text(), QStringLiteral("Connecting..."));
    EXPECT_EQ(Child<QProgressBar>(window, "bar").geometry(), QRect(16, 44, 368, 20));
    // The button is centred: 156 + 88 / 2 = 200, half of the 400 px width.
    EXPECT_EQ(Child<QPushButton>(window, "cancel").geometry(), QRect(156, 76, 88, 28));
    EXPECT_EQ(Child<QPushButton>(window, "cancel").text(), QStringLiteral("Cancel"));
}

TEST(DownloadProgressWindowTest, BarCountsAnnouncedBytesAndStaysAtItsStartWithoutASize) {
    constexpr uint64_t kMiB = 1024 * 1024;
    constexpr uint64_t kFiveGiB = 5 * 1024 * kMiB;
    // With a size announced and the total within int range, the bar counts bytes. With no size,
    // the text shows whole kilobytes rounded down (1500 / 1024 = 1), and the bar sits at 0 of 100.
    // Five GiB is 5368709120 bytes, more than an int holds, so the bar counts KB instead: 5242880
    // in all and 2621440 received.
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

// The window's frame, not its inside, is centred on the owner's frame; an
// owner partly beyond the screen's bottom-right corner would push it past
// both edges, and it moves back just that far. (Qt's offscreen platform
// gives windows a frame of 2 px.)
TEST(DownloadProgressWindowTest, FrameIsCentredOnTheOwnerInsideTheWorkArea) {
    // In the corner case, the 200 px wide owner starts 99 px left of the work area's right edge
    // and so runs 101 px past it. A 400 px window centred on it would spill past the right and
    // bottom edges.
    for (const bool nearTheCorner : {false, true}) {
        SCOPED_TRACE(nearTheCorner ? "near the corner" : "in the middle");
        QWidget owner;
        const QRect work = owner.screen()->availableGeometry();
        owner.setGeometry(nearTheCorner ? QRect(work.right() - 99, work.bottom() - 49, 200, 100)
                                        : QRect(100, 120, 521, 311));
        owner.show();
        DownloadProgressWindow window(owner);
        window.showCentred();
        // The window may become visible only after later events, so the test waits for it for up
        // to 30 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30'000));
        const QRect frame = window.frameGeometry();
        const QRect ownerFrame = owner.frameGeometry();
        EXPECT_EQ(window.size(), QSize(400, 120));
        if (nearTheCorner) {
            EXPECT_EQ(frame.right(), work.right());
            EXPECT_EQ(frame.bottom(), work.bottom());
        } else {
            // Centring uses integer division of the spare width and height, frame against frame.
            EXPECT_EQ(frame.left(), ownerFrame.left() + (ownerFrame.width() - frame.width()) / 2);
            EXPECT_EQ(frame.top(), ownerFrame.top() + (ownerFrame.height() - frame.height()) / 2);
        }
        window.close();
    }
}

TEST(DownloadProgressWindowTest, CancelAndTheCloseBoxBothAskToCancel) {
    QWidget owner;
    DownloadProgressWindow window(owner);
    int requests = 0;
    QObject::connect(&window, &DownloadProgressWindow::cancelRequested, [&] { ++requests; });
    window.showCentred();
    // A click both requests cancelling once and hides the window.
    Child<QPushButton>(window, "cancel").click();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(window.isVisible());
    // Shown again so that the close box alone produces the second request.
    window.showCentred();
    window.close();
    EXPECT_EQ(requests, 2);
}

}  // namespace
}  // namespace kestrelia

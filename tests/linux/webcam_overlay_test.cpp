#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/dpi_scale.h"
#include "core/webcam/webcam_placement.h"
#include "linux/webcam/camera_source.h"
#include "linux/webcam/frame_mailbox.h"
#include "linux/webcam/gst_webcam_overlay.h"
#include "linux/webcam/webcam_overlay_window.h"
#include "qt_on_xvfb.h"
#include "x11_window_probe.h"

namespace kestrelia {
namespace {

using test_support::X11WindowFacts;
using namespace std::chrono_literals;

// How long to wait for a window, a picture or a report; a loaded machine
// may take long, and the waits end as soon as the condition holds.
constexpr int kWaitMs = 30'000;
constexpr char kRedCamera[] = "videotestsrc is-live=true pattern=red";
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kFrame = 0xFF000000 | kWebcamFrameRgb;

bool WaitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

bool Near(QRgb seen, QRgb wanted) {
    const int tolerance = 12;
    return std::abs(qRed(seen) - qRed(wanted)) <= tolerance &&
           std::abs(qGreen(seen) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(seen) - qBlue(wanted)) <= tolerance;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

QRect ToQRect(const CaptureRegion& region) {
    return {region.left, region.top, region.width, region.height};
}

// The overlay on a private 1600x900 screen; each test names its source
// through the variable, as a user would.
class WebcamOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv(kWebcamSourceVariable); }
    void TearDown() override { unsetenv(kWebcamSourceVariable); }

    static void useSource(const char* description) {
        setenv(kWebcamSourceVariable, description, 1);
    }

    static std::vector<WebcamOverlayWindow*> overlayWindows() {
        std::vector<WebcamOverlayWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<WebcamOverlayWindow*>(widget)) {
                found.push_back(window);
            }
        }
        return found;
    }

    // Starts the overlay and waits for the outcome: Running once it shows,
    // CameraUnavailable once the start is reported lost.
    static WebcamStart startAndWait(GstWebcamOverlay& overlay, int32_t position) {
        QSignalSpy started(&overlay, &GstWebcamOverlay::started);
        QSignalSpy lost(&overlay, &GstWebcamOverlay::lost);
        const WebcamStart outcome = overlay.start(position);
        if (outcome != WebcamStart::Starting) {
            return outcome;
        }
        WaitUntil([&] { return started.count() > 0 || lost.count() > 0; });
        if (started.count() > 0) {
            return WebcamStart::Running;
        }
        return lost.count() > 0 ? WebcamStart::CameraUnavailable : WebcamStart::Starting;
    }

    // The one overlay window, once it is shown.
    static WebcamOverlayWindow* shownOverlay() {
        const std::vector<WebcamOverlayWindow*> windows = overlayWindows();
        return windows.size() == 1 && windows[0]->isVisible() ? windows[0] : nullptr;
    }

    // What the X server knows of window once done accepts it, or at the
    // deadline.
    X11WindowFacts waitForX(const QWidget& window,
                            const std::function<bool(const X11WindowFacts&)>& done) {
        X11WindowFacts facts;
        WaitUntil([&] {
            facts = probe.facts(window.winId());
            return done(facts);
        });
        return facts;
    }

    X11WindowFacts waitUntilShownAt(const QWidget& window, const QRect& geometry) {
        return waitForX(window, [&geometry](const X11WindowFacts& facts) {
            return facts.viewable && facts.geometry == geometry;
        });
    }

    // The window as painted, once the camera's first picture is in it.
    static QImage paintedWithPicture(QWidget& window) {
        QImage painted;
        WaitUntil([&] {
            painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            return !Near(painted.pixel(window.width() / 2, window.height() / 2), kBlack);
        });
        return painted;
    }

    test_support::X11WindowProbe probe{test_support::QtXvfbDisplay()};
};

TEST(FrameMailbox, KeepsTheNewestPictureAndAsksForOneWakeUpUntilTaken) {
    FrameMailbox mailbox;
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage green(2, 2, QImage::Format_RGB32);
    green.fill(Qt::green);
    EXPECT_TRUE(mailbox.put(red));
    EXPECT_FALSE(mailbox.put(green)) << "a wake-up is on its way already";
    EXPECT_EQ(mailbox.take().pixel(0, 0), QColor(Qt::green).rgb());
    EXPECT_TRUE(mailbox.take().isNull());
    EXPECT_TRUE(mailbox.put(red)) << "everything was taken: the reader sleeps";
}

TEST_F(WebcamOverlayTest, EachPositionIsPlacedByTheCoresTableOnThisScreen) {
    ASSERT_TRUE(probe.connected());
    useSource(kRedCamera);
    GstWebcamOverlay overlay;
    // The four corners, and a stored value out of range, placed bottom-right.
    for (const int32_t position : {0, 1, 2, 3, 7, -1}) {
        ASSERT_EQ(startAndWait(overlay, position), WebcamStart::Running) << position;
        WebcamOverlayWindow* window = shownOverlay();
        ASSERT_NE(window, nullptr) << position;
        const QRect placed = ToQRect(WebcamOverlayAt(position, test_support::kXvfbScreenWidth,
                                                     test_support::kXvfbScreenHeight, kBaseDpi)
                                         .window);
        EXPECT_EQ(waitUntilShownAt(*window, placed).geometry, placed) << position;
        overlay.stop();
        EXPECT_FALSE(overlay.isRunning());
        EXPECT_TRUE(overlayWindows().empty()) << position;
    }

    // Started again while it runs: only moved, the same window kept.
    ASSERT_EQ(startAndWait(overlay, 0), WebcamStart::Running);
    WebcamOverlayWindow* first = shownOverlay();
    ASSERT_EQ(startAndWait(overlay, 3), WebcamStart::Running);
    EXPECT_EQ(shownOverlay(), first);
    const QRect bottomRight = ToQRect(WebcamOverlayAt(3, test_support::kXvfbScreenWidth,
                                                      test_support::kXvfbScreenHeight, kBaseDpi)
                                          .window);
    EXPECT_EQ(waitUntilShownAt(*first, bottomRight).geometry, bottomRight);
}

TEST_F(WebcamOverlayTest, DraggedOverlayGoesBackToItsCornerWhenPlaced) {
    useSource(kRedCamera);
    GstWebcamOverlay overlay;
    ASSERT_EQ(startAndWait(overlay, 0), WebcamStart::Running);
    WebcamOverlayWindow* window = shownOverlay();
    ASSERT_NE(window, nullptr);
    const QRect corner(20, 20, 208, 158);
    ASSERT_EQ(waitUntilShownAt(*window, corner).geometry, corner);

    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(window, QPoint(150, 130));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(150, 130));
    const QRect dragged = corner.translated(100, 80);
    EXPECT_EQ(waitUntilShownAt(*window, dragged).geometry, dragged);

    overlay.place(0);
    EXPECT_EQ(waitUntilShownAt(*window, corner).geometry, corner);
}

// Window managers keep it above the others, leave it out of task bars and
// pagers, and never give it the focus.
TEST_F(WebcamOverlayTest, WindowManagersSeeAToolWindowAboveTheRestThatTakesNoFocus) {
    useSource(kRedCamera);
    GstWebcamOverlay overlay;
    ASSERT_EQ(startAndWait(overlay, 1), WebcamStart::Running);
    WebcamOverlayWindow* window = shownOverlay();
    ASSERT_NE(window, nullptr);
    const X11WindowFacts facts =
        waitForX(*window, [](const X11WindowFacts& seen) { return seen.viewable; });
    ASSERT_TRUE(facts.viewable);
    EXPECT_FALSE(facts.acceptsFocus);
    for (const char* state :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_TRUE(Has(facts.states, state)) << state;
    }
    ASSERT_FALSE(facts.types.empty());
    EXPECT_EQ(facts.types.front(), "_NET_WM_WINDOW_TYPE_UTILITY");
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

// The picture fills the preview as far as its aspect ratio allows, with
// black bars on the other sides, inside the dark frame.
TEST_F(WebcamOverlayTest, PictureKeepsItsAspectInsideTheDarkFrame) {
    struct Shape {
        const char* source;
        QRect picture;  // inside the 200x150 preview
    };
    const Shape shapes[] = {
        {"videotestsrc is-live=true pattern=red", {0, 0, 200, 150}},  // 4:3 like the preview
        {"videotestsrc is-live=true pattern=red ! video/x-raw,width=400,height=100",
         {0, 50, 200, 50}},
        {"videotestsrc is-live=true pattern=red ! video/x-raw,width=100,height=300",
         {75, 0, 50, 150}},
    };
    for (const Shape& shape : shapes) {
        useSource(shape.source);
        GstWebcamOverlay overlay;
        ASSERT_EQ(startAndWait(overlay, 0), WebcamStart::Running) << shape.source;
        WebcamOverlayWindow* window = shownOverlay();
        ASSERT_NE(window, nullptr);
        const QImage painted = paintedWithPicture(*window);
        ASSERT_EQ(painted.size(), QSize(208, 158));
        for (const QPoint frame : {QPoint(0, 0), QPoint(3, 3), QPoint(207, 157), QPoint(204, 154),
                                   QPoint(104, 1), QPoint(1, 79)}) {
            EXPECT_EQ(painted.pixel(frame), kFrame)
                << shape.source << " frame at " << frame.x() << "," << frame.y();
        }
        // Away from the edges, where scaling blends neighbours.
        const QRect picture = shape.picture.translated(4, 4);
        const QRect inner = picture.adjusted(3, 3, -3, -3);
        for (const QPoint point : {inner.topLeft(), inner.bottomRight(), inner.center()}) {
            EXPECT_TRUE(Near(painted.pixel(point), kRed))
                << shape.source << " picture at " << point.x() << "," << point.y();
        }
        const QRect preview(4, 4, 200, 150);
        for (const QPoint bar : {QPoint(preview.left() + 2, preview.top() + 2),
                                 QPoint(preview.right() - 2, preview.bottom() - 2)}) {
            if (!picture.adjusted(-3, -3, 3, 3).contains(bar)) {
                EXPECT_TRUE(Near(painted.pixel(bar), kBlack))
                    << shape.source << " bar at " << bar.x() << "," << bar.y();
            }
        }
    }
}

// No camera, or one that cannot be opened: nothing is left, not even a
// report arriving later, and the next start tries afresh.
TEST_F(WebcamOverlayTest, StartsThatFailLeaveNothingBehind) {
    struct Failure {
        const char* what;
        const char* source;  // null: no camera at all
    };
    const Failure failures[] = {
        {"no camera", nullptr},
        {"an unknown element", "nosuchelement"},
        {"a description with no output", "fakesink"},
        {"a source that fails to start", "filesrc location=/nonexistent/kestrelia"},
        {"a source that never plays", "appsrc"},
        {"a source of sound", "audiotestsrc"},
        {"a live source of sound", "audiotestsrc is-live=true"},
    };
    bool noCamera = false;
    GstWebcamOverlay overlay(
        [&noCamera] { return noCamera ? GstElementPtr() : MakeCameraSource(); }, 2s);
    QSignalSpy lost(&overlay, &GstWebcamOverlay::lost);
    for (const Failure& failure : failures) {
        noCamera = failure.source == nullptr;
        if (failure.source != nullptr) {
            useSource(failure.source);
        }
        EXPECT_EQ(startAndWait(overlay, 0), WebcamStart::CameraUnavailable) << failure.what;
        EXPECT_FALSE(overlay.isRunning()) << failure.what;
        EXPECT_TRUE(overlayWindows().empty()) << failure.what;
    }
    noCamera = false;
    useSource(kRedCamera);
    EXPECT_EQ(startAndWait(overlay, 0), WebcamStart::Running);
    EXPECT_NE(shownOverlay(), nullptr);
    // Each failure was told once, however many reports its start made.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(lost.count(), static_cast<int>(std::size(failures)));
}

// Holds a camera source back until the test lets it go, as a camera that
// takes seconds to start does; a source never let go is no camera at all.
// Tells when the source it made is gone, that is when the pipeline that
// played it has been torn down.
struct SlowCamera {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;        // guarded by mutex
    bool onUiThread = false;  // guarded by mutex: where the source was asked for
    bool made = false;        // guarded by mutex
    bool gone = false;        // guarded by mutex

    static GstWebcamOverlay::SourceMaker Maker(const std::shared_ptr<SlowCamera>& camera) {
        return [camera] {
            std::unique_lock lock(camera->mutex);
            camera->onUiThread = QThread::currentThread() == qApp->thread();
            camera->changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                     [&] { return camera->open; });
            GstElementPtr source = camera->open ? MakeCameraSource() : GstElementPtr();
            if (source) {
                camera->made = true;
                g_object_weak_ref(G_OBJECT(source.get()), &SlowCamera::OnSourceGone, camera.get());
            }
            return source;
        };
    }
    void release() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Once made, waits until its source is gone; false at the deadline.
    bool waitUntilGone() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                [&] { return made && gone; });
    }

  private:
    static void OnSourceGone(gpointer self, GObject*) {
        auto* camera = static_cast<SlowCamera*>(self);
        const std::lock_guard lock(camera->mutex);
        camera->gone = true;
        camera->changed.notify_all();
    }
};

// The camera starts on a thread of its own: start returns at once, and the
// overlay shows once the camera plays, at the corner asked for last.
TEST_F(WebcamOverlayTest, StartReturnsAtOnceAndTheOverlayShowsOnceTheCameraPlays) {
    useSource(kRedCamera);
    const auto camera = std::make_shared<SlowCamera>();
    GstWebcamOverlay overlay(SlowCamera::Maker(camera));
    QSignalSpy lost(&overlay, &GstWebcamOverlay::lost);
    ASSERT_EQ(overlay.start(0), WebcamStart::Starting);
    EXPECT_TRUE(overlay.isRunning());
    EXPECT_FALSE(overlay.isShown());
    EXPECT_EQ(shownOverlay(), nullptr);
    overlay.place(3);
    EXPECT_EQ(overlay.start(3), WebcamStart::Starting) << "only one start at a time";

    camera->release();
    ASSERT_TRUE(WaitUntil([&] { return overlay.isShown(); }));
    {
        const std::lock_guard lock(camera->mutex);
        EXPECT_FALSE(camera->onUiThread);
    }
    WebcamOverlayWindow* window = shownOverlay();
    ASSERT_NE(window, nullptr);
    const QRect bottomRight = ToQRect(WebcamOverlayAt(3, test_support::kXvfbScreenWidth,
                                                      test_support::kXvfbScreenHeight, kBaseDpi)
                                          .window);
    EXPECT_EQ(waitUntilShownAt(*window, bottomRight).geometry, bottomRight);
    paintedWithPicture(*window);
    EXPECT_EQ(lost.count(), 0);
    overlay.stop();
    EXPECT_TRUE(camera->waitUntilGone()) << "the stopped preview keeps its pipeline";
}

// Pressed again while the camera starts, or the program left meanwhile: the
// start is given up at once, and the camera that plays later is let go
// without a window or a report.
TEST_F(WebcamOverlayTest, AStartGivenUpLeavesNothingWhenTheCameraPlaysLater) {
    useSource(kRedCamera);
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "overlay destroyed" : "stopped");
        const auto camera = std::make_shared<SlowCamera>();
        auto overlay = std::make_unique<GstWebcamOverlay>(SlowCamera::Maker(camera));
        QSignalSpy lost(overlay.get(), &GstWebcamOverlay::lost);
        ASSERT_EQ(overlay->start(0), WebcamStart::Starting);
        if (destroyed) {
            overlay.reset();
        } else {
            overlay->stop();
            EXPECT_FALSE(overlay->isRunning());
        }
        EXPECT_TRUE(overlayWindows().empty());
        camera->release();
        // The camera played, and was let go off this thread.
        ASSERT_TRUE(camera->waitUntilGone());
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(overlayWindows().empty());

        // A start afterwards is a fresh one, and the only one that shows.
        GstWebcamOverlay next;
        GstWebcamOverlay& used = destroyed ? next : *overlay;
        ASSERT_EQ(startAndWait(used, 1), WebcamStart::Running);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(overlayWindows().size(), 1u);
        if (!destroyed) {
            EXPECT_EQ(lost.count(), 0);
        }
        used.stop();
    }
}

// A camera that fails or stops while shown (unplugged, say): the overlay
// stops and says so on the user-interface thread, and starts again later.
TEST_F(WebcamOverlayTest, StreamThatFailsOrEndsWhileShownIsReportedOnTheUiThread) {
    for (const char* source : {"videotestsrc is-live=true ! identity error-after=30",
                               "videotestsrc is-live=true num-buffers=30"}) {
        useSource(source);
        GstWebcamOverlay overlay;
        struct Seen {
            bool onUiThread;
            bool running;
            size_t windows;
        };
        std::optional<Seen> seen;
        QObject::connect(&overlay, &GstWebcamOverlay::lost, [&] {
            seen = Seen{QThread::currentThread() == QCoreApplication::instance()->thread(),
                        overlay.isRunning(), overlayWindows().size()};
        });
        ASSERT_EQ(startAndWait(overlay, 2), WebcamStart::Running) << source;
        EXPECT_NE(shownOverlay(), nullptr) << source;
        ASSERT_TRUE(WaitUntil([&seen] { return seen.has_value(); })) << source;
        EXPECT_TRUE(seen->onUiThread) << source;
        EXPECT_FALSE(seen->running) << source;
        EXPECT_EQ(seen->windows, 0u) << source;
        overlay.stop();  // as the control window does once told

        useSource(kRedCamera);
        EXPECT_EQ(startAndWait(overlay, 2), WebcamStart::Running) << source;
        EXPECT_NE(shownOverlay(), nullptr) << source;
    }
}

// Stopping while pictures pour in, as fast as the machine makes them:
// never hangs, and nothing of the stopped preview arrives later.
TEST_F(WebcamOverlayTest, StoppingWhilePicturesPourInIsCleanEachTime) {
    useSource("videotestsrc pattern=smpte");  // not live: no pause between pictures
    GstWebcamOverlay overlay;
    QSignalSpy lost(&overlay, &GstWebcamOverlay::lost);
    for (int32_t round = 0; round < 5; ++round) {
        ASSERT_EQ(startAndWait(overlay, round % 4), WebcamStart::Running) << round;
        WebcamOverlayWindow* window = shownOverlay();
        ASSERT_NE(window, nullptr);
        paintedWithPicture(*window);
        overlay.stop();
        EXPECT_TRUE(overlayWindows().empty()) << round;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(lost.count(), 0);
}

}  // namespace
}  // namespace kestrelia

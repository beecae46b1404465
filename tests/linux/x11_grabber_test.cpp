/*
 * Tests X11Grabber against Xvfb servers. The fixture paints a fixed scene of coloured rectangles
 * on the root window and blanks the cursor. Each test opens a grabber on a region and compares
 * every grabbed frame pixel by pixel with an ExpectedFrame built from the same scene, which is
 * black wherever the region leaves the screen. The parameterised suite repeats this on 24- and
 * 16-bit screens, with and without the shared-memory path, and on a server without MIT-SHM, where
 * the grabber must still grab but report no shared memory. Separate tests cover an unreachable
 * display, the DISPLAY variable, System V segment cleanup read from /proc, and a RandR resize in
 * the middle of a recording.
 */
#include "linux/x11/x11_grabber.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "x11_test_screen.h"
#include "xvfb_server.h"

namespace kestrelia {
namespace {

using test_support::ColourRect;
using test_support::ExpectedFrame;
using test_support::FrameEquals;
using test_support::SharedXvfb;
using test_support::TestScreen;
using test_support::XvfbServer;

// These must match the 320x240 in every server's screen string, because ExpectedFrame uses them to
// decide which region pixels fall off the screen.
constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 240;

// Quadrants tell up from down and left from right; the corner marks show
// the screen's edges in regions that reach past them.
const std::vector<ColourRect> kScene = {
    {0, 0, kScreenWidth, kScreenHeight, test_support::kMagenta},
    {0, 0, 10, 10, test_support::kYellow},
    {kScreenWidth - 10, kScreenHeight - 10, 10, 10, test_support::kCyan},
    {100, 80, 40, 30, test_support::kRed},
    {140, 80, 40, 30, test_support::kGreen},
    {100, 110, 40, 30, test_support::kBlue},
    {140, 110, 40, 30, test_support::kWhite},
};

// The defaults describe the full-size screen; the resize test passes the shrunken size so that
// pixels past it are expected black.
ExpectedFrame SceneIn(const CaptureRegion& region, int32_t screenWidth = kScreenWidth,
                      int32_t screenHeight = kScreenHeight) {
    return ExpectedFrame(kScene, screenWidth, screenHeight, region);
}

// One server configuration: useSharedMemory is the option handed to the grabber, and
// expectSharedMemory is what usesSharedMemory() must report after open, which is false where the
// server runs without MIT-SHM.
struct ServerSetup {
    const char* name;
    const char* screen;
    std::vector<std::string> serverArguments;
    bool useSharedMemory;
    bool expectSharedMemory;
};

// Lets gtest name a failing parameter by its name field instead of dumping the struct's bytes.
void PrintTo(const ServerSetup& setup, std::ostream* out) {
    *out << setup.name;
}

class X11GrabberOnScreen : public ::testing::TestWithParam<ServerSetup> {
  protected:
    // The cursor is blanked so that the scene alone decides every expected pixel and the pointer's
    // position cannot matter.
    void SetUp() override {
        server_ = SharedXvfb(GetParam().screen, GetParam().serverArguments);
        ASSERT_NE(server_, nullptr) << "Xvfb did not start";
        screen_ = std::make_unique<TestScreen>(server_->displayName());
        ASSERT_TRUE(screen_->connected());
        screen_->paint(kScene);
        screen_->showBlankCursor();
    }

    // Returns a grabber that is not yet open; each test opens it on its own regions.
    X11Grabber makeGrabber() const {
        return X11Grabber(server_->displayName(), {GetParam().useSharedMemory});
    }

    const XvfbServer* server_ = nullptr;
    std::unique_ptr<TestScreen> screen_;
};

TEST_P(X11GrabberOnScreen, ShowsTheRegionTopDownWithBlackWhereItLeavesTheScreen) {
    // The regions cover each way a region can meet the screen's edges; in the last one the first
    // pixel is screen 320,240, already outside, so every expected pixel is black.
    const CaptureRegion regions[] = {
        {96, 76, 96, 72},                                   // inside: the quadrants
        {0, 0, kScreenWidth, kScreenHeight},                // the whole screen
        {-20, -10, 64, 48},                                 // off the left and top
        {290, 220, 64, 48},                                 // off the right and bottom
        {-16, -16, kScreenWidth + 32, kScreenHeight + 32},  // past every edge
        {-100, 0, 64, 48},                                  // wholly left of the screen
        {kScreenWidth, kScreenHeight, 32, 32},              // wholly past the corner
    };
    X11Grabber grabber = makeGrabber();
    for (const CaptureRegion& region : regions) {
        SCOPED_TRACE(::testing::Message() << region.left << "," << region.top << " " << region.width
                                          << "x" << region.height);
        ASSERT_EQ(grabber.open(region), CaptureError::Ok);
        // Checked after each open, because the value reads false once the grabber is closed.
        EXPECT_EQ(grabber.usesSharedMemory(), GetParam().expectSharedMemory);
        // The second frame shows that the first left nothing behind.
        for (int frame = 0; frame < 2; ++frame) {
            FrameView view;
            ASSERT_EQ(grabber.grab(view), CaptureError::Ok);
            EXPECT_TRUE(FrameEquals(view, SceneIn(region)));
        }
        grabber.close();
    }
}

// The window is mapped only after a first frame has been grabbed, so the second grab must pick up
// a change made while the grabber was open.
TEST_P(X11GrabberOnScreen, NextFrameShowsAWindowThatAppeared) {
    const CaptureRegion region{96, 76, 96, 72};
    X11Grabber grabber = makeGrabber();
    ASSERT_EQ(grabber.open(region), CaptureError::Ok);
    FrameView view;
    ASSERT_EQ(grabber.grab(view), CaptureError::Ok);
    ASSERT_TRUE(FrameEquals(view, SceneIn(region)));

    const std::vector<ColourRect> changed = {{100, 80, 80, 60, test_support::kYellow}};
    screen_->showWindow(changed[0]);
    ASSERT_EQ(grabber.grab(view), CaptureError::Ok);
    std::vector<ColourRect> scene = kScene;
    // ExpectedFrame lets a later rectangle overwrite an earlier one, so appending the window puts
    // it on top of the quadrants it covers.
    scene.insert(scene.end(), changed.begin(), changed.end());
    EXPECT_TRUE(FrameEquals(view, ExpectedFrame(scene, kScreenWidth, kScreenHeight, region)));
}

// Opening an already open grabber must replace its region, closing twice must be harmless, and a
// closed grabber must refuse to grab; three cycles show that it stays usable after all this.
TEST_P(X11GrabberOnScreen, OpensAgainAfterCloseAndWithoutIt) {
    X11Grabber grabber = makeGrabber();
    const CaptureRegion regions[] = {{96, 76, 96, 72}, {-20, -10, 64, 48}, {0, 0, 16, 16}};
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (const CaptureRegion& region : regions) {
            ASSERT_EQ(grabber.open(region), CaptureError::Ok);  // closes the last one
            FrameView view;
            ASSERT_EQ(grabber.grab(view), CaptureError::Ok);
            EXPECT_TRUE(FrameEquals(view, SceneIn(region)));
        }
        grabber.close();
        grabber.close();
        FrameView view;
        EXPECT_EQ(grabber.grab(view), CaptureError::GrabFailed);
        EXPECT_FALSE(grabber.usesSharedMemory());
    }
}

// The last entry starts Xvfb with MIT-SHM disabled, so asking for shared memory must fall back;
// gtest uses each name field as the instance name.
INSTANTIATE_TEST_SUITE_P(
    Servers, X11GrabberOnScreen,
    ::testing::Values(
        ServerSetup{"SharedMemory24", "320x240x24", {}, true, true},
        ServerSetup{"GetImage24", "320x240x24", {}, false, false},
        ServerSetup{"SharedMemory16", "320x240x16", {}, true, true},
        ServerSetup{"GetImage16", "320x240x16", {}, false, false},
        ServerSetup{"ServerWithoutShm", "320x240x24", {"-extension", "MIT-SHM"}, true, false}),
    [](const ::testing::TestParamInfo<ServerSetup>& info) { return info.param.name; });

TEST(X11Grabber, UnreachableDisplayIsReportedAndNothingIsGrabbed) {
    struct stat socketInfo;
    // Xlib reaches local display :N through the socket /tmp/.X11-unix/XN, so the test first makes
    // sure that nothing listens for :65534.
    ASSERT_NE(stat("/tmp/.X11-unix/X65534", &socketInfo), 0);
    X11Grabber grabber(":65534");
    EXPECT_EQ(grabber.open({0, 0, 64, 48}), CaptureError::DisplayUnavailable);
    FrameView view;
    // A grab after a failed open must fail rather than return a frame, and close must still be
    // harmless.
    EXPECT_EQ(grabber.grab(view), CaptureError::GrabFailed);
    grabber.close();
}

TEST(X11Grabber, EmptyDisplayNameMeansTheDisplayVariable) {
    const XvfbServer* server = SharedXvfb("320x240x24");
    ASSERT_NE(server, nullptr);
    // The grabber is built before DISPLAY is set, so the name has to be resolved at open; once
    // DISPLAY is removed, the same open fails.
    X11Grabber grabber("");
    ASSERT_EQ(setenv("DISPLAY", server->displayName().c_str(), 1), 0);
    EXPECT_EQ(grabber.open({0, 0, 64, 48}), CaptureError::Ok);
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    EXPECT_EQ(grabber.open({0, 0, 64, 48}), CaptureError::DisplayUnavailable);
}

// Counts for the segments created by this process; markedForRemoval is at most count.
struct SharedMemorySegments {
    int count = 0;
    int markedForRemoval = 0;
};

// The System V segments that this process created, from the kernel's list.
SharedMemorySegments SegmentsOfThisProcess() {
    // Each line after the header lists key, id, octal permissions, size and the creator's pid,
    // followed by further columns that are not read.
    std::ifstream list("/proc/sysvipc/shm");
    std::string line;
    std::getline(list, line);  // column names
    SharedMemorySegments segments;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        long key = 0;
        long id = 0;
        std::string permissions;
        unsigned long long size = 0;
        pid_t creator = 0;
        fields >> key >> id >> permissions >> size >> creator;
        // Only segments created by this process are counted, so those of the Xvfb server or of
        // other programs do not disturb the counts.
        if (creator == getpid()) {
            ++segments.count;
            // SHM_DEST: removed as soon as nobody has it attached.
            if (std::stoul(permissions, nullptr, 8) & 01000) {
                ++segments.markedForRemoval;
            }
        }
    }
    return segments;
}

// A recorder that crashes must not leave its frame buffer behind in the
// system's shared memory.
TEST(X11Grabber, SharedMemoryIsMarkedForRemovalWhileOpenAndGoneAfterClose) {
    const XvfbServer* server = SharedXvfb("320x240x24");
    ASSERT_NE(server, nullptr);
    // Starting from zero makes any segment counted later belong to this grabber.
    ASSERT_EQ(SegmentsOfThisProcess().count, 0);
    X11Grabber grabber(server->displayName());
    ASSERT_EQ(grabber.open({0, 0, 64, 48}), CaptureError::Ok);
    // Without shared memory no segment would exist, and the counts below would prove nothing.
    ASSERT_TRUE(grabber.usesSharedMemory());
    const SharedMemorySegments whileOpen = SegmentsOfThisProcess();
    EXPECT_EQ(whileOpen.count, 1);
    EXPECT_EQ(whileOpen.markedForRemoval, whileOpen.count);
    grabber.close();
    EXPECT_EQ(SegmentsOfThisProcess().count, 0);
}

// RandR may shrink the screen in the middle of a recording; requests for
// the lost part then fail on the server, which must not end the program.
TEST(X11Grabber, ScreenShrinkingUnderTheGrabberBlacksOutTheLostPart) {
    // A private server rather than the shared one, because this test changes the screen size,
    // which the other tests would not expect.
    const auto server = XvfbServer::Start("320x240x24");
    ASSERT_NE(server, nullptr);
    TestScreen screen(server->displayName());
    ASSERT_TRUE(screen.connected());
    screen.paint(kScene);
    screen.showBlankCursor();
    // RandR refuses to make the screen smaller than its monitor.
    ASSERT_TRUE(screen.makePrimaryMonitor({0, 0, 160, 120}));
    // The region spans screen columns 150 to 213 and rows 100 to 147; after the shrink to 200x150,
    // the 14 columns from 200 on are lost, while every row still fits.
    const CaptureRegion region{150, 100, 64, 48};
    for (const bool sharedMemory : {true, false}) {
        SCOPED_TRACE(sharedMemory ? "shared memory" : "GetImage");
        X11Grabber grabber(server->displayName(), {sharedMemory});
        ASSERT_EQ(grabber.open(region), CaptureError::Ok);
        FrameView view;
        ASSERT_EQ(grabber.grab(view), CaptureError::Ok);

        // A resized root window is cleared; paint it again.
        screen.resizeScreen(200, 150);
        screen.paint(kScene);
        int failures = 0;
        // A grab may fail once while the size change reaches the grabber; the loop allows up to
        // three attempts, but more than one failure fails the test.
        while (grabber.grab(view) != CaptureError::Ok && failures < 3) {
            ++failures;
        }
        EXPECT_LE(failures, 1);
        EXPECT_TRUE(FrameEquals(view, SceneIn(region, 200, 150)));

        screen.resizeScreen(kScreenWidth, kScreenHeight);
        screen.paint(kScene);
        failures = 0;
        while (grabber.grab(view) != CaptureError::Ok && failures < 3) {
            ++failures;
        }
        EXPECT_LE(failures, 1);
        // The grown screen shows again from the next frame on.
        ASSERT_EQ(grabber.grab(view), CaptureError::Ok);
        EXPECT_TRUE(FrameEquals(view, SceneIn(region)));
    }
}

}  // namespace
}  // namespace kestrelia

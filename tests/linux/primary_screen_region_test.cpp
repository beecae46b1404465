/*
 * Checks PrimaryScreenRegion against Xvfb servers. Without a primary output, or with RandR turned
 * off, it gives the whole root window; with a primary monitor set it gives that monitor's
 * rectangle. An unreachable display gives DisplayUnavailable and leaves the region as it was.
 */
#include "linux/x11/primary_screen_region.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "x11_test_screen.h"
#include "xvfb_server.h"

namespace kestrelia {
namespace {

using test_support::SharedXvfb;
using test_support::TestScreen;
using test_support::XvfbServer;

TEST(X11PrimaryScreenRegion, WholeRootWithoutPrimaryOutputOrRandR) {
    for (const auto& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-extension", "RANDR"}}) {
        SCOPED_TRACE(arguments.empty() ? "no primary output" : "no RandR");
        const XvfbServer* server = SharedXvfb("320x240x24", arguments);
        ASSERT_NE(server, nullptr);
        // Seeded with values that the call must replace.
        CaptureRegion region{1, 2, 3, 4};
        ASSERT_EQ(PrimaryScreenRegion(server->displayName(), region), CaptureError::Ok);
        EXPECT_EQ(region, (CaptureRegion{0, 0, 320, 240}));
    }
}

TEST(X11PrimaryScreenRegion, PrimaryOutputGivesItsMonitor) {
    const auto server = XvfbServer::Start("320x240x24");
    ASSERT_NE(server, nullptr);
    const CaptureRegion monitor{32, 16, 160, 120};
    {
        TestScreen screen(server->displayName());
        ASSERT_TRUE(screen.connected());
        ASSERT_TRUE(screen.makePrimaryMonitor(monitor));
    }
    CaptureRegion region;
    ASSERT_EQ(PrimaryScreenRegion(server->displayName(), region), CaptureError::Ok);
    EXPECT_EQ(region, monitor);
}

TEST(X11PrimaryScreenRegion, UnreachableDisplayIsReportedAndRegionLeftAlone) {
    struct stat socketInfo;
    // No socket for display 65534 may exist, or the display could be reachable after all.
    ASSERT_NE(stat("/tmp/.X11-unix/X65534", &socketInfo), 0);
    CaptureRegion region{1, 2, 3, 4};
    EXPECT_EQ(PrimaryScreenRegion(":65534", region), CaptureError::DisplayUnavailable);
    EXPECT_EQ(region, (CaptureRegion{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kestrelia

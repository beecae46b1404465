#include "core/webcam/webcam_toggle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/webcam/webcam_texts.h"

namespace kestrelia {
namespace {

// Records every call; starts end as scripted, Running by default.
class FakePreview final : public WebcamPreview {
  public:
    WebcamStart start(int32_t position) override {
        calls.push_back("start " + std::to_string(position));
        const WebcamStart result = results.empty() ? WebcamStart::Running : results.front();
        if (!results.empty()) {
            results.erase(results.begin());
        }
        running = result == WebcamStart::Running || result == WebcamStart::Starting;
        return result;
    }
    void place(int32_t position) override { calls.push_back("place " + std::to_string(position)); }
    void stop() override {
        calls.push_back("stop");
        running = false;
    }
    bool isRunning() const override { return running; }
    std::u16string_view unavailableText() const override { return kWebcamUnavailableTextLinux; }

    std::vector<WebcamStart> results;
    std::vector<std::string> calls;
    bool running = false;
};

TEST(WebcamToggle, EachPressSwitchesThePreviewAndAFailedStartLeavesTheButtonDimmed) {
    struct Case {
        const char* name;
        std::vector<WebcamStart> results;  // of the starts, in order
        int presses;
        std::vector<std::string> calls;
        ButtonImage lastImage;
        bool warned;  // by the last press
    };
    const Case cases[] = {
        {"on", {}, 1, {"start 2"}, ButtonImage::WebcamOn, false},
        {"on and off", {}, 2, {"start 2", "stop"}, ButtonImage::WebcamOff, false},
        {"no camera",
         {WebcamStart::CameraUnavailable},
         1,
         {"start 2"},
         ButtonImage::WebcamOff,
         true},
        {"no camera, then one is plugged in",
         {WebcamStart::CameraUnavailable, WebcamStart::Running},
         2,
         {"start 2", "start 2"},
         ButtonImage::WebcamOn,
         false},
        {"starting: on at once",
         {WebcamStart::Starting},
         1,
         {"start 2"},
         ButtonImage::WebcamOn,
         false},
        {"pressed again while starting: given up",
         {WebcamStart::Starting},
         2,
         {"start 2", "stop"},
         ButtonImage::WebcamOff,
         false},
        {"no window: nothing to tell",
         {WebcamStart::WindowFailed},
         1,
         {"start 2"},
         ButtonImage::WebcamOff,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePreview preview;
        preview.results = c.results;
        WebcamToggle toggle(preview);
        WebcamToggleOutcome outcome{};
        for (int i = 0; i < c.presses; ++i) {
            outcome = toggle.press(2);
        }
        EXPECT_EQ(preview.calls, c.calls);
        EXPECT_EQ(outcome.image, c.lastImage);
        EXPECT_EQ(toggle.enabled(), c.lastImage == ButtonImage::WebcamOn);
        EXPECT_EQ(outcome.warning.has_value(), c.warned);
        if (c.warned) {
            EXPECT_EQ(*outcome.warning, kWebcamUnavailableTextLinux);
        }
    }
}

TEST(WebcamToggle, APreviewLostOnTheWayIsToldAndTheNextPressStartsAfresh) {
    FakePreview preview;
    WebcamToggle toggle(preview);
    toggle.press(0);
    preview.running = false;  // the camera was unplugged
    const WebcamToggleOutcome lost = toggle.onPreviewLost();
    EXPECT_EQ(lost.image, ButtonImage::WebcamOff);
    EXPECT_EQ(lost.warning, kWebcamUnavailableTextLinux);
    EXPECT_EQ(toggle.press(0).image, ButtonImage::WebcamOn);
    toggle.press(0);
    // A loss reported after the user switched the preview off says nothing.
    const WebcamToggleOutcome late = toggle.onPreviewLost();
    EXPECT_EQ(late.image, ButtonImage::WebcamOff);
    EXPECT_FALSE(late.warning);
    EXPECT_EQ(preview.calls,
              (std::vector<std::string>{"start 0", "stop", "start 0", "stop", "stop"}));
}

// A start under way that does not get the camera playing is reported as a
// loss: the same box as a start that fails at once. Given up first, it says
// nothing when its failure arrives.
TEST(WebcamToggle, AStartThatFailsLaterIsToldUnlessGivenUp) {
    FakePreview preview;
    preview.results = {WebcamStart::Starting, WebcamStart::Starting};
    WebcamToggle toggle(preview);
    EXPECT_EQ(toggle.press(1).image, ButtonImage::WebcamOn);
    toggle.onSettingsApplied(3);  // the overlay shows at the new corner
    const WebcamToggleOutcome failed = toggle.onPreviewLost();
    EXPECT_EQ(failed.image, ButtonImage::WebcamOff);
    EXPECT_EQ(failed.warning, kWebcamUnavailableTextLinux);

    toggle.press(1);
    toggle.press(1);
    EXPECT_FALSE(toggle.onPreviewLost().warning);
    EXPECT_EQ(preview.calls,
              (std::vector<std::string>{"start 1", "place 3", "stop", "start 1", "stop", "stop"}));
}

TEST(WebcamToggle, NewSettingsMoveOnlyARunningPreviewAndShutDownStopsIt) {
    FakePreview preview;
    WebcamToggle toggle(preview);
    toggle.onSettingsApplied(1);  // off: the corner waits for the next start
    toggle.press(1);
    toggle.onSettingsApplied(3);
    preview.running = false;  // closed by the platform, e.g. the camera went away
    toggle.onSettingsApplied(0);
    toggle.shutDown();
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"start 1", "place 3", "stop"}));
    EXPECT_FALSE(toggle.enabled());
}

}  // namespace
}  // namespace kestrelia

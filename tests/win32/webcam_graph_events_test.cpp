#include <windows.h>
#include <dshow.h>
#include <evcode.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "win32/capture/com_ptr.h"
#include "win32/webcam/graph_events.h"
#include "win32/webcam/webcam_overlay_window.h"

namespace kestrelia {
namespace {

// Reads the graph's events each time the overlay window is told of them,
// as the webcam overlay does.
class EventReader final : public WebcamOverlayWindow::Listener {
  public:
    explicit EventReader(GraphEventWatch& watch) : watch_(watch) {}
    void onOverlayDpiChanged(int, const RECT&) override {}
    void onGraphEvent() override {
        ++notices;
        ending = watch_.takeEnding() || ending;
    }
    int notices = 0;
    bool ending = false;

  private:
    GraphEventWatch& watch_;
};

// Handles this thread's messages until done, 30 s at most.
bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    return true;
}

// A real filter graph manager (no camera needed) whose queue is fed as a
// filter feeds it, through IMediaEventSink: its notices reach the overlay
// window, and only an unplugged camera or a streaming error ends the
// preview, wherever it stands among other events.
TEST(GraphEventWatch, EndingEventsReachTheOverlayWindowThroughTheGraph) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    struct Event {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool ending;
    };
    const Case cases[] = {
        {"camera unplugged", {{EC_DEVICE_LOST, 0, 0}}, true},
        {"camera plugged back in", {{EC_DEVICE_LOST, 0, 1}}, false},
        {"streaming error", {{EC_ERRORABORT, E_FAIL, 0}}, true},
        {"streaming error with a text", {{EC_ERRORABORTEX, E_FAIL, 0}}, true},
        {"ordinary events", {{EC_PAUSED, S_OK, 0}, {EC_VIDEO_SIZE_CHANGED, 0, 0}}, false},
        {"unplugged among ordinary events",
         {{EC_PAUSED, S_OK, 0}, {EC_DEVICE_LOST, 0, 0}, {EC_PAUSED, S_OK, 0}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IGraphBuilder> graph;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IGraphBuilder,
                                               reinterpret_cast<void**>(graph.GetAddressOf()))));
        ComPtr<IMediaEventSink> sink;
        ASSERT_TRUE(SUCCEEDED(graph->QueryInterface(
            IID_IMediaEventSink, reinterpret_cast<void**>(sink.GetAddressOf()))));
        GraphEventWatch watch;
        EventReader reader(watch);
        WebcamOverlayWindow window(reader);
        ASSERT_TRUE(window.create());
        ASSERT_TRUE(watch.watch(graph.Get(), window.handle(), kWebcamGraphEventMessage));

        for (const Event& event : c.events) {
            ASSERT_TRUE(SUCCEEDED(sink->Notify(event.code, event.param1, event.param2)));
        }
        // One notice per event; the first read takes them all.
        const int expected = static_cast<int>(c.events.size());
        ASSERT_TRUE(PumpUntil([&] { return reader.notices >= expected; }));
        EXPECT_EQ(reader.ending, c.ending);
        EXPECT_FALSE(watch.takeEnding()) << "read once";
        watch.stop();
        EXPECT_FALSE(watch.takeEnding()) << "nothing while not watching";
        window.destroy();
    }
    CoUninitialize();
}

}  // namespace
}  // namespace kestrelia

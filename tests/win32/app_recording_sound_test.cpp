// The control window's sound: the endpoint opened off the user-interface
// thread, which goes on painting, and handed to the writer.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "app/off_ui_thread.h"
#include "app/recording_sound.h"
#include "audio/audio_capture_devices.h"
#include "mf_test_session.h"
#include "scratch_folder.h"

namespace kestrelia {
namespace {

constexpr DWORD kDeadlineMs = 60'000;  // generous: a busy machine under Wine

// A window that says when it was painted and when a posted message reached it.
class PaintedWindow {
  public:
    PaintedWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &PaintedWindow::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KestreliaOffUiThreadTest";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"off the UI thread",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                  nullptr, windowClass.hInstance, this);
        UpdateWindow(window_);
    }
    ~PaintedWindow() { DestroyWindow(window_); }

    HWND handle() const { return window_; }
    HANDLE painted() const { return painted_.get(); }
    bool postedArrived() const { return postedArrived_; }

  private:
    struct EventCloser {
        void operator()(HANDLE event) const { CloseHandle(event); }
    };

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<PaintedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_PAINT && self != nullptr) {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            SetEvent(self->painted_.get());
            return 0;
        }
        if (message == WM_APP && self != nullptr) {
            self->postedArrived_ = true;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::unique_ptr<void, EventCloser> painted_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    HWND window_ = nullptr;
    bool postedArrived_ = false;
};

// The work waits for the window to be painted, which only the waiting
// thread can do: a wait that did not paint would never see it end. What was
// posted (a click's command, the tray's callback) waits for afterwards.
TEST(RunOffUiThreadTest, PaintsWhileTheWorkRunsAndLeavesPostedMessagesQueued) {
    PaintedWindow window;
    ASSERT_NE(window.handle(), nullptr);
    ResetEvent(window.painted());
    PostMessageW(window.handle(), WM_APP, 0, 0);

    std::atomic<bool> sawPaint{false};
    const bool ended = RunOffUiThread(
        [&] {
            InvalidateRect(window.handle(), nullptr, TRUE);
            sawPaint = WaitForSingleObject(window.painted(), kDeadlineMs) == WAIT_OBJECT_0;
        },
        kDeadlineMs);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(sawPaint.load());
    EXPECT_FALSE(window.postedArrived());
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, window.handle(), WM_APP, WM_APP, PM_NOREMOVE));
}

TEST(RunOffUiThreadTest, GivesUpOnWorkThatDoesNotEndInTime) {
    // The work owns what it waits on, since it outlives the call; the test
    // lets it end before the process does.
    std::shared_ptr<void> release(CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
    std::shared_ptr<void> ended(CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
    const bool endedInTime = RunOffUiThread(
        [release, ended] {
            WaitForSingleObject(release.get(), kDeadlineMs);
            SetEvent(ended.get());
        },
        100);
    EXPECT_FALSE(endedInTime);
    SetEvent(release.get());
    EXPECT_EQ(WaitForSingleObject(ended.get(), kDeadlineMs), WAIT_OBJECT_0);
}

std::optional<std::u16string> ToneEndpointId() {
    for (const AudioCaptureEndpoint& endpoint : EnumerateAudioCaptureEndpoints()) {
        if (endpoint.name == u"Kestrelia_Test_Tone") {
            return endpoint.id;
        }
    }
    return std::nullopt;
}

using RecordingSoundTest = test_support::MediaFoundationTest;

// Run by with_pulse_server.sh. Whether the input reached the writer shows in
// the outcome of the recording it opens: Wine has no AAC encoder, so a
// recording that was handed an input records without sound and says so.
TEST_F(RecordingSoundTest, HandsTheChosenEndpointToTheNextRecording) {
    const std::optional<std::u16string> tone = ToneEndpointId();
    ASSERT_TRUE(tone.has_value());
    struct Case {
        const char* name;
        std::u16string inputId;
        bool prepared;
        AudioOutcome outcome;
    };
    const Case cases[] = {
        {"the tone", *tone, true, AudioOutcome::EncoderUnavailable},
        {"an endpoint that is gone", u"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}",
         false, AudioOutcome::None},
        {"the tone again", *tone, true, AudioOutcome::EncoderUnavailable},
        {"No Audio", u"", true, AudioOutcome::None},
    };
    test_support::ScratchFolder folder;
    MftWriter writer;
    RecordingSound sound(writer);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(sound.prepare(test.inputId), test.prepared);
        ASSERT_EQ(writer.open(folder.file(u"take.mp4").u16string(), 320, 240), CaptureError::Ok);
        EXPECT_EQ(sound.outcome(), test.outcome);
        writer.discard();
    }
}

}  // namespace
}  // namespace kestrelia

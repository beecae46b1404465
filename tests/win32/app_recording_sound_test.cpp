// The control window's sound: the endpoint opened on a thread of its own,
// the window told when it has opened, and the input handed to the writer.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "held_sound_opener.h"
#include "mf_test_session.h"
#include "scratch_folder.h"
#include "win32/app/recording_sound.h"
#include "win32/audio/audio_capture_devices.h"
#include "windows_recording_parts.h"

namespace kestrelia {
namespace {

constexpr DWORD kDeadlineMs = 60'000;  // generous: a busy machine under Wine

// Stands in for the control window: a message-only window that the
// openings' notices and overdue timers go to.
class NoticeWindow {
  public:
    NoticeWindow()
        : window_(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~NoticeWindow() { DestroyWindow(window_); }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    HWND handle() const { return window_; }

    // Serves the thread's messages as the control window's loop does, and
    // passes each notice on to the sound as the presenter does, until one
    // says what became of the opening; nullopt past the deadline.
    std::optional<bool> waitForOpening(RecordingSound& sound) const {
        const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
        while (GetTickCount64() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                const bool notice =
                    message.hwnd == window_ &&
                    (message.message == WM_SOUND_OPENED ||
                     (message.message == WM_TIMER && message.wParam == kSoundOpenTimerId));
                if (!notice) {
                    DispatchMessageW(&message);
                } else if (const std::optional<bool> opened = sound.takeOpened()) {
                    return opened;
                }
            }
        }
        return std::nullopt;
    }

  private:
    HWND window_;
};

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
        bool opened;
        AudioOutcome outcome;
    };
    const Case cases[] = {
        {"the tone", *tone, true, AudioOutcome::EncoderUnavailable},
        {"an endpoint that is gone", u"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}",
         false, AudioOutcome::None},
        {"the tone again", *tone, true, AudioOutcome::EncoderUnavailable},
    };
    test_support::ScratchFolder folder;
    const NoticeWindow notices;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    RecordingSound sound(writer);
    sound.setNoticeWindow(notices.handle());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(sound.prepare(test.inputId), SoundPreparation::Opening);
        EXPECT_EQ(notices.waitForOpening(sound), test.opened);
        ASSERT_EQ(writer.open(folder.file(u"take.mp4").u16string(), 320, 240), CaptureError::Ok);
        EXPECT_EQ(sound.outcome(), test.outcome);
        writer.discard();
    }
    EXPECT_EQ(sound.prepare(u""), SoundPreparation::Ready) << "No Audio opens nothing";
    ASSERT_EQ(writer.open(folder.file(u"take.mp4").u16string(), 320, 240), CaptureError::Ok);
    EXPECT_EQ(sound.outcome(), AudioOutcome::None);
    writer.discard();
}

// An opening that hangs counts as an input that is not there once it is
// overdue, and a new one gives the old one up. The openings end later by
// themselves; what they opened then goes on their own threads.
TEST(RecordingSoundOverdue, GivesUpAndLetsWhatOpensLateGo) {
    const NoticeWindow notices;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    const test_support::HeldSoundOpener overdue;
    const test_support::HeldSoundOpener replaced;
    {
        RecordingSound sound(writer, overdue.opener(), 200);
        sound.setNoticeWindow(notices.handle());
        ASSERT_EQ(sound.prepare(u"{held}"), SoundPreparation::Opening);
        EXPECT_EQ(notices.waitForOpening(sound), false);
        overdue.release();
        EXPECT_TRUE(overdue.inputGone(kDeadlineMs));

        RecordingSound another(writer, replaced.opener(), kDeadlineMs);
        another.setNoticeWindow(notices.handle());
        ASSERT_EQ(another.prepare(u"{held}"), SoundPreparation::Opening);
        ASSERT_EQ(another.prepare(u""), SoundPreparation::Ready);
        EXPECT_EQ(another.takeOpened(), std::nullopt) << "nothing is under way";
    }
    replaced.release();
    EXPECT_TRUE(replaced.inputGone(kDeadlineMs));
}

}  // namespace
}  // namespace kestrelia

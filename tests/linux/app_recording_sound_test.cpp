/*
 * Checks RecordingSound::prepare with an opener the test supplies: which thread the opener runs
 * on, the name and timeout it is given, and what prepare reports when the opener returns an input
 * or null. StandInInput has one channel and a start that always succeeds, which is enough for
 * prepare to report Ready.
 */
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "linux/app/recording_sound.h"
#include "linux_writer.h"

namespace kestrelia {
namespace {

using test_support::LinuxEncoders;
using test_support::LinuxFiles;

class StandInInput final : public AudioInput {
  public:
    int32_t channelCount() const override { return 1; }
    bool start(SharedAudioTimeline&) override { return true; }
    void stop() override {}
};

// The stand-in opener blocks until a timer of the calling thread releases
// it: opened on that thread, or with that thread blocked, it would give up
// after its deadline instead and the input would count as gone.
TEST(RecordingSoundTest, TheInputOpensWhileTheUiThreadServesItsTimers) {
    RecordingWriter writer(LinuxEncoders(), LinuxFiles());
    const std::thread::id uiThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;     // guarded by mutex
    std::thread::id openedOn;  // written by the opener, read after prepare
    std::string openedName;    // likewise
    int openedTimeoutMs = 0;   // likewise
    // The opener waits on the condition variable until released is set, and gives up with null
    // after 60 s.
    RecordingSound sound(writer, [&](const std::string& name, int timeoutMs) {
        openedOn = std::this_thread::get_id();
        openedName = name;
        openedTimeoutMs = timeoutMs;
        std::unique_lock lock(mutex);
        const bool wasReleased =
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
        return wasReleased ? std::make_unique<StandInInput>() : nullptr;
    });
    // The zero-delay timer runs only when this thread processes its events. It sets released under
    // the mutex before notifying, so the waiting predicate sees the change.
    QTimer::singleShot(0, [&] {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    });

    // The UTF-16 input id reaches the opener as the same characters in a std::string.
    EXPECT_EQ(sound.prepare(u"alsa_input.usb-Mic"), SoundPreparation::Ready);
    EXPECT_NE(openedOn, uiThread);
    EXPECT_EQ(openedName, "alsa_input.usb-Mic");
    EXPECT_GT(openedTimeoutMs, 0) << "a server that never answers must not hold the start";
}

TEST(RecordingSoundTest, SaysWhetherTheChosenInputIsThere) {
    struct Case {
        const char* name;
        std::u16string inputId;
        bool opens;
        SoundPreparation expected;
        int expectedOpens;
    };
    // An empty id means no input was chosen, so nothing is opened and the result is Ready. A null
    // from the opener gives InputMissing.
    const Case cases[] = {
        {"no input chosen", u"", true, SoundPreparation::Ready, 0},
        {"an input that opens", u"mic", true, SoundPreparation::Ready, 1},
        {"an input that is gone", u"mic", false, SoundPreparation::InputMissing, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer and a new open count for each case.
        RecordingWriter writer(LinuxEncoders(), LinuxFiles());
        int opens = 0;
        RecordingSound sound(writer, [&](const std::string&, int) -> std::unique_ptr<AudioInput> {
            ++opens;
            return c.opens ? std::make_unique<StandInInput>() : nullptr;
        });
        EXPECT_EQ(sound.prepare(c.inputId), c.expected);
        EXPECT_EQ(opens, c.expectedOpens);
    }
}

}  // namespace
}  // namespace kestrelia

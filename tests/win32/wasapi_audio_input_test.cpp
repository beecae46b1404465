#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/capture/steady_time_source.h"
#include "win32/audio/audio_capture_devices.h"
#include "win32/audio/wasapi_audio_input.h"

namespace kestrelia {
namespace {

using namespace std::chrono_literals;

std::optional<std::u16string> ToneEndpointId() {
    for (const AudioCaptureEndpoint& endpoint : EnumerateAudioCaptureEndpoints()) {
        if (endpoint.name == u"Kestrelia_Test_Tone") {
            return endpoint.id;
        }
    }
    return std::nullopt;
}

// Run by with_pulse_server.sh, whose server has a 1 kHz tone source.
class WasapiAudioInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

// The recording clock starts on the engine's time source, in its
// milliseconds. The track then grows as that clock runs: a capture on
// another clock would put the sound seconds off, all of it dropped or
// preceded by as much silence.
TEST_F(WasapiAudioInputTest, PutsTheSoundOnTheEnginesClock) {
    const std::optional<std::u16string> tone = ToneEndpointId();
    ASSERT_TRUE(tone.has_value());
    AudioCaptureOpened opened;
    std::unique_ptr<WasapiAudioInput> input = WasapiAudioInput::Open(*tone, opened);
    ASSERT_TRUE(input) << static_cast<int>(opened.error) << std::hex << opened.result;
    const size_t channels = static_cast<size_t>(input->channelCount());

    SteadyTimeSource engineTime;
    const int64_t startUs = engineTime.nowMs() * 1000;
    SharedAudioTimeline timeline(input->channelCount(), startUs);
    ASSERT_TRUE(input->start(timeline));
    EXPECT_FALSE(input->start(timeline)) << "once only";

    // Four seconds of track: Wine's first packet may take two.
    std::vector<int16_t> track;
    int64_t lastTakenAtUs = 0;
    while (track.size() < channels * 4 * 48'000) {
        std::optional<PcmBlock> block = timeline.takeWaiting(1'024, 60s);
        ASSERT_TRUE(block.has_value()) << "sound keeps coming";
        track.insert(track.end(), block->interleaved.begin(), block->interleaved.end());
        lastTakenAtUs = engineTime.nowMs() * 1000;
    }
    input->stop();
    const int64_t trackEndUs =
        startUs + static_cast<int64_t>(track.size() / channels) * 1'000'000 / 48'000;
    // Wine's packet times jitter by tens of milliseconds on a busy machine,
    // and it hands packets over up to seconds late; another clock would be
    // off by hours.
    EXPECT_LE(trackEndUs, lastTakenAtUs + 50'000) << "no sound from the future";
    EXPECT_GE(trackEndUs, lastTakenAtUs - 2'000'000) << "the capture's latency at most";
    EXPECT_LT(timeline.counts().droppedFrames, 48'000) << "the sound is not taken to be early";

    const auto lastSecond = track.end() - static_cast<ptrdiff_t>(channels * 48'000);
    const int16_t peak = *std::max_element(lastSecond, track.end());
    EXPECT_GT(peak, 1000) << "the tone, not silence";
}

TEST_F(WasapiAudioInputTest, AnEndpointThatIsNotThereOpensNothing) {
    AudioCaptureOpened opened;
    EXPECT_FALSE(
        WasapiAudioInput::Open(u"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}", opened));
    EXPECT_EQ(opened.error, AudioCaptureError::EndpointNotFound);
}

}  // namespace
}  // namespace kestrelia

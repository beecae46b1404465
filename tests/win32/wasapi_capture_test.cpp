#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <mmdeviceapi.h>

#include "core/capture/steady_time_source.h"
#include "win32/audio/audio_capture_devices.h"
#include "win32/audio/wasapi_capture.h"
#include "win32/capture/com_ptr.h"

namespace kestrelia {
namespace {

using namespace std::chrono_literals;

// Generous: a busy two-core machine running Wine and a sound server.
constexpr auto kDeadline = 60s;

// What the capture thread delivered, for the test's thread to wait on.
class RecordingSink final : public PcmSink {
  public:
    explicit RecordingSink(MicrosecondClock& clock) : clock_(clock) {}

    struct Block {
        size_t firstSample = 0;
        size_t sampleCount = 0;
        int64_t captureTimeUs = 0;
        int64_t deliveredAtUs = 0;
    };

    void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) override {
        const int64_t now = clock_.nowUs();
        std::lock_guard lock(mutex_);
        blocks_.push_back({samples_.size(), interleaved.size(), captureTimeUs, now});
        samples_.insert(samples_.end(), interleaved.begin(), interleaved.end());
        changed_.notify_all();
    }
    void inputFailed(int64_t atUs) override {
        std::lock_guard lock(mutex_);
        ++failures_;
        failedAtUs_ = atUs;
        changed_.notify_all();
    }

    bool waitForSamples(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return samples_.size() >= count; });
    }
    bool waitForFailure() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadline, [&] { return failures_ > 0; });
    }
    std::vector<int16_t> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::vector<Block> blocks() {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    int failures() {
        std::lock_guard lock(mutex_);
        return failures_;
    }

  private:
    MicrosecondClock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int16_t> samples_;  // interleaved, as delivered
    std::vector<Block> blocks_;
    int failures_ = 0;
    std::optional<int64_t> failedAtUs_;
};

// Sound to the test's sink, and to a timeline once there is one: the
// capture runs before the recording starts.
class SwitchedSink final : public PcmSink {
  public:
    explicit SwitchedSink(PcmSink& first) : first_(first) {}
    void recordInto(SharedAudioTimeline& timeline) {
        std::lock_guard lock(mutex_);
        timeline_ = &timeline;
    }
    void capture(std::span<const int16_t> interleaved, int64_t captureTimeUs) override {
        first_.capture(interleaved, captureTimeUs);
        std::lock_guard lock(mutex_);
        if (timeline_ != nullptr) {
            timeline_->capture(interleaved, captureTimeUs);
        }
    }
    void inputFailed(int64_t atUs) override {
        first_.inputFailed(atUs);
        std::lock_guard lock(mutex_);
        if (timeline_ != nullptr) {
            timeline_->inputFailed(atUs);
        }
    }

  private:
    PcmSink& first_;
    std::mutex mutex_;
    SharedAudioTimeline* timeline_ = nullptr;  // guarded by mutex_
};

// The power of one frequency in a mono signal (Goertzel).
double PowerAt(const std::vector<double>& signal, double frequencyHz) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequencyHz / 48'000.0);
    double previous = 0;
    double beforePrevious = 0;
    for (double sample : signal) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

std::optional<std::u16string> EndpointIdOf(const std::u16string& name) {
    for (const AudioCaptureEndpoint& endpoint : EnumerateAudioCaptureEndpoints()) {
        if (endpoint.name == name) {
            return endpoint.id;
        }
    }
    return std::nullopt;
}

std::optional<std::u16string> FirstOutputEndpointId() {
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDeviceCollection> outputs;
    ComPtr<IMMDevice> device;
    LPWSTR id = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                IID_PPV_ARGS(&enumerator))) ||
        FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &outputs)) ||
        FAILED(outputs->Item(0, &device)) || FAILED(device->GetId(&id))) {
        return std::nullopt;
    }
    std::u16string copy(reinterpret_cast<const char16_t*>(id));
    CoTaskMemFree(id);
    return copy;
}

// Run by with_pulse_server.sh, whose server has a 1 kHz tone source named
// "Kestrelia_Test_Tone" at 48 kHz. The test thread keeps an apartment of
// its own, as the program's threads do; the capture makes its own.
class WasapiCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }

    SteadyMicrosecondClock clock_;
    RecordingSink sink_{clock_};
};

TEST_F(WasapiCaptureTest, CapturesTheToneOnTheRecordingClock) {
    const std::optional<std::u16string> tone = EndpointIdOf(u"Kestrelia_Test_Tone");
    ASSERT_TRUE(tone.has_value()) << "Wine lists the server's source as a capture endpoint";

    std::unique_ptr<WasapiCapture> capture;
    const AudioCaptureOpened opened = WasapiCapture::Open(*tone, clock_, capture);
    ASSERT_EQ(opened.error, AudioCaptureError::Ok) << std::hex << opened.result;
    ASSERT_TRUE(capture);
    const int64_t beforeStartUs = clock_.nowUs();
    capture->start(sink_);
    ASSERT_GE(capture->channelCount(), 1);
    ASSERT_LE(capture->channelCount(), 2);
    const size_t channels = static_cast<size_t>(capture->channelCount());

    // A second of sound, after a first half second that may hold the
    // stream's start.
    ASSERT_TRUE(sink_.waitForSamples(channels * 72'000));
    capture->stop();
    const size_t deliveredAtStop = sink_.samples().size();
    capture.reset();
    EXPECT_EQ(sink_.samples().size(), deliveredAtStop) << "nothing comes after stop";
    EXPECT_EQ(sink_.failures(), 0);

    const std::vector<int16_t> samples = sink_.samples();
    std::vector<double> first;
    for (size_t index = channels * 24'000; index < channels * 72'000; index += channels) {
        first.push_back(samples[index]);
    }
    const double atTone = PowerAt(first, 1000);
    for (double other : {250.0, 500.0, 1500.0, 2000.0, 3000.0}) {
        EXPECT_GT(atTone, 100 * PowerAt(first, other)) << "at " << other << " Hz";
    }
    double peak = 0;
    for (double sample : first) {
        peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(peak, 1000) << "the tone is heard, not silence";

    // Each block's time is its capture on the recording clock: not after it
    // was handed over, not long before, and the blocks follow each other as
    // their lengths say (the endpoint's buffer is 200 ms, and Wine's
    // packets come late now and then).
    const std::vector<RecordingSink::Block> blocks = sink_.blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_GE(blocks.front().captureTimeUs, beforeStartUs - 1'000'000);
    for (size_t index = 0; index < blocks.size(); ++index) {
        const RecordingSink::Block& block = blocks[index];
        EXPECT_EQ(block.sampleCount % channels, 0U);
        EXPECT_LE(block.captureTimeUs, block.deliveredAtUs) << "block " << index;
        EXPECT_GE(block.captureTimeUs, block.deliveredAtUs - 2'000'000) << "block " << index;
        if (index > 0) {
            const RecordingSink::Block& previous = blocks[index - 1];
            const int64_t expectedUs =
                previous.captureTimeUs +
                static_cast<int64_t>(previous.sampleCount / channels * 1'000'000 / 48'000);
            EXPECT_NEAR(block.captureTimeUs, expectedUs, 30'000) << "block " << index;
        }
    }
}

// Into the recording's timeline, as a recording takes it. Wine's first
// packet comes about two seconds after the start, so the recording starts
// once sound flows, as the program starts its capture ahead of the
// pictures. From then on the capture's times are on the recording clock:
// the timeline puts in or drops next to nothing to keep the track in
// place, and the track holds the tone.
TEST_F(WasapiCaptureTest, FeedsTheRecordingTimelineInPlace) {
    const std::optional<std::u16string> tone = EndpointIdOf(u"Kestrelia_Test_Tone");
    ASSERT_TRUE(tone.has_value());
    std::unique_ptr<WasapiCapture> capture;
    ASSERT_EQ(WasapiCapture::Open(*tone, clock_, capture).error, AudioCaptureError::Ok);
    const size_t channels = static_cast<size_t>(capture->channelCount());
    SwitchedSink sink(sink_);
    capture->start(sink);
    ASSERT_TRUE(sink_.waitForSamples(1));
    SharedAudioTimeline timeline(capture->channelCount(), clock_.nowUs() + 100'000);
    sink.recordInto(timeline);

    // Two seconds of track, taken as the encoder takes it.
    std::vector<int16_t> track;
    while (track.size() < channels * 96'000) {
        std::optional<PcmBlock> block = timeline.takeWaiting(1'024, kDeadline);
        ASSERT_TRUE(block.has_value()) << "sound keeps coming";
        EXPECT_EQ(block->sampleTime48k, static_cast<int64_t>(track.size() / channels));
        track.insert(track.end(), block->interleaved.begin(), block->interleaved.end());
    }
    capture->stop();
    const AudioTimelineCounts counts = timeline.counts();
    EXPECT_LT(counts.insertedFrames, 4'800) << "less than 100 ms put in";
    EXPECT_LT(counts.droppedFrames, 4'800) << "less than 100 ms dropped";
    EXPECT_EQ(counts.overflowFrames, 0);

    std::vector<double> second;
    for (size_t index = channels * 48'000; index < channels * 96'000; index += channels) {
        second.push_back(track[index]);
    }
    EXPECT_GT(PowerAt(second, 1000), 100 * PowerAt(second, 1500));
}

TEST_F(WasapiCaptureTest, RefusesWhatIsNotAnActiveInput) {
    const std::optional<std::u16string> output = FirstOutputEndpointId();
    ASSERT_TRUE(output.has_value()) << "the server's null sink is an output endpoint";
    const std::u16string cases[] = {
        *output,  // an endpoint, but one that plays
        u"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}",
        u"",
        u"not an endpoint id",
    };
    for (const std::u16string& id : cases) {
        std::unique_ptr<WasapiCapture> capture;
        EXPECT_EQ(WasapiCapture::Open(id, clock_, capture).error,
                  AudioCaptureError::EndpointNotFound);
        EXPECT_FALSE(capture);
    }
}

// Writes where with_pulse_server.sh looks, and the module is unloaded.
bool RequestUnload(const std::string& module) {
    const char* request = std::getenv("KESTRELIA_PULSE_UNLOAD_REQUEST");
    if (request == nullptr) {
        return false;
    }
    // Wine's drive Z: is the Unix root.
    std::string path = std::string("Z:") + request;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::ofstream file(path, std::ios::binary);
    file << module;
    return static_cast<bool>(file.flush());
}

TEST_F(WasapiCaptureTest, ReportsASourceUnloadedWhileCapturingOnce) {
    const std::optional<std::u16string> tone = EndpointIdOf(u"Kestrelia_Test_Tone");
    ASSERT_TRUE(tone.has_value());
    std::unique_ptr<WasapiCapture> capture;
    ASSERT_EQ(WasapiCapture::Open(*tone, clock_, capture).error, AudioCaptureError::Ok);
    capture->start(sink_);
    ASSERT_TRUE(sink_.waitForSamples(4'800));

    ASSERT_TRUE(RequestUnload("module-remap-source"));
    ASSERT_TRUE(sink_.waitForFailure()) << "the gone source is reported";
    const size_t deliveredAtFailure = sink_.samples().size();
    capture->stop();
    EXPECT_EQ(sink_.failures(), 1);
    EXPECT_EQ(sink_.samples().size(), deliveredAtFailure) << "nothing comes after the failure";
}

}  // namespace
}  // namespace kestrelia

// Two recordings started in the same second, with the real writer: the
// second takes the next free number and nothing already there is touched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "../core/capture_fakes.h"
#include "core/app/recording_start.h"
#include "core/capture/capture_engine.h"
#include "core/capture/steady_time_source.h"
#include "engine_waits.h"
#include "linux_writer.h"
#include "media_probe.h"
#include "scratch_directory.h"
#include "tone_audio_input.h"

namespace kestrelia {
namespace {

using namespace test_support;
namespace fs = std::filesystem;

TEST(RecordingNames, TheSameSecondTwiceKeepsBothRecordingsAndWhatWasThere) {
    ScratchDirectory directory;
    const LocalTime sameSecond{2026, 12, 12, 19, 11, 9};
    // Another program's file on the second name.
    std::ofstream(directory.file("Kestrelia_20261212_191109_2.mp4")) << "not ours";

    SteadyTimeSource time;
    auto ownedWriter = std::make_unique<RecordingWriter>(LinuxEncoders(), LinuxFiles());
    RecordingWriter& writer = *ownedWriter;
    CaptureEngine engine(std::make_unique<testing::FakeGrabber>(), std::move(ownedWriter), time);
    std::vector<std::string> recorded;
    for (int take = 0; take < 2; ++take) {
        // The sound input too survives the names found taken on the way.
        writer.setAudioInput(std::make_unique<ToneAudioInput>());
        const RecordingStart start = StartRecordingInFolder(
            engine, {0, 0, 320, 240}, directory.path().u16string(), sameSecond, PathStyle::Posix);
        ASSERT_EQ(start.result, CaptureError::Ok);
        ASSERT_TRUE(WaitForFrames(engine, 3));
        engine.stop();
        ASSERT_EQ(engine.failure(), CaptureError::Ok);
        recorded.push_back(fs::path(start.path).filename().string());
    }

    EXPECT_EQ(recorded, (std::vector<std::string>{"Kestrelia_20261212_191109.mp4",
                                                  "Kestrelia_20261212_191109_3.mp4"}));
    std::ifstream theirs(directory.file("Kestrelia_20261212_191109_2.mp4"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "not ours");
    for (const std::string& name : recorded) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ProbeVideoStream(directory.file(name))["width"], "320");
        EXPECT_EQ(ProbeStreamTypes(directory.file(name)),
                  (std::vector<std::string>{"video", "audio"}));
        EXPECT_EQ(DecodeComplaints(directory.file(name)), "");
    }
}

}  // namespace
}  // namespace kestrelia

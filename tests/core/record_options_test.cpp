#include "capture/record_options.h"

#include <gtest/gtest.h>

namespace kestrelia {
namespace {

TEST(ParseRecordOptions, AcceptsRegionDurationAndOutput) {
    const RecordOptionsResult parsed = ParseRecordOptions(
        {"--region", "-10,20,640,480", "--duration", "2.5", "--output", "/tmp/a b.mp4"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.region, (CaptureRegion{-10, 20, 640, 480}));
    EXPECT_EQ(parsed.options.durationMs, 2'500);
    EXPECT_EQ(parsed.options.outputPath, "/tmp/a b.mp4");
    EXPECT_FALSE(parsed.options.replaceExisting);
    EXPECT_TRUE(ParseRecordOptions({"--output", "a.mp4", "--force"}).options.replaceExisting);
    EXPECT_TRUE(ParseRecordOptions({"--stage-timings"}).options.stageTimings);
    EXPECT_EQ(ParseRecordOptions({"--audio", "alsa_input.usb-1"}).options.audioSource,
              "alsa_input.usb-1");
    EXPECT_TRUE(ParseRecordOptions({"--list-audio"}).options.listAudio);

    const RecordOptionsResult defaults = ParseRecordOptions({});
    EXPECT_EQ(defaults.error, "");
    EXPECT_FALSE(defaults.options.region.has_value());
    EXPECT_FALSE(defaults.options.durationMs.has_value());
    EXPECT_EQ(defaults.options.outputPath, "");
    EXPECT_EQ(defaults.options.audioSource, "");
}

TEST(ParseRecordOptions, RejectsBadArgumentsWithOneSentence) {
    const std::vector<std::vector<std::string_view>> bad = {
        {"--region", "1,2,3"},    {"--region", "1,2,3,4,5"},
        {"--region", "1,2,0,4"},  {"--region", "a,2,3,4"},
        {"--region", "1,2,3,4x"}, {"--region"},
        {"--duration", "0"},      {"--duration", "-3"},
        {"--duration", "five"},   {"--duration", "nan"},
        {"--output", ""},         {"--fps", "60"},
        {"record.mp4"},           {"--audio"},
        {"--audio", ""},
    };
    for (const auto& arguments : bad) {
        const RecordOptionsResult parsed = ParseRecordOptions(arguments);
        SCOPED_TRACE(parsed.error);
        ASSERT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.back(), '.');
    }
}

TEST(FormatRecordStatus, ShowsElapsedFramesRateAndQueue) {
    EXPECT_EQ(FormatRecordStatus(5'000, 151, 2, false),
              "Recording 00:00:05  151 frames  30.2 fps  queue 2");
    EXPECT_EQ(FormatRecordStatus(0, 0, 0, true), "Paused    00:00:00  0 frames  0.0 fps  queue 0");
}

}  // namespace
}  // namespace kestrelia

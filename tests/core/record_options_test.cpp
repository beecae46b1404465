/*
 * Tests the parser for recording command-line options and the status line. It checks what is
 * accepted and the defaults of empty input, that every rejection is one sentence ending in a
 * period, the region's bounds, and the refusal of output names that are not UTF-8, shown byte by
 * byte.
 */
#include "core/capture/record_options.h"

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

    // No arguments at all is valid and leaves every option unset or empty.
    const RecordOptionsResult defaults = ParseRecordOptions({});
    EXPECT_EQ(defaults.error, "");
    EXPECT_FALSE(defaults.options.region.has_value());
    EXPECT_FALSE(defaults.options.durationMs.has_value());
    EXPECT_EQ(defaults.options.outputPath, "");
    EXPECT_EQ(defaults.options.audioSource, "");
}

TEST(ParseRecordOptions, RejectsBadArgumentsWithOneSentence) {
    // Rejected: wrong field counts, a zero side, non-numbers and trailing text, a missing value,
    // zero, negative or nan durations, an empty output, an unknown option, a bare positional
    // argument, coordinates past a million either way, and an empty audio source.
    const std::vector<std::vector<std::string_view>> bad = {
        {"--region", "1,2,3"},
        {"--region", "1,2,3,4,5"},
        {"--region", "1,2,0,4"},
        {"--region", "a,2,3,4"},
        {"--region", "1,2,3,4x"},
        {"--region"},
        {"--duration", "0"},
        {"--duration", "-3"},
        {"--duration", "five"},
        {"--duration", "nan"},
        {"--output", ""},
        {"--fps", "60"},
        {"record.mp4"},
        {"--region", "1000001,0,16,16"},
        {"--region", "0,-1000001,16,16"},
        {"--region", "2147483000,2147483640,1000,16"},
        {"--audio"},
        {"--audio", ""},
    };
    for (const auto& arguments : bad) {
        const RecordOptionsResult parsed = ParseRecordOptions(arguments);
        SCOPED_TRACE(parsed.error);
        ASSERT_FALSE(parsed.error.empty());
        // Besides being non-empty, every message must end with a period.
        EXPECT_EQ(parsed.error.back(), '.');
    }
}

TEST(ParseRecordOptions, BoundsTheRegionSoThatItsEdgesFitAndItsSidesCanBeEncoded) {
    // The largest region accepted: offsets of a million either way and sides of 16384.
    const RecordOptionsResult largest =
        ParseRecordOptions({"--region", "-1000000,1000000,16384,16384"});
    EXPECT_EQ(largest.error, "");
    EXPECT_EQ(largest.options.region, (CaptureRegion{-1000000, 1000000, 16384, 16384}));

    // A width of 40000, a height of 16385 or a width of INT_MAX all give the same message, which
    // quotes the argument as given.
    for (const std::string_view region : {"0,0,40000,100", "0,0,16,16385", "0,0,2147483647,16"}) {
        EXPECT_EQ(ParseRecordOptions({"--region", region}).error,
                  "The region '" + std::string(region) +
                      "' is too large: its width and height may be at most 16384 pixels.")
            << region;
    }
}

// Such a name would be recorded under another one, with U+FFFD in its place.
TEST(ParseRecordOptions, RefusesAnOutputNameThatIsNotUtf8AndShowsItsBytes) {
    struct Case {
        std::string_view name;
        std::string shown;  // empty: accepted
    };
    // Invalid bytes are shown as uppercase \xHH while valid ones stay as they are; truncated,
    // overlong, surrogate and out-of-range sequences are all refused.
    const Case cases[] = {
        {"x\xff.mp4", "x\\xFF.mp4"},
        {"caf\xc3.mp4", "caf\\xC3.mp4"},  // cut short
        {"\xc0\xaf"
         "etc.mp4",
         "\\xC0\\xAFetc.mp4"},                                 // overlong '/'
        {"\xed\xa0\x80.mp4", "\\xED\\xA0\\x80.mp4"},           // a surrogate
        {"\xf4\x90\x80\x80.mp4", "\\xF4\\x90\\x80\\x80.mp4"},  // past U+10FFFF
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa5.mp4", ""},
        {"\xef\xbf\xbd.mp4", ""},  // U+FFFD itself is a name like any other
    };
    for (const Case& c : cases) {
        const RecordOptionsResult parsed = ParseRecordOptions({"--output", c.name, "--force"});
        if (c.shown.empty()) {
            EXPECT_EQ(parsed.error, "") << c.name;
            EXPECT_EQ(parsed.options.outputPath, c.name);
        } else {
            EXPECT_EQ(parsed.error, "The output file name '" + c.shown +
                                        "' is not valid UTF-8; recordings take UTF-8 names only.");
        }
    }
}

TEST(FormatRecordStatus, ShowsElapsedFramesRateAndQueue) {
    // 151 frames in 5000 ms gives 30.2 fps, and elapsed time is shown as hh:mm:ss. "Paused" is
    // padded to the width of "Recording ", and zero frames in zero time shows 0.0 fps.
    EXPECT_EQ(FormatRecordStatus(5'000, 151, 2, false),
              "Recording 00:00:05  151 frames  30.2 fps  queue 2");
    EXPECT_EQ(FormatRecordStatus(0, 0, 0, true), "Paused    00:00:00  0 frames  0.0 fps  queue 0");
}

}  // namespace
}  // namespace kestrelia

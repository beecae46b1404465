#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/capture_region.h"

namespace kestrelia {

// Command line of the command-line recorder:
//   kestrelia-record [--region X,Y,W,H] [--duration SECONDS] [--output FILE [--force]]
//                    [--audio NAME] [--stage-timings]
//   kestrelia-record --list-audio
struct RecordOptions {
    std::optional<CaptureRegion> region;  // none: the primary screen
    std::optional<int64_t> durationMs;    // none: until interrupted
    std::string outputPath;               // empty: the default folder and name
    bool replaceExisting = false;         // an existing outputPath is replaced, not refused
    bool stageTimings = false;            // print where each frame's time went, at the end
    std::string audioSource;              // the sound server's source; empty: no sound
    bool listAudio = false;               // print the sound inputs instead of recording
    bool helpRequested = false;
};

struct RecordOptionsResult {
    RecordOptions options;
    std::string error;  // one sentence when the arguments are not usable
};

RecordOptionsResult ParseRecordOptions(const std::vector<std::string_view>& arguments);

inline constexpr std::string_view kRecordUsage =
    "Usage: kestrelia-record [--region X,Y,W,H] [--duration SECONDS] [--output FILE [--force]]\n"
    "                        [--audio NAME] [--stage-timings]\n"
    "       kestrelia-record --list-audio\n"
    "Records the primary screen (or the region) into an MP4 file until the duration has\n"
    "passed or until interrupted (Ctrl+C, SIGTERM), then prints the file's path.\n"
    "SIGUSR1 pauses and resumes. The duration is wall-clock time, pauses included.\n"
    "An existing FILE is left alone and refused, unless --force replaces it.\n"
    "--stage-timings prints, at the end, the median, 99th percentile and longest time\n"
    "of each step: grab, colour conversion, waiting for the encoder, encoding.\n"
    "--audio records sound from the PulseAudio source NAME, or the default one with\n"
    "'default', as AAC beside the pictures; --list-audio prints the sources, one a\n"
    "line: the name, a tab, the description.\n";

// The live status line: elapsed recording time, frames, average rate, queue.
std::string FormatRecordStatus(int64_t recordedMs, int64_t frames, int32_t queuedFrames,
                               bool paused);

}  // namespace kestrelia

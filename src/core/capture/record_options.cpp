#include "capture/record_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/duration.h"

namespace kestrelia {

namespace {

bool ParseInt32(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

bool ParseRegion(std::string_view text, CaptureRegion& region) {
    int32_t parts[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        const bool last = i == 3;
        if (last != (comma == std::string_view::npos)) {
            return false;
        }
        if (!ParseInt32(text.substr(0, comma), parts[i])) {
            return false;
        }
        text = last ? std::string_view{} : text.substr(comma + 1);
    }
    region = {parts[0], parts[1], parts[2], parts[3]};
    return region.width > 0 && region.height > 0;
}

bool ParseSeconds(std::string_view text, int64_t& durationMs) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 1e9) {
        return false;
    }
    durationMs = static_cast<int64_t>(std::llround(seconds * 1000));
    return durationMs > 0;
}

}  // namespace

RecordOptionsResult ParseRecordOptions(const std::vector<std::string_view>& arguments) {
    RecordOptionsResult result;
    RecordOptions& options = result.options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.helpRequested = true;
            continue;
        }
        if (argument == "--force") {
            options.replaceExisting = true;
            continue;
        }
        if (argument == "--stage-timings") {
            options.stageTimings = true;
            continue;
        }
        if (argument == "--list-audio") {
            options.listAudio = true;
            continue;
        }
        if (argument != "--region" && argument != "--duration" && argument != "--output" &&
            argument != "--audio") {
            result.error = "Unknown argument '" + std::string(argument) + "'.";
            return result;
        }
        if (i + 1 >= arguments.size()) {
            result.error = "The option " + std::string(argument) + " needs a value.";
            return result;
        }
        const std::string_view value = arguments[++i];
        if (argument == "--region") {
            CaptureRegion region;
            if (!ParseRegion(value, region)) {
                result.error =
                    "The region must be X,Y,W,H with whole numbers and a positive "
                    "width and height, not '" +
                    std::string(value) + "'.";
                return result;
            }
            options.region = region;
        } else if (argument == "--duration") {
            int64_t durationMs = 0;
            if (!ParseSeconds(value, durationMs)) {
                result.error = "The duration must be a positive number of seconds, not '" +
                               std::string(value) + "'.";
                return result;
            }
            options.durationMs = durationMs;
        } else if (argument == "--audio") {
            if (value.empty()) {
                result.error = "The sound source's name must not be empty.";
                return result;
            }
            options.audioSource = std::string(value);
        } else {
            if (value.empty()) {
                result.error = "The output file name must not be empty.";
                return result;
            }
            options.outputPath = std::string(value);
        }
    }
    return result;
}

std::string FormatRecordStatus(int64_t recordedMs, int64_t frames, int32_t queuedFrames,
                               bool paused) {
    const std::u16string elapsed = FormatDuration(static_cast<uint32_t>(recordedMs));
    const double fps = recordedMs > 0 ? frames * 1000.0 / static_cast<double>(recordedMs) : 0.0;
    char line[128];
    std::snprintf(line, sizeof line, "%s %s  %lld frames  %.1f fps  queue %d",
                  paused ? "Paused   " : "Recording",
                  std::string(elapsed.begin(), elapsed.end()).c_str(),
                  static_cast<long long>(frames), fps, queuedFrames);
    return line;
}

}  // namespace kestrelia

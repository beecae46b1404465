/*
 * Parses the recorder's command line into RecordOptions and formats its status line. Arguments are
 * read left to right. Flags only set a field. Each value option consumes the next argument, and
 * the first problem stops parsing with a one-sentence error. A value option given twice keeps the
 * last value.
 */
#include "core/capture/record_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/app/duration.h"
#include "core/app/utf8_name.h"

namespace kestrelia {

namespace {

bool ParseInt32(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars fails on text like "12px" (trailing characters), on a leading '+' or space, and
    // on values past the int32 range, so all of these are refused.
    return error == std::errc() && stop == end && !text.empty();
}

enum class RegionParse { Ok, Malformed, OutOfReach, TooLarge };

RegionParse ParseRegion(std::string_view text, CaptureRegion& region) {
    int32_t parts[4];
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        const bool last = i == 3;
        // A comma must follow each of the first three parts and must not follow the fourth.
        // "1,2,3" fails at the fourth part, and "1,2,3,4,5" fails because a comma follows the
        // fourth.
        if (last != (comma == std::string_view::npos)) {
            return RegionParse::Malformed;
        }
        if (!ParseInt32(text.substr(0, comma), parts[i])) {
            return RegionParse::Malformed;
        }
        text = last ? std::string_view{} : text.substr(comma + 1);
    }
    region = {parts[0], parts[1], parts[2], parts[3]};
    // The checks run in order: a non-positive size is malformed before size limits apply, and only
    // a region of usable size is checked for reach.
    if (region.width <= 0 || region.height <= 0) {
        return RegionParse::Malformed;
    }
    if (region.width > kMaxRegionSidePixels || region.height > kMaxRegionSidePixels) {
        return RegionParse::TooLarge;
    }
    const auto inReach = [](int32_t coordinate) {
        return coordinate >= -kMaxRegionCoordinate && coordinate <= kMaxRegionCoordinate;
    };
    // Only left and top are limited; the width limit already bounds how far right and bottom
    // reach.
    return inReach(region.left) && inReach(region.top) ? RegionParse::Ok : RegionParse::OutOfReach;
}

std::string RegionError(RegionParse parse, std::string_view text) {
    std::string error;
    switch (parse) {
        case RegionParse::TooLarge:
            error = "The region '";
            error += text;
            error += "' is too large: its width and height may be at most ";
            error += std::to_string(kMaxRegionSidePixels);
            error += " pixels.";
            break;
        case RegionParse::OutOfReach:
            error = "The region '";
            error += text;
            error += "' lies too far off: X and Y may be at most ";
            error += std::to_string(kMaxRegionCoordinate);
            error += " pixels from the screen's corner.";
            break;
        // Malformed lands here; Ok is never passed in.
        default:
            error =
                "The region must be X,Y,W,H with whole numbers and a positive width and "
                "height, not '";
            error += text;
            error += "'.";
            break;
    }
    return error;
}

bool ParseSeconds(std::string_view text, int64_t& durationMs) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    // from_chars accepts "inf" and "nan", which isfinite rejects. The 1e9 cap keeps the
    // milliseconds well inside int64.
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > 1e9) {
        return false;
    }
    durationMs = static_cast<int64_t>(std::llround(seconds * 1000));
    // A positive value that rounds to 0 ms, such as 0.0004, is refused.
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
        // A value option as the last argument has nothing to take.
        if (i + 1 >= arguments.size()) {
            result.error = "The option " + std::string(argument) + " needs a value.";
            return result;
        }
        // The next argument is taken as the value even if it starts with "--", so "--output
        // --force" names a file "--force".
        const std::string_view value = arguments[++i];
        if (argument == "--region") {
            CaptureRegion region;
            if (const RegionParse parse = ParseRegion(value, region); parse != RegionParse::Ok) {
                result.error = RegionError(parse, value);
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
            // Names that are not UTF-8 are refused before use; ShowableBytes renders them for the
            // message.
            if (!IsWellFormedUtf8(value)) {
                result.error = "The output file name '" + ShowableBytes(value) +
                               "' is not valid UTF-8; recordings take UTF-8 names only.";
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
    // With no recorded time yet, the rate shows 0.0 instead of dividing by zero.
    const double fps = recordedMs > 0 ? frames * 1000.0 / static_cast<double>(recordedMs) : 0.0;
    char line[128];
    // "Paused   " is padded to the length of "Recording" so the rest of the line stays in place.
    // snprintf cuts the line at 127 characters.
    std::snprintf(line, sizeof line, "%s %s  %lld frames  %.1f fps  queue %d",
                  paused ? "Paused   " : "Recording",
                  std::string(elapsed.begin(), elapsed.end()).c_str(),
                  static_cast<long long>(frames), fps, queuedFrames);
    return line;
}

}  // namespace kestrelia

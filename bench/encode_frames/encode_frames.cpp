// kestrelia-encode-frames: encodes raw BGRX frames read from standard input
// (FFmpeg's rawvideo bgr0, width x height x 4 bytes each) with the product's
// writer at 30 frames a second, so that a benchmark can compare the result
// with its source. Usage: kestrelia-encode-frames WIDTH HEIGHT PRESET OUTPUT,
// where PRESET is an x264 preset or "default" for the writer's own choice.

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/capture/capture_error.h"
#include "core/capture/frame.h"
#include "core/capture/video_writer.h"
#include "core/encode/recording_writer.h"
#include "core/update/utf8.h"
#include "linux/encode/linux_recording_encoders.h"
#include "linux/encode/posix_recording_files.h"
#include "linux/platform/utf16_to_utf8.h"

namespace kestrelia {
namespace {

int Fail(const std::string& sentence) {
    std::fprintf(stderr, "kestrelia-encode-frames: %s\n", sentence.c_str());
    return 1;
}

std::string ErrorText(CaptureError error) {
    return Utf16ToUtf8(CaptureErrorText(error));
}

bool ParseSize(const char* text, int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > 16384 || parsed % 2 != 0) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// Fills frame from stdin. Returns 1 for a whole frame, 0 at a clean end of
// input, -1 for a read error or a frame cut short.
int ReadFrame(std::vector<uint8_t>& frame) {
    const size_t got = std::fread(frame.data(), 1, frame.size(), stdin);
    if (got == frame.size()) {
        return 1;
    }
    return (got == 0 && std::feof(stdin) != 0) ? 0 : -1;
}

int Run(int argc, char** argv) {
    if (argc != 5) {
        return Fail("usage: kestrelia-encode-frames WIDTH HEIGHT PRESET OUTPUT");
    }
    int32_t width = 0;
    int32_t height = 0;
    if (!ParseSize(argv[1], width) || !ParseSize(argv[2], height)) {
        return Fail("width and height must be even numbers of pixels");
    }
    LinuxEncoderOptions options;
    if (std::string(argv[3]) != "default") {
        options.x264Preset = argv[3];
    }
    const std::string path = argv[4];

    LinuxRecordingEncoders encoders(options);
    PosixRecordingFiles files;
    RecordingWriter writer(encoders, files);
    const CaptureError opened = writer.open(Utf8ToWide(path), width, height);
    if (opened != CaptureError::Ok) {
        return Fail("cannot open " + path + ": " + ErrorText(opened));
    }

    const int32_t strideBytes = width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(strideBytes) * static_cast<size_t>(height));
    const FrameView frame{pixels.data(), width, height, strideBytes, RowOrder::TopDown};
    int64_t frames = 0;
    for (;;) {
        const int read = ReadFrame(pixels);
        if (read == 0) {
            break;
        }
        if (read < 0) {
            writer.discard();
            return Fail("input ended inside frame " + std::to_string(frames) +
                        (std::ferror(stdin) != 0 ? std::string(": ") + std::strerror(errno) : ""));
        }
        const CaptureError written = writer.write(frame, frames * kSampleDuration100ns);
        if (written != CaptureError::Ok) {
            writer.discard();
            return Fail("frame " + std::to_string(frames) + ": " + ErrorText(written));
        }
        ++frames;
    }
    if (frames == 0) {
        writer.discard();
        return Fail("no frames on standard input");
    }
    const CaptureError finished = writer.finish();
    if (finished != CaptureError::Ok) {
        return Fail("cannot finish " + path + ": " + ErrorText(finished));
    }
    std::fprintf(stderr, "frames %lld\n", static_cast<long long>(frames));
    return 0;
}

}  // namespace
}  // namespace kestrelia

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);  // x264 reports its settings at info level
    return kestrelia::Run(argc, argv);
}

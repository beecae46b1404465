// kestrelia-record: records the screen from the command line with the same
// engine, grabbers and encoder as the window program: X11, or the desktop's
// ScreenCast portal on a Wayland session.

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/output_path.h"
#include "core/app/recording_messages.h"
#include "core/app/recording_start.h"
#include "core/app/sound_messages.h"
#include "core/app/utf8_name.h"
#include "core/capture/capture_engine.h"
#include "core/capture/record_options.h"
#include "core/capture/steady_time_source.h"
#include "core/encode/recording_writer.h"
#include "core/update/utf8.h"
#include "linux/audio/pulse_audio_capture.h"
#include "linux/audio/pulse_audio_inputs.h"
#include "linux/encode/linux_recording_encoders.h"
#include "linux/encode/posix_recording_files.h"
#include "linux/platform/local_clock.h"
#include "linux/platform/output_folder.h"
#include "linux/platform/utf16_to_utf8.h"
#include "linux/portal/portal_grabber.h"
#include "linux/record/capture_backend_choice.h"
#include "linux/record/capture_thread_priority.h"
#include "linux/record/control_signals.h"
#include "linux/settings/qt_settings_store.h"
#include "linux/x11/primary_screen_region.h"
#include "linux/x11/x11_grabber.h"
#include "linux/x11/x11_handles.h"

namespace kestrelia {
namespace {

constexpr int kStatusRefreshMs = 250;
// While a replaced file waits for the recording to hold pictures: the
// recording takes its place within this long of the first fragment.
constexpr int kReplacementPollMs = 20;

int Fail(const std::string& sentence) {
    std::fprintf(stderr, "kestrelia-record: %s\n", sentence.c_str());
    return 1;
}

std::string Utf8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// Starts the engine on the file asked for, or on a new file named from the
// local time in the default folder, which is created with its parents when
// missing. A file that is already there is never written over: a named one
// is refused unless --force asked to replace it, and a default name takes
// the next number.
bool StartRecording(const RecordOptions& options, CaptureEngine& engine,
                    const CaptureRegion& region, std::string& path, std::string& error) {
    if (!options.outputPath.empty()) {
        path = options.outputPath;
        // --force: the file is replaced only once the recording holds
        // pictures (see the control loop), so that one that cannot start,
        // or is killed before, leaves the file as it was.
        const CaptureError started = options.replaceExisting
                                         ? engine.startReplacing(region, Utf8ToWide(path))
                                         : engine.start(region, Utf8ToWide(path));
        if (started == CaptureError::OutputExists && !options.replaceExisting) {
            error = "The file " + path + " already exists; use --force to replace it.";
        } else if (started != CaptureError::Ok) {
            error = Utf8(CaptureErrorText(started)) + " (" + path + ")";
        }
        return started == CaptureError::Ok;
    }
    const std::string folder = DefaultOutputFolder();
    if (!IsWellFormedUtf8(folder)) {
        error = "The output folder " + ShowableBytes(folder) +
                " is not valid UTF-8; name a file with --output instead.";
        return false;
    }
    if (!EnsureFolderPath(folder)) {
        error = "The output folder " + folder + " cannot be created.";
        return false;
    }
    const RecordingStart start = StartRecordingInFolder(engine, region, Utf8ToWide(folder),
                                                        CurrentLocalTime(), PathStyle::Posix);
    path = Utf8(start.path);
    if (start.result != CaptureError::Ok) {
        error = Utf8(CaptureErrorText(start.result)) + " (" + path + ")";
    }
    return start.result == CaptureError::Ok;
}

// The X11 grabber of $DISPLAY, and the region: the one asked for, or the
// primary monitor.
int OpenX11(const RecordOptions& options, std::unique_ptr<ScreenGrabber>& grabber,
            CaptureRegion& region) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return Fail("No X display to record: DISPLAY is not set.");
    }
    if (options.region) {
        region = *options.region;
    } else if (PrimaryScreenRegion(display, region) != CaptureError::Ok) {
        return Fail(std::string("The display ") + display + " cannot be opened for recording.");
    }
    grabber = std::make_unique<X11Grabber>(display);
    return 0;
}

// The portal's stream, opened before the engine starts since the whole
// screen's size is the stream's; a region asked for is in its pixels.
// Ctrl+C or SIGTERM while the desktop asks for a screen gives up.
int OpenPortal(const RecordOptions& options, RestoreTokenStore& tokens,
               ControlSignals& controlSignals, std::unique_ptr<ScreenGrabber>& grabber,
               CaptureRegion& region) {
    auto portal = std::make_unique<PortalGrabber>(tokens);
    StreamSize size;
    const auto stillWanted = [&controlSignals] {
        return controlSignals.waitFor(0) != ControlSignal::Stop;
    };
    if (const CaptureError connected = portal->connect(size, stillWanted);
        connected != CaptureError::Ok) {
        return Fail(Utf8(StartFailureText(connected)));
    }
    region = options.region ? *options.region : CaptureRegion{0, 0, size.width, size.height};
    grabber = std::move(portal);
    return 0;
}

// One line a source: the name to pass to --audio, a tab, the description.
int ListAudio() {
    for (const AudioSource& source : ListAudioSources()) {
        std::printf("%s\t%s\n", source.name.c_str(), Utf8(source.description).c_str());
    }
    return 0;
}

int Record(const RecordOptions& options) {
    ControlSignals controlSignals;  // before any thread starts

    // An X server that has no other client, such as a bare Xvfb, resets
    // when its last client leaves and refuses connections meanwhile. The
    // probes below connect and leave one after another, and the grabber's
    // own connection could meet such a reset: one connection held until the
    // recording has started keeps the server up. Null without X, which is
    // no harm.
    DisplayHandle heldDisplay = OpenDisplay("");

    const std::optional<CaptureBackend> backend = CurrentCaptureBackend();
    if (!backend) {
        return Fail(std::string(kCaptureOverrideText));
    }
    QtSettingsStore tokens(DefaultSettingsPath());
    std::unique_ptr<ScreenGrabber> grabber;
    CaptureRegion region;
    if (const int failed = *backend == CaptureBackend::Portal
                               ? OpenPortal(options, tokens, controlSignals, grabber, region)
                               : OpenX11(options, grabber, region);
        failed != 0) {
        return failed;
    }

    LinuxEncoderOptions encoderOptions;
    if (const char* preset = std::getenv("KESTRELIA_X264_PRESET"); preset != nullptr && *preset) {
        encoderOptions.x264Preset = preset;  // for benchmarks of the speed/quality trade-off
    }
    encoderOptions.encoderNiceSteps = EncoderNiceStepsBesideCaptureThread();
    LinuxRecordingEncoders encoders(encoderOptions);
    PosixRecordingFiles files;
    RecordingWriterOptions writerOptions;
    writerOptions.startConversionHelper = ConversionHelperThreadStarter();
    SteadyMicrosecondClock stageClock;
    StageTimings stageTimings(stageClock);
    if (options.stageTimings) {
        writerOptions.stageTimings = &stageTimings;
    }
    SteadyTimeSource time;
    auto ownedWriter = std::make_unique<RecordingWriter>(encoders, files, writerOptions);
    const RecordingWriter& writer = *ownedWriter;  // the engine owns it from here
    if (!options.audioSource.empty()) {
        // An input that is not there leaves a recording without sound, as
        // in the window program.
        AudioInputError opened = AudioInputError::Ok;
        if (auto input = PulseAudioCapture::Open(options.audioSource, opened)) {
            ownedWriter->setAudioInput(std::move(input));
        } else {
            std::fprintf(stderr, "kestrelia-record: %s\n",
                         Utf8(SoundInputUnavailableText()).c_str());
        }
    }
    std::atomic<CapturePriority> capturePriority{CapturePriority::Usual};
    CaptureEngine engine(std::move(grabber), std::move(ownedWriter), time,
                         CapturePriorityThreadStarter(&capturePriority));
    if (options.stageTimings) {
        engine.setStageTimings(&stageTimings);
    }
    std::string path;
    std::string error;
    if (!StartRecording(options, engine, region, path, error)) {
        return Fail(error);
    }
    heldDisplay.reset();  // the grabber holds its own from here
    // Once started, so that a failure stays the one line said.
    std::fprintf(stderr, "kestrelia-record: recording through %s.\n",
                 *backend == CaptureBackend::Portal ? "the ScreenCast portal (PipeWire)" : "X11");
    if (writer.audioOutcome() == AudioOutcome::EncoderUnavailable) {
        std::fprintf(stderr, "kestrelia-record: %s\n", Utf8(SoundEncoderUnavailableText()).c_str());
    }

    const bool showStatus = isatty(STDERR_FILENO) != 0;
    const auto startedAt = std::chrono::steady_clock::now();
    std::string replaceError;
    while (engine.failure() == CaptureError::Ok) {
        if (engine.replacement() == Replacement::Pending && engine.holdsPictures()) {
            errno = 0;
            if (engine.moveOverTarget() != CaptureError::Ok) {
                replaceError = errno != 0 ? std::strerror(errno) : "";
                break;
            }
        }
        if (options.durationMs) {
            const auto elapsed = std::chrono::steady_clock::now() - startedAt;
            if (elapsed >= std::chrono::milliseconds(*options.durationMs)) {
                break;
            }
        }
        const ControlSignal signal = controlSignals.waitFor(
            engine.replacement() == Replacement::Pending ? kReplacementPollMs : kStatusRefreshMs);
        if (signal == ControlSignal::Stop) {
            break;
        }
        if (signal == ControlSignal::TogglePause) {
            if (engine.state() == RecordingState::Paused) {
                engine.resume();
            } else {
                engine.pause();
            }
        }
        if (showStatus) {
            const std::string status =
                FormatRecordStatus(engine.recordedMs(), engine.framesCaptured(),
                                   engine.queuedFrames(), engine.state() == RecordingState::Paused);
            std::fprintf(stderr, "\r%s\x1b[K", status.c_str());
        }
    }
    engine.stop();
    if (showStatus) {
        std::fprintf(stderr, "\n");
    }
    if (options.stageTimings) {
        const H264Tuning tuning = encoders.tuning();
        const std::string_view priority = CapturePriorityName(capturePriority.load());
        std::fprintf(stderr,
                     "encoder x264 preset %.*s, %d frame threads, lookahead %d; "
                     "capture thread priority %.*s\n%s",
                     static_cast<int>(tuning.x264Preset.size()), tuning.x264Preset.data(),
                     tuning.frameThreads, tuning.lookaheadFrames, static_cast<int>(priority.size()),
                     priority.data(), FormatStageTable(stageTimings).c_str());
    }

    if (writer.audioOutcome() == AudioOutcome::InputFailed) {
        std::fprintf(stderr, "kestrelia-record: %s\n", Utf8(SoundInputFailedText()).c_str());
    }
    if (engine.replacement() == Replacement::NothingRecorded) {
        const CaptureError failure = engine.failure();
        const std::string because =
            failure == CaptureError::Ok ? "" : " because " + Utf8(CaptureErrorReason(failure));
        return Fail("Nothing was recorded" + because + ", so the file " + path +
                    " was left as it was.");
    }
    if (engine.replacement() == Replacement::Failed) {
        return Fail("The existing file " + path + " cannot be replaced" +
                    (replaceError.empty() ? std::string() : ": " + replaceError) + ".");
    }
    if (engine.outputMoved()) {
        // The path no longer holds the recording: it is not printed.
        std::fprintf(stderr, "kestrelia-record: %s\n",
                     Utf8(MovedRecordingText(engine.failure())).c_str());
        return 1;
    }
    if (engine.failure() != CaptureError::Ok) {
        std::fprintf(stderr, "kestrelia-record: %s\n",
                     Utf8(RecordingEndedText(engine.failure(), Utf8ToWide(path))).c_str());
        std::printf("%s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

}  // namespace
}  // namespace kestrelia

int main(int argc, char** argv) {
    using namespace kestrelia;
    av_log_set_level(AV_LOG_ERROR);  // x264 reports its settings at info level
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const RecordOptionsResult parsed = ParseRecordOptions(arguments);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kestrelia-record: %s\n%s", parsed.error.c_str(), kRecordUsage.data());
        return 2;
    }
    if (parsed.options.helpRequested) {
        std::printf("%s", kRecordUsage.data());
        return 0;
    }
    if (parsed.options.listAudio) {
        return ListAudio();
    }
    return Record(parsed.options);
}

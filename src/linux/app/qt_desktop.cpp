/*
 * Answers the presenter's questions about the system on Linux by passing each to a platform
 * helper: the steady clock for ticks, the local clock, folder creation, PulseAudio for sound
 * inputs and an X display query for the primary monitor. The X display name given at construction
 * is the only state kept. When that name is empty or the X query fails, Qt's primary screen is
 * measured instead and scaled to physical pixels.
 */
#include "linux/app/qt_desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "core/dialogs/dialog_texts.h"
#include "core/update/utf8.h"
#include "linux/audio/pulse_audio_inputs.h"
#include "linux/platform/local_clock.h"
#include "linux/platform/output_folder.h"
#include "linux/platform/utf16_to_utf8.h"
#include "linux/x11/primary_screen_region.h"

namespace kestrelia {

namespace {

// Longest sleep between two event passes in sleepMs, so pending events wait at most this long.
constexpr qint64 kEventPollMs = 5;

}  // namespace

QtDesktop::QtDesktop(std::string x11DisplayName) : x11DisplayName_(std::move(x11DisplayName)) {}

uint32_t QtDesktop::tickCountMs() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // Wraps like the Windows tick count; the display clock allows for it.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

LocalTime QtDesktop::localTime() {
    return CurrentLocalTime();
}

void QtDesktop::sleepMs(int32_t durationMs) {
    const QDeadlineTimer deadline(durationMs);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Sleeping the smaller of the step and what remains keeps the wait close to its deadline:
        // with 12 ms left it sleeps 5, 5, then 2.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<qint64>(kEventPollMs, deadline.remainingTime())));
    }
}

CaptureRegion QtDesktop::primaryScreen() {
    CaptureRegion region;
    if (!x11DisplayName_.empty() &&
        PrimaryScreenRegion(x11DisplayName_, region) == CaptureError::Ok) {
        return region;
    }
    return QtPrimaryScreenRegion();
}

void QtDesktop::createFolder(const std::u16string& folder) {
    // A folder that cannot be made shows when the recording fails to start.
    EnsureFolderPath(Utf16ToUtf8(folder));
}

std::vector<std::u16string> QtDesktop::audioInputNames() {
    return ListAudioInputs();
}

std::vector<AudioInputEntry> QtDesktop::audioInputs() {
    std::vector<AudioInputEntry> inputs;
    for (AudioSource& source : ListAudioSources()) {
        inputs.push_back({Utf8ToWide(source.name), std::move(source.description)});
    }
    return inputs;
}

std::u16string_view QtDesktop::productDescription() const {
    return kAboutDescriptionLinux;
}

CaptureRegion QtPrimaryScreenRegion() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    const QRect geometry = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    // The position stays in Qt's logical coordinates; only the size is scaled and rounded:
    // 1280x720 at ratio 1.5 gives 1920x1080.
    return {geometry.x(), geometry.y(), static_cast<int32_t>(std::lround(geometry.width() * ratio)),
            static_cast<int32_t>(std::lround(geometry.height() * ratio))};
}

}  // namespace kestrelia

// kestrelia: the control window, the tray icon, recording with the X11
// grabber (on a Wayland session through the ScreenCast portal) and the
// FFmpeg writer, the GStreamer webcam overlay, the settings and output
// folder kept from the last run, and the updater.

extern "C" {
#include <libavutil/log.h>
}

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/app/recording_recovery.h"
#include "core/capture/capture_engine.h"
#include "core/capture/portal_recording_control.h"
#include "core/capture/steady_time_source.h"
#include "core/encode/recording_writer.h"
#include "core/update/update_base_override.h"
#include "core/update/update_check.h"
#include "core/update/utf8.h"
#include "linux/app/button_pictures.h"
#include "linux/app/off_ui_thread.h"
#include "linux/app/program_icon.h"
#include "linux/app/qt_desktop.h"
#include "linux/app/qt_main_window.h"
#include "linux/app/recording_sound.h"
#include "linux/app/single_instance.h"
#include "linux/app/update_check_thread.h"
#include "linux/encode/linux_recording_encoders.h"
#include "linux/encode/posix_recording_files.h"
#include "linux/encode/posix_recovery_folder.h"
#include "linux/platform/output_folder.h"
#include "linux/platform/utf16_to_utf8.h"
#include "linux/portal/portal_grabber.h"
#include "linux/record/capture_backend_choice.h"
#include "linux/record/capture_thread_priority.h"
#include "linux/settings/qt_settings_store.h"
#include "linux/update/curl_http_client.h"
#include "linux/webcam/gst_webcam_overlay.h"
#include "linux/widgets/qt_text.h"
#include "linux/x11/x11_grabber.h"

namespace kestrelia {
namespace {

constexpr int kHandOverTimeoutMs = 1000;
constexpr int kStartRepaintMs = 500;

std::string X11DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? display : "";
}

// A KESTRELIA_CAPTURE that names no backend is reported, and the session
// decides as if it were unset.
CaptureBackend ChosenBackend() {
    if (const std::optional<CaptureBackend> chosen = CurrentCaptureBackend()) {
        return *chosen;
    }
    std::fprintf(stderr, "kestrelia: %s\n", kCaptureOverrideText.data());
    return *ChooseCaptureBackend(CurrentDisplaySession(), "");
}

// The portal's grabber is kept apart from the engine's, which owns it,
// since a start connects it before the engine opens it.
struct Grabbers {
    std::unique_ptr<ScreenGrabber> owned;
    PortalGrabber* portal = nullptr;

    Grabbers(CaptureBackend backend, RestoreTokenStore& tokens) {
        if (backend == CaptureBackend::Portal) {
            auto grabber = std::make_unique<PortalGrabber>(tokens);
            portal = grabber.get();
            owned = std::move(grabber);
        } else {
            owned = std::make_unique<X11Grabber>(X11DisplayName());
        }
    }
};

MainWindowParts WindowParts() {
    return {LoadButtonPixmaps(DefaultPictureFolders()), ProgramIcon(),
            [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, QDate::currentDate().year()};
}

// What the last run left in the settings file; whatever is missing or
// damaged there starts as on a first run.
PresenterStart StartFromStore(SettingsStore& store, Desktop& desktop) {
    const StoredSettings stored = store.load();
    const bool storedFolderExists =
        stored.outputFolder && QFileInfo(ToQString(*stored.outputFolder)).isDir();
    return {
        OutputFolderFromStore(stored, storedFolderExists, Utf8ToWide(DefaultUtf8OutputFolder())),
        desktop.primaryScreen(), SettingsFromStore(stored)};
}

// The address that replaces the service's for tests and staging servers;
// empty when the variable is unset or refused, which is said on standard
// error.
std::u16string UpdateUrlOverride() {
    const char* url = std::getenv("KESTRELIA_UPDATE_URL");
    const UpdateBaseOverride choice = ChooseUpdateBase(url != nullptr ? Utf8ToWide(url) : u"");
    if (!choice.complaint.empty()) {
        std::fprintf(stderr, "kestrelia: %s\n", choice.complaint.c_str());
    }
    return choice.base;
}

void ShowAlreadyRunning() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrelia"),
                    QStringLiteral("Kestrelia is already running.\n"
                                   "Check the system tray (bottom-right corner)."),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// The encoder gives way to the capture thread as far as that one's priority
// needs.
LinuxEncoderOptions EncoderOptions() {
    LinuxEncoderOptions options;
    options.encoderNiceSteps = EncoderNiceStepsBesideCaptureThread();
    return options;
}

RecordingWriterOptions WriterOptions() {
    RecordingWriterOptions options;
    options.startConversionHelper = ConversionHelperThreadStarter();
    return options;
}

// Everything the running program holds, in the order it is made; members
// are destroyed in reverse: a recovery still running finishes the file at
// hand and stops, an update check still running is let go, then the window
// (which stops the webcam preview and waits for a recording's file).
struct Application {
    CaptureBackend backend = ChosenBackend();
    QtSettingsStore store{DefaultSettingsPath()};
    SteadyTimeSource time;
    Grabbers grabbers{backend, store};
    PortalGrabber* portalGrabber = grabbers.portal;
    // Outlive the writer, which the engine owns.
    LinuxRecordingEncoders encoders{EncoderOptions()};
    PosixRecordingFiles files;
    std::unique_ptr<RecordingWriter> ownedWriter =
        std::make_unique<RecordingWriter>(encoders, files, WriterOptions());
    RecordingSound sound{*ownedWriter};  // the engine owns the writer from here
    CaptureEngine engine{std::move(grabbers.owned), std::move(ownedWriter), time,
                         CapturePriorityThreadStarter()};
    // Under the portal, the screen's size comes from Qt, in the same pixels
    // as the region selector's.
    QtDesktop desktop{backend == CaptureBackend::X11 ? X11DisplayName() : std::string()};
    PortalRecordingControl portalEngine{
        engine,
        {[this](StreamSize& size) {
             // The window stays live while the desktop asks, and its
             // repaints give a still desktop the change its first frame
             // waits for. A second press of Record meanwhile (through a box
             // opened by an update offer) is the presenter's to ignore.
             return RunOffUiThread([this, &size] { return portalGrabber->connect(size); },
                                   [this] { window.update(); }, kStartRepaintMs);
         },
         [this] { portalGrabber->close(); }},
        [this] { return desktop.primaryScreen(); }};
    GstWebcamOverlay webcam;
    CurlHttpClient updateHttp;
    PresenterStart start = StartFromStore(store, desktop);
    QtMainWindow window{
        backend == CaptureBackend::Portal ? static_cast<RecordingControl&>(portalEngine) : engine,
        desktop,
        webcam,
        store,
        store,
        updateHttp,
        start,
        WindowParts()};
    UpdateCheckThread updateCheck{
        window, [this](const UpdateInfo& offer) { window.onUpdateAvailable(offer); }};
    // Recordings a crash left unfinished in the output folder are finished
    // in the background; one that another process still writes is locked.
    RecoveryInBackground recovery{
        std::make_unique<PosixRecoveryFolder>(Utf16ToUtf8(start.outputFolder))};
};

int Run(QApplication& qtApplication) {
    SingleInstance singleInstance(SingleInstanceFolder());
    if (!singleInstance.claimOrHandOver(kHandOverTimeoutMs)) {
        ShowAlreadyRunning();
        return 0;
    }

    // The tray keeps the program running while the window is hidden; only
    // the window's close ends it.
    qtApplication.setQuitOnLastWindowClosed(false);
    Application application;
    QtMainWindow& window = application.window;
    window.setSound(&application.sound);
    application.engine.setFinishNotice(&window.finishNotice());
    singleInstance.onShowRequested([&window] { window.onAnotherCopyStarted(); });
    QObject::connect(&window, &QtMainWindow::finished, &qtApplication, &QApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&application.webcam, &GstWebcamOverlay::lost, &window,
                     &QtMainWindow::onWebcamLost);
    window.show();
    application.updateCheck.start([baseUrl = UpdateUrlOverride(),
                                   acknowledged = application.store.loadAcknowledgedVersion()] {
        CurlHttpClient client;
        return CheckForUpdate(client, baseUrl, acknowledged);
    });
    return qtApplication.exec();
}

}  // namespace
}  // namespace kestrelia

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);  // x264 reports its settings at info level
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrelia"));
    QApplication::setDesktopFileName(QStringLiteral("kestrelia"));
    return kestrelia::Run(qtApplication);
}

// kestrelia: the control window, the tray icon, recording with the X11
// grabber and the FFmpeg writer, the GStreamer webcam overlay, the
// settings and output folder kept from the last run, and the updater.

extern "C" {
#include <libavutil/log.h>
}

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/button_pictures.h"
#include "app/display_session.h"
#include "app/program_icon.h"
#include "app/qt_desktop.h"
#include "app/qt_main_window.h"
#include "app/qt_text.h"
#include "app/single_instance.h"
#include "app/update_check_thread.h"
#include "app/wayland_guard.h"
#include "capture/capture_engine.h"
#include "capture/steady_time_source.h"
#include "encode/ffmpeg_writer.h"
#include "platform/output_folder.h"
#include "settings/qt_settings_store.h"
#include "update/curl_http_client.h"
#include "update/update_check.h"
#include "update/utf8.h"
#include "webcam/gst_webcam_overlay.h"
#include "x11/x11_grabber.h"

namespace kestrelia {
namespace {

constexpr int kHandOverTimeoutMs = 1000;

std::string X11DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? display : "";
}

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
    return {OutputFolderFromStore(stored, storedFolderExists, Utf8ToWide(DefaultOutputFolder())),
            desktop.primaryScreen(), SettingsFromStore(stored)};
}

// The address that replaces the service's for tests and staging servers;
// empty when the variable is unset.
std::u16string UpdateUrlOverride() {
    const char* url = std::getenv("KESTRELIA_UPDATE_URL");
    return url != nullptr ? Utf8ToWide(url) : std::u16string();
}

void ShowAlreadyRunning() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrelia"),
                    QStringLiteral("Kestrelia is already running.\n"
                                   "Check the system tray (bottom-right corner)."),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// Everything the running program holds, in the order it is made; members
// are destroyed in reverse: an update check still running is let go first,
// then the window (which stops the webcam preview and finishes a recording).
struct Application {
    SteadyTimeSource time;
    CaptureEngine engine{std::make_unique<X11Grabber>(X11DisplayName()),
                         std::make_unique<FfmpegWriter>(), time};
    WaylandRecordingGuard guardedEngine{engine, CurrentDisplaySession};
    QtDesktop desktop{X11DisplayName()};
    GstWebcamOverlay webcam;
    QtSettingsStore store{DefaultSettingsPath()};
    CurlHttpClient updateHttp;
    QtMainWindow window{
        guardedEngine, desktop, webcam, store, store, updateHttp, StartFromStore(store, desktop),
        WindowParts()};
    UpdateCheckThread updateCheck{
        window, [this](const UpdateInfo& offer) { window.onUpdateAvailable(offer); }};
};

int Run(QApplication& qtApplication) {
    SingleInstance singleInstance(SingleInstanceFolder());
    if (!singleInstance.claim()) {
        singleInstance.askRunningCopyToShow(kHandOverTimeoutMs);
        ShowAlreadyRunning();
        return 0;
    }

    // The tray keeps the program running while the window is hidden; only
    // the window's close ends it.
    qtApplication.setQuitOnLastWindowClosed(false);
    Application application;
    QtMainWindow& window = application.window;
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

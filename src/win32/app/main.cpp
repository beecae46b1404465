// kestrelia.exe: start-up, the single-instance guard and the message loop.

#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <optional>

#include "core/app/recording_recovery.h"
#include "core/capture/capture_engine.h"
#include "core/capture/steady_time_source.h"
#include "core/encode/recording_writer.h"
#include "resource.h"
#include "win32/app/main_window.h"
#include "win32/app/message_loop.h"
#include "win32/app/recording_sound.h"
#include "win32/app/single_instance.h"
#include "win32/app/stored_start.h"
#include "win32/app/win32_desktop.h"
#include "win32/capture/gdi_grabber.h"
#include "win32/capture/media_foundation_session.h"
#include "win32/capture/mft_recording_encoders.h"
#include "win32/capture/win32_recording_files.h"
#include "win32/capture/win32_recovery_folder.h"
#include "win32/settings/registry_settings_store.h"
#include "win32/update/acknowledged_version.h"
#include "win32/webcam/webcam_overlay.h"

namespace kestrelia {
namespace {

constexpr int kLoadedTextCapacity = 100;

// Everything the running program holds, in the order it is made; members
// are destroyed in reverse, the engine before Media Foundation.
struct Application {
    MediaFoundationSession mediaFoundation;  // COM apartment and Media Foundation, this thread
    SteadyTimeSource time;
    // The writer's encoders and files, which outlive it.
    MftRecordingEncoders encoders;
    Win32RecordingFiles files;
    std::unique_ptr<RecordingWriter> ownedWriter =
        std::make_unique<RecordingWriter>(encoders, files);
    RecordingSound sound{*ownedWriter};  // the engine owns the writer from here
    CaptureEngine engine{std::make_unique<GdiGrabber>(), std::move(ownedWriter), time};
    Win32Desktop desktop;
    RegistrySettingsStore store;
    RegistryAcknowledgedVersionStore acknowledged;
    PresenterStart start;
    MainWindow window;
    // Recordings a crash left unfinished in the output folder are finished
    // in the background, once the window has made the folder; one that is
    // being written is held unshared and left alone.
    std::optional<RecoveryInBackground> recovery;

    explicit Application(HINSTANCE instance)
        : start(StartFromStore(store)),
          window(instance, engine, desktop, WebcamOverlay::instance(), store, acknowledged, start) {
        window.setSound(&sound);
    }
};

int Run(HINSTANCE instance, int showCommand) {
    SingleInstance singleInstance;
    if (singleInstance.anotherCopyRuns()) {
        HandOverToRunningCopy(instance);
        return 0;
    }

    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

    wchar_t title[kLoadedTextCapacity] = {};
    wchar_t className[kLoadedTextCapacity] = {};
    LoadStringW(instance, IDS_APP_TITLE, title, kLoadedTextCapacity);
    LoadStringW(instance, IDC_KESTRELIA, className, kLoadedTextCapacity);
    MainWindow::RegisterWindowClass(instance, className);

    int exitCode = 0;
    {
        Application application(instance);
        if (application.window.create(className, title)) {
            application.sound.setNoticeWindow(application.window.handle());
            application.engine.setFinishNotice(&application.window.finishNotice());
            // The box comes from the control window's own loop, not from
            // inside the overlay window that the lost camera takes along.
            WebcamOverlay::instance().setLostHandler([window = application.window.handle()] {
                PostMessageW(window, WM_WEBCAM_LOST, 0, 0);
            });
            ShowWindow(application.window.handle(), showCommand);
            UpdateWindow(application.window.handle());
            // Without a folder there is nothing to finish; an empty one
            // would be read as the working folder.
            if (!application.start.outputFolder.empty()) {
                application.recovery.emplace(
                    std::make_unique<Win32RecoveryFolder>(application.start.outputFolder));
            }
            application.window.startUpdateCheck();
            exitCode = RunMessageLoop(LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_KESTRELIA)),
                                      application.window.handle());
        }
        WebcamOverlay::instance().setLostHandler(nullptr);
    }
    Gdiplus::GdiplusShutdown(gdiplusToken);
    return exitCode;
}

}  // namespace
}  // namespace kestrelia

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return kestrelia::Run(instance, showCommand);
}

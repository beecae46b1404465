// The control window as the update flow's view: its boxes, the progress
// window and the hand-over to the installer.
#include "win32/app/main_window.h"

#include <memory>

#include "core/update/update_texts.h"
#include "win32/app/download_window.h"
#include "win32/dialogs/dialog_window.h"
#include "win32/update/installer_file.h"
#include "win32/update/winhttp_client.h"
#include "win32/widgets/wide_text.h"

namespace kestrelia {

// The thread gets the window to post WM_UPDATE_AVAILABLE to and the shared PendingUpdate that
// handleMessage reads, which stays alive for the thread even after the window is gone.
void MainWindow::startUpdateCheck() {
    StartUpdateCheckThread(window_, pendingUpdate_);
}

bool MainWindow::confirmUpdate(std::u16string_view text) {
    const std::wstring caption = WideCopy(kUpdatePromptCaption);
    const int answer = MessageBoxW(window_, Wide(std::u16string(text)), caption.c_str(),
                                   MB_OKCANCEL | MB_ICONINFORMATION);
    passQuitOnIfDestroyed();
    // True only for OK while the window still exists, so a window closed during the box never
    // leads on to a download.
    return answer == IDOK && !destroyed_;
}

void MainWindow::showUpdateError(std::u16string_view text) {
    const std::wstring caption = WideCopy(kUpdateErrorCaption);
    MessageBoxW(window_, Wide(std::u16string(text)), caption.c_str(), MB_OK | MB_ICONWARNING);
    passQuitOnIfDestroyed();
}

void MainWindow::showUpdateFailed(std::u16string_view text) {
    const std::wstring caption = WideCopy(kUpdateFailedCaption);
    MessageBoxW(window_, Wide(std::u16string(text)), caption.c_str(), MB_OK | MB_ICONERROR);
    passQuitOnIfDestroyed();
}

DownloadOutcome MainWindow::runDownload(const std::u16string& url,
                                        const std::optional<Sha256Digest>& expectedDigest) {
    // An installer from an earlier download is dropped first; the new file is kept only on success
    // and otherwise is destroyed on return.
    installer_.reset();
    WinHttpClient client;
    // A file that does not succeed removes itself and its folder as it goes.
    auto file = std::make_unique<InstallerFile>(MakeInstallerFolder());
    const DownloadOutcome outcome =
        RunDownloadWindow(instance_, window_, client, url, expectedDigest, *file);
    if (outcome.end == DownloadEnd::Succeeded) {
        installer_ = std::move(file);
    }
    return outcome;
}

bool MainWindow::launchInstaller() {
    // Taking the installer out means each download is launched at most once; without a successful
    // download the result is false.
    const std::unique_ptr<InstallerFile> installer = std::move(installer_);
    return installer && installer->launchElevated();
}

}  // namespace kestrelia

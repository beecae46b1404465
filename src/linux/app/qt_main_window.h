#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/main_layout.h"
#include "core/app/main_presenter.h"
#include "core/app/main_view.h"
#include "core/update/http_client.h"
#include "linux/app/button_pictures.h"
#include "linux/app/image_tile_button.h"
#include "linux/app/queued_notice.h"
#include "linux/app/tray_icon.h"
#include "linux/dialogs/about_window.h"
#include "linux/dialogs/settings_window.h"
#include "linux/update/installer_download_file.h"
#include "linux/widgets/dark_button.h"

namespace kestrelia {

// What the window takes from the program besides the engine and the desktop.
struct MainWindowParts {
    ButtonPixmaps images;
    QIcon icon;
    // Whether minimising may hide the window in the tray; asked each time.
    std::function<bool()> trayAvailable;
    int footerYear = 0;
};

// The control window. Its event handlers only dispatch: commands go to the
// MainPresenter, which answers through the MainView calls below.
class QtMainWindow final : public QMainWindow, public MainView {
    Q_OBJECT

  public:
    // updateHttp downloads an offered installer; it outlives the window.
    QtMainWindow(RecordingControl& engine, Desktop& desktop, WebcamPreview& webcam,
                 SettingsStore& store, AcknowledgedVersionStore& acknowledged,
                 HttpClient& updateHttp, PresenterStart start, MainWindowParts parts);
    ~QtMainWindow() override;

    const MainPresenter& presenter() const { return presenter_; }
    // Where recordings get their sound; see MainPresenter::setSound.
    void setSound(SoundControl* sound) { presenter_.setSound(sound); }
    // A second copy of the program was started: this one comes to the front.
    void onAnotherCopyStarted();
    // The webcam preview ended by itself, e.g. its camera was unplugged.
    void onWebcamLost();
    // The start-up check found an update to offer.
    void onUpdateAvailable(const UpdateInfo& offer);
    // For the engine: the file of a recording that ended is complete.
    FinishNotice& finishNotice() { return finishNotice_; }
    const QPixmap& image(ButtonImage image) const { return images_[static_cast<size_t>(image)]; }
    ImageTileButton& imageButton(size_t index) { return *imageButtons_[index]; }
    TrayIcon& tray() { return *tray_; }
    bool durationTimerRunning() const { return durationTimer_.isActive(); }
    // The secondary windows while they are open, null otherwise.
    QWidget* openSettingsWindow() const { return settingsWindow_.openWindow(); }
    QWidget* openAboutWindow() const { return aboutWindow_.openWindow(); }

    // MainView
    void setStatusCaption(std::u16string_view caption) override;
    void setButtonImage(ImageButton button, ButtonImage image) override;
    void setMicrophoneImage(ButtonImage image) override;
    void setFolderControlsEnabled(bool enabled) override;
    void startDurationTimer() override;
    void stopDurationTimer() override;
    void setTrayTooltip(std::u16string_view tooltip) override;
    void setTrayDurationEntry(std::u16string_view entry) override;
    std::u16string folderFieldText() override;
    void setFolderFieldText(std::u16string_view folder) override;
    void hideWindow() override;
    void showWindow() override;
    void restoreWindow() override;
    void closeWindow() override;
    std::optional<ScreenRect> selectRegion() override;
    std::optional<FolderChoice> chooseFolder() override;
    void showWarning(std::u16string_view text) override;
    void showWebcamWarning(std::u16string_view text) override;
    void runSettingsDialog(PendingSettings& pending) override;
    void runAboutDialog(const AboutTexts& texts) override;
    void raiseSettingsDialog() override;
    void raiseAboutDialog() override;

    // UpdateView
    bool confirmUpdate(std::u16string_view text) override;
    void showUpdateError(std::u16string_view text) override;
    void showUpdateFailed(std::u16string_view text) override;
    DownloadOutcome runDownload(const std::u16string& url,
                                const std::optional<Sha256Digest>& expectedDigest) override;
    bool launchInstaller() override;

  signals:
    // The window has closed and any recording is finished: time to quit.
    void finished();

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void createMenus();
    void createControls(int footerYear);
    QLabel* addLabel(std::u16string_view text, const ControlRect& rect, UiFont font,
                     Qt::Alignment alignment, QRgb textRgb, const char* name);
    void finishOnce();
    // Keeps the whole window, frame included, at the layout's outer size
    // once the window manager has told how thick its frame is.
    void fitInsideFrame();
    ImageTileButton& buttonFor(ImageButton button);

    MainPresenter presenter_;
    QueuedNotice finishNotice_{*this, [this] { presenter_.onRecordingFinished(); }};
    SettingsWindow settingsWindow_;
    AboutWindow aboutWindow_;
    ButtonPixmaps images_;
    std::function<bool()> trayAvailable_;
    std::array<ImageTileButton*, kImageButtons.size()> imageButtons_{};
    QLineEdit* folderField_ = nullptr;
    DarkButton* browseButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QTimer durationTimer_;
    std::unique_ptr<TrayIcon> tray_;
    HttpClient& updateHttp_;
    // The last download that succeeded, until it is handed to the system.
    std::unique_ptr<InstallerDownloadFile> installer_;
    bool finished_ = false;
};

}  // namespace kestrelia

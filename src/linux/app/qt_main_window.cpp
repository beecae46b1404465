/*
 * Builds the fixed-size control window and acts as the presenter's view. Menu actions, image
 * buttons and the browse button each send a command id to the MainPresenter, which answers by
 * calling the view methods here to change captions, pictures, the duration timer, the tray and
 * dialogs. The presenter is built first but hears onCreated only after the menus, controls, timer
 * and tray exist. Closing or destroying the window runs finishOnce a single time: it drops the
 * tray, lets the presenter finish the recording and then signals finished. For updates it
 * downloads an installer into a temporary folder and keeps that file only once the desktop opener
 * has taken it.
 */
#include "linux/app/qt_main_window.h"

#include "linux/app/chosen_folder.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>

#include <cstdlib>
#include <utility>

#include "core/app/commands.h"
#include "core/app/status_display.h"
#include "core/update/update_texts.h"
#include "core/webcam/webcam_texts.h"
#include "linux/app/download_with_progress.h"
#include "linux/app/message_box_copy.h"
#include "linux/app/region_selector.h"
#include "linux/app/window_size.h"
#include "linux/update/desktop_opener.h"
#include "linux/widgets/qt_geometry.h"
#include "linux/widgets/qt_text.h"
#include "linux/widgets/ui_fonts.h"

namespace kestrelia {

namespace {

// The presenter's onDurationTimer runs once a second while the timer is started.
constexpr int kDurationTimerMs = 1000;
// ARGB values with full alpha, turned into colour names for the folder field's style sheet.
constexpr QRgb kDisabledFieldTextRgb = 0xFF6D6D6D;
constexpr QRgb kFieldFrameRgb = 0xFF46464C;

// Makes an opaque colour from 0xRRGGBB; fromRgb ignores the top byte.
QColor Rgb(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// Runs a modal box owned by owner, with Ok as the default button and Ctrl+C copying its text, and
// returns the button that ended it.
QMessageBox::StandardButton ShowUpdateBox(QWidget* owner, QMessageBox::Icon icon,
                                          std::u16string_view caption, std::u16string_view text,
                                          QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, ToQString(caption), ToQString(text), buttons, owner);
    box.setDefaultButton(QMessageBox::Ok);
    CopyTextOnCtrlC(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

// presenter_ is declared first, so it exists before createControls asks it for the output folder;
// it hears onCreated only at the end, once every control it may change exists.
QtMainWindow::QtMainWindow(RecordingControl& engine, Desktop& desktop, WebcamPreview& webcam,
                           SettingsStore& store, AcknowledgedVersionStore& acknowledged,
                           HttpClient& updateHttp, PresenterStart start, MainWindowParts parts)
    : presenter_(*this, desktop, engine, webcam, store, acknowledged, std::move(start)),
      settingsWindow_(*this),
      aboutWindow_(*this),
      images_(std::move(parts.images)),
      trayAvailable_(std::move(parts.trayAvailable)),
      updateHttp_(updateHttp) {
    setWindowTitle(QStringLiteral("kestrelia"));
    setWindowIcon(parts.icon);
    createMenus();
    createControls(parts.footerYear);
    // Until the window manager reports its frame, the frame is taken as zero; showEvent and
    // moveEvent correct the size afterwards.
    setFixedSize(FixedInnerSize({0, 0}, menuBar()->sizeHint().height()));
    durationTimer_.setInterval(kDurationTimerMs);
    connect(&durationTimer_, &QTimer::timeout, this, [this] { presenter_.onDurationTimer(); });
    tray_ = std::make_unique<TrayIcon>(presenter_, parts.icon);
    presenter_.onCreated();
}

// Finishes a window that is destroyed without having been closed; after a close this does nothing.
QtMainWindow::~QtMainWindow() {
    finishOnce();
}

void QtMainWindow::onAnotherCopyStarted() {
    presenter_.onCommand(kCommandTrayShow);
}

void QtMainWindow::onWebcamLost() {
    presenter_.onWebcamLost();
}

void QtMainWindow::onUpdateAvailable(const UpdateInfo& offer) {
    presenter_.onUpdateAvailable(offer);
}

void QtMainWindow::createMenus() {
    // Each action keeps its command id as data and sends it to the presenter when triggered; it is
    // returned so shortcuts can trigger it too.
    const auto addCommand = [this](QMenu* menu, const QString& text, uint16_t commandId) {
        QAction* action = menu->addAction(text);
        action->setData(commandId);
        connect(action, &QAction::triggered, this,
                [this, commandId] { presenter_.onCommand(commandId); });
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    addCommand(file, ToQString(kGeneralSettingsEntry), kCommandGeneralSettings);
    file->addSeparator();
    addCommand(file, QStringLiteral("E&xit"), kCommandExit);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = addCommand(help, QStringLiteral("&About ..."), kCommandAbout);
    // Accelerators of the Windows program; not listed in the menu there either.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::ALT | Qt::Key_Question), QKeySequence(Qt::ALT | Qt::Key_Slash)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, about, &QAction::trigger);
    }
}

void QtMainWindow::createControls(int footerYear) {
    // Every control is a child of this widget, placed at a fixed layout rectangle; its palette
    // fills the background with the layout's colour.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    QPalette background = client->palette();
    background.setColor(QPalette::Window, Rgb(kBackgroundRgb));
    client->setPalette(background);
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    addLabel(kTitleText, kTitleRect, UiFont::Title, Qt::AlignCenter, kLabelTextRgb, "title");

    // Button i sits in layout slot i and is stored at index i, the order buttonFor relies on; its
    // command id is also kept as the commandId property.
    for (size_t i = 0; i < kImageButtons.size(); ++i) {
        const ImageButtonPlace& place = kImageButtons[i];
        auto* button = new ImageTileButton(kImageButtonSize, kImageButtonCornerRadius, client);
        button->setObjectName(QStringLiteral("imageButton%1").arg(i));
        button->setGeometry(ToQRect(ImageButtonRect(static_cast<int>(i))));
        // A place's initialImage indexes the loaded pictures directly.
        button->setPicture(images_[static_cast<size_t>(place.initialImage)]);
        const uint16_t commandId = place.id;
        button->setProperty("commandId", commandId);
        connect(button, &QAbstractButton::clicked, this,
                [this, commandId] { presenter_.onCommand(commandId); });
        imageButtons_[i] = button;
    }

    addLabel(kFolderLabelText, kFolderLabelRect, UiFont::Normal, Qt::AlignLeft | Qt::AlignTop,
             kLabelTextRgb, "folderLabel");
    const std::u16string& folder = presenter_.outputFolder();
    folderField_ = new QLineEdit(ToQString(folder), client);
    folderField_->setObjectName(QStringLiteral("folderField"));
    folderField_->setReadOnly(true);
    folderField_->setGeometry(ToQRect(kFolderFieldRect));
    folderField_->setFont(UiQFont(UiFont::Normal));
    // The style sheet gives the field its frame and colours, including a grey for disabled text,
    // since setFolderControlsEnabled disables it.
    folderField_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; }"
                       " QLineEdit:disabled { color: %4; }")
            .arg(Rgb(kBackgroundRgb).name(), Rgb(kLabelTextRgb).name(),
                 QColor::fromRgba(kFieldFrameRgb).name(),
                 QColor::fromRgba(kDisabledFieldTextRgb).name()));

    browseButton_ = new DarkButton(ToQString(kBrowseText), client);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    browseButton_->setGeometry(ToQRect(kBrowseRect));
    browseButton_->setFont(UiQFont(UiFont::Normal));
    connect(browseButton_, &QAbstractButton::clicked, this,
            [this] { presenter_.onCommand(kCommandBrowse); });

    // Kept so setStatusCaption can change the text later.
    statusLabel_ = addLabel(kReadyCaption, kStatusRect, UiFont::Status,
                            Qt::AlignHCenter | Qt::AlignTop, kStatusCaptionRgb, "statusLabel");
    addLabel(FooterText(footerYear), kFooterRect, UiFont::Small, Qt::AlignHCenter | Qt::AlignTop,
             kLabelTextRgb, "footer");
}

// Puts the label on the central widget, so setCentralWidget must already have run; its colour goes
// through the WindowText role.
QLabel* QtMainWindow::addLabel(std::u16string_view text, const ControlRect& rect, UiFont font,
                               Qt::Alignment alignment, QRgb textRgb, const char* name) {
    auto* label = new QLabel(ToQString(text), centralWidget());
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(ToQRect(rect));
    label->setFont(UiQFont(font));
    label->setAlignment(alignment);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Rgb(textRgb));
    label->setPalette(colours);
    return label;
}

void QtMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // An empty trayAvailable counts as no tray; otherwise it is asked again on every minimise.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable_ &&
        trayAvailable_()) {
        // Hiding while the minimise is still being handled confuses some
        // window managers: the presenter hears of it once that is done.
        QMetaObject::invokeMethod(
            this, [this] { presenter_.onMinimized(); }, Qt::QueuedConnection);
    }
}

void QtMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    fitInsideFrame();
}

void QtMainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    fitInsideFrame();
}

// frameExtra is what the frame adds: a frame of 804x632 around a window of 800x600 gives 4x32, and
// FixedInnerSize uses it with the menu bar height to give the inner size.
void QtMainWindow::fitInsideFrame() {
    const QSize frameExtra = frameGeometry().size() - size();
    const QSize inner = FixedInnerSize(frameExtra, menuBar()->sizeHint().height());
    // Only a changed size is set, so repeated move events do not resize the window again.
    if (inner != size()) {
        setFixedSize(inner);
    }
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    finishOnce();
    event->accept();
}

// finished_ keeps the work to one run, since both closeEvent and the destructor call this.
void QtMainWindow::finishOnce() {
    if (finished_) {
        return;
    }
    finished_ = true;
    // Nothing is left to answer from the tray while the file is completed.
    tray_.reset();
    // When the presenter reports that it could not finish, the process ends at once with failure,
    // skipping every destructor and the finished signal.
    if (!presenter_.onDestroyed()) {
        // The file's writer hangs: the next start's recovery completes it.
        std::_Exit(EXIT_FAILURE);
    }
    // Reached only after the presenter has finished.
    emit finished();
}

// Maps the presenter's buttons to layout slots: Record 0, PauseResume 1, Microphone 4, Webcam 5;
// the Webcam case breaks to the shared return, so any value outside these cases also gets slot 5.
ImageTileButton& QtMainWindow::buttonFor(ImageButton button) {
    switch (button) {
        case ImageButton::Record:
            return *imageButtons_[0];
        case ImageButton::PauseResume:
            return *imageButtons_[1];
        case ImageButton::Microphone:
            return *imageButtons_[4];
        case ImageButton::Webcam:
            break;
    }
    return *imageButtons_[5];
}

void QtMainWindow::setStatusCaption(std::u16string_view caption) {
    statusLabel_->setText(ToQString(caption));
}

void QtMainWindow::setButtonImage(ImageButton button, ButtonImage image) {
    const QPixmap& picture = images_[static_cast<size_t>(image)];
    if (!picture.isNull()) {  // a picture that failed to load leaves the old one
        buttonFor(button).setPicture(picture);
    }
}

void QtMainWindow::setMicrophoneImage(ButtonImage image) {
    // Unlike setButtonImage, this sets the picture even when it failed to load.
    buttonFor(ImageButton::Microphone).setPicture(images_[static_cast<size_t>(image)]);
}

void QtMainWindow::setFolderControlsEnabled(bool enabled) {
    browseButton_->setEnabled(enabled);
    folderField_->setEnabled(enabled);
}

void QtMainWindow::startDurationTimer() {
    durationTimer_.start();
}

void QtMainWindow::stopDurationTimer() {
    durationTimer_.stop();
}

// tray_ is null once finishOnce has run, so presenter calls during shutdown change nothing.
void QtMainWindow::setTrayTooltip(std::u16string_view tooltip) {
    if (tray_) {
        tray_->setTooltip(tooltip);
    }
}

void QtMainWindow::setTrayDurationEntry(std::u16string_view entry) {
    if (tray_) {
        tray_->setDurationEntry(entry);
    }
}

std::u16string QtMainWindow::folderFieldText() {
    return FromQString(folderField_->text());
}

void QtMainWindow::setFolderFieldText(std::u16string_view folder) {
    folderField_->setText(ToQString(folder));
}

void QtMainWindow::hideWindow() {
    hide();
}

void QtMainWindow::showWindow() {
    show();
    raise();
    activateWindow();
}

void QtMainWindow::restoreWindow() {
    // showNormal also takes the window out of its minimised state, which show alone would leave as
    // it is.
    showNormal();
    raise();
    activateWindow();
}

void QtMainWindow::closeWindow() {
    close();
}

std::optional<ScreenRect> QtMainWindow::selectRegion() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, this answers as if the selection had been cancelled.
    if (screen == nullptr) {
        return std::nullopt;
    }
    return RunRegionSelector(*screen);
}

std::optional<FolderChoice> QtMainWindow::chooseFolder() {
    // The dialog opens at the folder now shown; an empty answer means it was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(this, ToQString(kSelectFolderTitle),
                                                             folderField_->text());
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return ChosenFolder(folder);
}

void QtMainWindow::showWarning(std::u16string_view text) {
    QMessageBox::warning(this, QStringLiteral("Kestrelia"), ToQString(text));
}

void QtMainWindow::showWebcamWarning(std::u16string_view text) {
    QMessageBox box(QMessageBox::Warning, ToQString(kWebcamWarningCaption), ToQString(text),
                    QMessageBox::Ok);
    box.exec();
}

void QtMainWindow::runSettingsDialog(PendingSettings& pending) {
    settingsWindow_.run(pending);
}

void QtMainWindow::runAboutDialog(const AboutTexts& texts) {
    aboutWindow_.run(texts);
}

void QtMainWindow::raiseSettingsDialog() {
    settingsWindow_.raise();
}

void QtMainWindow::raiseAboutDialog() {
    aboutWindow_.raise();
}

bool QtMainWindow::confirmUpdate(std::u16string_view text) {
    return ShowUpdateBox(this, QMessageBox::Information, kUpdatePromptCaption, text,
                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtMainWindow::showUpdateError(std::u16string_view text) {
    ShowUpdateBox(this, QMessageBox::Warning, kUpdateErrorCaption, text, QMessageBox::Ok);
}

void QtMainWindow::showUpdateFailed(std::u16string_view text) {
    ShowUpdateBox(this, QMessageBox::Critical, kUpdateFailedCaption, text, QMessageBox::Ok);
}

DownloadOutcome QtMainWindow::runDownload(const std::u16string& url,
                                          const std::optional<Sha256Digest>& expectedDigest) {
    // Drops the installer of any earlier download first, which removes its file, so at most one is
    // held.
    installer_.reset();
    // A file that does not succeed removes itself and its folder as it goes.
    std::unique_ptr<InstallerDownloadFile> file =
        InstallerDownloadFile::Create(url, TemporaryDirectory());
    // A file that cannot be made fails the download before any request is sent.
    if (!file) {
        return DownloadFailed(DownloadError::CannotWriteFile);
    }
    const DownloadOutcome outcome =
        DownloadWithProgress(*this, updateHttp_, url, expectedDigest, *file);
    // Only a completed download is kept; any other file is destroyed on return and removes itself.
    if (outcome.end == DownloadEnd::Succeeded) {
        installer_ = std::move(file);
    }
    return outcome;
}

bool QtMainWindow::launchInstaller() {
    // False when no download has succeeded since the last one was dropped.
    if (!installer_) {
        return false;
    }
    // The path stays bytes: $TMPDIR need not be UTF-8, and no QString may
    // stand between it and the opener.
    if (!OpenWithDesktop(installer_->path())) {
        installer_.reset();  // removes the file and its folder
        return false;
    }
    // The installer runs after this program has ended, so its file stays.
    installer_->keep();
    return true;
}

}  // namespace kestrelia

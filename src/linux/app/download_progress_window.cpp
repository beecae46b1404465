/*
 * Builds the non-modal update download dialog and keeps it centred on its owner. The constructor
 * lays out the status label, the progress bar and Cancel at fixed rectangles, and routes Cancel,
 * the close box and Escape through reject into cancelRequested. showCentred places the window
 * before showing it. showEvent and moveEvent place it again whenever the frame size differs from
 * the one last used, because the window manager adds the frame only later. showProgress updates
 * the text on every call, but updates the bar only when DownloadProgressBar yields a value.
 */
#include "linux/app/download_progress_window.h"

#include "core/dialogs/dialog_layout.h"
#include "core/dialogs/dialog_placement.h"
#include "core/update/download_progress_bar.h"
#include "core/update/update_texts.h"
#include "linux/widgets/qt_geometry.h"
#include "linux/widgets/qt_text.h"

namespace kestrelia {

DownloadProgressWindow::DownloadProgressWindow(QWidget& owner)
    // A parent makes it transient for the owner, so the window manager keeps
    // it above the owner; not being modal leaves the owner usable.
    : QDialog(owner.window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      status_(new QLabel(ToQString(kConnectingText), this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(ToQString(kCancelDownloadText), this)) {
    setWindowTitle(ToQString(kProgressWindowTitle));
    setModal(false);
    setFixedSize(kProgressClientWidth, kProgressClientHeight);
    status_->setObjectName(QStringLiteral("status"));
    status_->setGeometry(ToQRect(kProgressStatusRect));
    bar_->setObjectName(QStringLiteral("bar"));
    bar_->setGeometry(ToQRect(kProgressBarRect));
    // The bar sits at 0 of kUnknownSizeBarRange until a report with a known size replaces the
    // range.
    bar_->setRange(0, kUnknownSizeBarRange);
    bar_->setValue(0);
    bar_->setTextVisible(false);  // a smooth bar, without a percentage
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setGeometry(ToQRect(kProgressCancelRect));
    cancel_->setAutoDefault(false);
    // The close box and Escape reject the dialog, as Cancel does.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, &DownloadProgressWindow::cancelRequested);
}

void DownloadProgressWindow::showCentred() {
    placeOnOwner();
    show();
}

void DownloadProgressWindow::placeOnOwner() {
    // Records the frame thickness as known right now, so placeAgainIfFramed can tell when it
    // changes.
    placedFrame_ = frameGeometry().size() - size();
    const QSize outer = size() + placedFrame_;
    const QWidget& owner = *parentWidget();
    const ScreenPoint corner = PlacedOnOwner(ToScreenRect(owner.frameGeometry()), outer.width(),
                                             outer.height(), WorkAreaOf(owner));
    move(corner.x, corner.y);  // a window's position is its frame's
}

void DownloadProgressWindow::placeAgainIfFramed() {
    // Placing again only on a changed frame stops the cycle: the move made by placeOnOwner raises
    // a moveEvent, which then finds the frame unchanged.
    if (isVisible() && frameGeometry().size() - size() != placedFrame_) {
        placeOnOwner();
    }
}

void DownloadProgressWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeAgainIfFramed();
}

void DownloadProgressWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    placeAgainIfFramed();
}

void DownloadProgressWindow::showProgress(uint64_t receivedBytes, uint64_t announcedBytes) {
    status_->setText(ToQString(DownloadProgressText(receivedBytes, announcedBytes)));
    if (const auto bar = DownloadProgressBar(receivedBytes, announcedBytes)) {
        bar_->setRange(0, bar->range);
        bar_->setValue(bar->position);
    }
}

}  // namespace kestrelia

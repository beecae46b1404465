#include "linux/dialogs/owned_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>

#include "core/app/main_layout.h"
#include "core/dialogs/dialog_placement.h"
#include "linux/dialogs/dialog_size.h"
#include "linux/widgets/qt_geometry.h"
#include "linux/widgets/qt_text.h"

namespace kestrelia {

OwnedDialog::OwnedDialog(QWidget& owner, std::u16string_view title, QSize outerPx,
                         QSize neededInnerPx)
    // A parent makes it transient for the owner, so that the window manager
    // keeps it above the owner.
    : QWidget(owner.window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      outerPx_(outerPx),
      neededInnerPx_(neededInnerPx) {
    setWindowTitle(ToQString(title));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(kBackgroundRgb)));
    setPalette(background);
    setAutoFillBackground(true);
    setFixedSize(FixedDialogInnerSize(outerPx_, {0, 0}, neededInnerPx_));
}

void OwnedDialog::bringToFront() {
    showNormal();
    raise();
    activateWindow();
}

void OwnedDialog::placeOnOwner() {
    const QWidget& owner = *parentWidget();
    const ScreenPoint corner = PlacedOnOwner(ToScreenRect(owner.frameGeometry()), outerPx_.width(),
                                             outerPx_.height(), WorkAreaOf(owner));
    move(corner.x, corner.y);  // a window's position is its frame's
}

void OwnedDialog::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closed();
}

void OwnedDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitInsideFrame();
}

void OwnedDialog::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitInsideFrame();
}

void OwnedDialog::fitInsideFrame() {
    const QSize inner =
        FixedDialogInnerSize(outerPx_, frameGeometry().size() - size(), neededInnerPx_);
    if (inner != size()) {
        setFixedSize(inner);
    }
}

void RunUntilClosed(OwnedDialog& dialog) {
    QEventLoop loop;
    QObject::connect(&dialog, &OwnedDialog::closed, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog.placeOnOwner();
    dialog.show();
    // Ends early, as every loop of the thread does, when the application
    // quits: the main window closing while this one is open still ends the
    // program.
    loop.exec();
}

}  // namespace kestrelia

/*
 * Builds the tray icon and its menu and routes their use to MainPresenter. Each command entry
 * calls presenter.onCommand with its id when triggered, and a double-click on the icon calls
 * onTrayDoubleClick. The disabled duration entry is kept so setDurationEntry can change its text
 * later, and setTooltip replaces the ready tooltip set at construction.
 */
#include "linux/app/tray_icon.h"

#include "core/app/commands.h"
#include "core/app/main_presenter.h"
#include "core/app/status_display.h"
#include "linux/widgets/qt_text.h"

namespace kestrelia {

TrayIcon::TrayIcon(MainPresenter& presenter, const QIcon& icon) : icon_(icon) {
    addCommand(presenter, QStringLiteral("Show Window"), kCommandTrayShow);
    addCommand(presenter, QStringLiteral("Hide Window"), kCommandTrayHide);
    menu_.addSeparator();
    durationEntry_ = menu_.addAction(ToQString(kInitialDurationEntry));
    // Disabled, the entry only shows text and cannot be triggered.
    durationEntry_->setEnabled(false);
    menu_.addSeparator();
    addCommand(presenter, QStringLiteral("Exit"), kCommandTrayExit);

    // menu_ is declared before icon_, so the icon is destroyed first and never outlives the menu
    // it shows.
    icon_.setContextMenu(&menu_);
    icon_.setToolTip(ToQString(kReadyTooltip));
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [&presenter](QSystemTrayIcon::ActivationReason reason) {
                         // Other activation reasons, such as a single click, are ignored.
                         if (reason == QSystemTrayIcon::DoubleClick) {
                             presenter.onTrayDoubleClick();
                         }
                     });
    icon_.show();
}

TrayIcon::~TrayIcon() {
    icon_.hide();
}

QAction* TrayIcon::addCommand(MainPresenter& presenter, const QString& text, uint16_t commandId) {
    QAction* action = menu_.addAction(text);
    action->setData(commandId);
    QObject::connect(action, &QAction::triggered,
                     [&presenter, commandId] { presenter.onCommand(commandId); });
    return action;
}

void TrayIcon::setTooltip(std::u16string_view tooltip) {
    icon_.setToolTip(ToQString(tooltip));
}

void TrayIcon::setDurationEntry(std::u16string_view entry) {
    // durationEntry_ is set in the constructor, so it is never null here.
    durationEntry_->setText(ToQString(entry));
}

}  // namespace kestrelia

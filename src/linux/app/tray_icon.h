#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <string_view>

namespace kestrelia {

class MainPresenter;

// The notification-area icon and its menu: "Show Window", "Hide Window", the
// greyed duration line and "Exit". Entries and double-clicks go to the presenter.
class TrayIcon final {
  public:
    TrayIcon(MainPresenter& presenter, const QIcon& icon);
    ~TrayIcon();

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void setTooltip(std::u16string_view tooltip);
    void setDurationEntry(std::u16string_view entry);

    QMenu& menu() { return menu_; }
    QSystemTrayIcon& icon() { return icon_; }

  private:
    QAction* addCommand(MainPresenter& presenter, const QString& text, uint16_t commandId);

    QMenu menu_;
    QAction* durationEntry_ = nullptr;
    QSystemTrayIcon icon_;
};

}  // namespace kestrelia

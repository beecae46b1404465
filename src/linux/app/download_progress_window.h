#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>

#include <cstdint>

namespace kestrelia {

// The "Downloading Update..." window: a status line, a bar and Cancel,
// centred on the control window and kept above it, yet modal to nothing:
// the control window and the tray stay usable. User-interface thread only.
class DownloadProgressWindow final : public QDialog {
    Q_OBJECT

  public:
    explicit DownloadProgressWindow(QWidget& owner);

    // Shows the window centred on its owner's frame.
    void showCentred();
    // announcedBytes is 0 when the server gave no size: the bar then stays
    // at its start.
    void showProgress(uint64_t receivedBytes, uint64_t announcedBytes);

  signals:
    // Cancel, the close box or Escape.
    void cancelRequested();

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // Centres the window's frame, as far as it is known, on the owner's.
    void placeOnOwner();
    // Places it again once the window manager has framed it, whose frame
    // was not known when it was first placed.
    void placeAgainIfFramed();

    QSize placedFrame_;  // the frame the window was placed with
    QLabel* status_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

}  // namespace kestrelia

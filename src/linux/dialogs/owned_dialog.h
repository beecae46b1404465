#pragma once

#include <QSize>
#include <QWidget>

#include <string_view>

namespace kestrelia {

// A secondary window as the Windows program has them: dark, of fixed size,
// with a title and a close box only, owned by the main window and kept above
// it and other programs, yet blocking nothing: the main window stays usable.
// Lives on the user-interface thread.
class OwnedDialog : public QWidget {
    Q_OBJECT

  public:
    // outerPx includes the window manager's frame; neededInnerPx is what
    // the controls need whatever the frame takes.
    OwnedDialog(QWidget& owner, std::u16string_view title, QSize outerPx, QSize neededInnerPx);

    // Back in front, for a second opening while it is shown.
    void bringToFront();

  signals:
    // Closed by a button of its own, the close box or the application.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    friend void RunUntilClosed(OwnedDialog& dialog);

    void placeOnOwner();
    // Keeps the whole window at its outer size once the window manager has
    // told how thick its frame is.
    void fitInsideFrame();

    QSize outerPx_;
    QSize neededInnerPx_;
};

// Shows the window centred on its owner's frame and returns once it has
// closed, the application quits, or the owner has been destroyed and taken
// the window with it; so the window may be gone on return.
void RunUntilClosed(OwnedDialog& dialog);

}  // namespace kestrelia

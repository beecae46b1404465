/*
 * Helpers for dialog tests on a live X display: an owner window, a poller that hands a window to a
 * callback once it is exposed, and a click sent through xdotool. WhenShown works entirely from
 * QTimer callbacks, so it does nothing until an event loop runs, such as a dialog's own.
 */
#include "dialog_test_support.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace kestrelia::test_support {

TestOwner::TestOwner() : button_(new QPushButton(QStringLiteral("x"), this)) {
    setGeometry(100, 120, 521, 311);
    button_->setGeometry(4, 150, 20, 20);
    show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(this, kDialogWaitMs));
}

void TestOwner::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (onClose) {
        onClose();
    }
}

void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    const QDeadlineTimer deadline(kDialogWaitMs);
    // Checks every 20 ms until the window is exposed or kDialogWaitMs has passed. Either way, the
    // timer then stops and deletes itself.
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, find, act] {
        QWidget* window = find();
        const bool shown = window != nullptr && window->isVisible() &&
                           window->windowHandle() != nullptr && window->windowHandle()->isExposed();
        if (!shown && !deadline.hasExpired()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (!shown) {
            ADD_FAILURE() << "the window did not show";
            if (window != nullptr) {
                window->close();
            }
            return;
        }
        // act may close or destroy the window. The QPointer becomes null if the window is
        // destroyed, and as the single shot's context it cancels that timer along with the window.
        const QPointer<QWidget> guarded(window);
        act(*window);
        if (guarded && guarded->isVisible()) {
            QTimer::singleShot(kDialogWaitMs, guarded, [guarded] {
                ADD_FAILURE() << "the window stayed open";
                guarded->close();
            });
        }
    });
    poll->start();
}

bool ClickOnScreen(QPoint screenPoint) {
    // --sync waits until the pointer has reached the point before clicking. Any non-zero result,
    // including xdotool failing to start, gives false.
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                              QString::number(screenPoint.x()), QString::number(screenPoint.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

}  // namespace kestrelia::test_support

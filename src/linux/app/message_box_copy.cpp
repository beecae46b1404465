/*
 * Attaches a copy shortcut, parented to the box so it lives as long as the box, that writes
 * caption, blank line, text and a newline.
 */
#include "linux/app/message_box_copy.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>

namespace kestrelia {

void CopyTextOnCtrlC(QMessageBox& box) {
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        QGuiApplication::clipboard()->setText(box.windowTitle() + QStringLiteral("\n\n") +
                                              box.text() + QStringLiteral("\n"));
    });
}

}  // namespace kestrelia

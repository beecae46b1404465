/*
 * Builds the QFont for one UiFont from the chosen family and the size and weight listed for that
 * UiFont in kUiFonts.
 */
#include "linux/widgets/ui_fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include "linux/widgets/qt_text.h"

namespace kestrelia {

namespace {

QString UiFamily() {
    const QString preferred = ToQString(kUiFontFace);
    if (QFontDatabase::families().contains(preferred, Qt::CaseInsensitive)) {
        return preferred;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

QFont UiQFont(UiFont font) {
    QFont qfont(UiFamily());
    // With no matching entry, the font keeps Qt's default size and weight.
    for (const FontStyle& style : kUiFonts) {
        if (style.font == font) {
            qfont.setPixelSize(style.heightPx);
            qfont.setWeight(static_cast<QFont::Weight>(style.weight));
        }
    }
    return qfont;
}

}  // namespace kestrelia

/*
 * Shows the About window, a dialog of five centred labels laid out by the shared About line table,
 * with at most one open per AboutWindow. run blocks in a local event loop until the form closes. A
 * QPointer tracks the form, so it reads null once Qt has destroyed it.
 */
#include "linux/dialogs/about_window.h"

#include <QLabel>

#include <array>

#include "core/dialogs/dialog_texts.h"
#include "linux/dialogs/about_layout.h"
#include "linux/dialogs/owned_dialog.h"
#include "linux/widgets/qt_text.h"
#include "linux/widgets/ui_fonts.h"

namespace kestrelia {

class AboutForm final : public OwnedDialog {
  public:
    AboutForm(QWidget& owner, const AboutTexts& texts)
        : OwnedDialog(owner, kAboutTitle, {kAboutWidth, kAboutHeight},
                      {kAboutNeededWidth, kAboutNeededHeight}) {
        // The texts pair with kAboutLines by index, so their order must follow the table's rows;
        // the array's size ties the count to the table at compile time.
        const std::array<const std::u16string*, kAboutLines.size()> lines = {
            &texts.productName, &texts.version, &texts.description, &texts.site, &texts.notice};
        for (size_t i = 0; i < lines.size(); ++i) {
            const AboutLine& line = kAboutLines[i];
            auto* label = new QLabel(ToQString(*lines[i]), this);
            label->setObjectName(QStringLiteral("line%1").arg(i + 1));
            label->setGeometry(0, line.y, kAboutWidth, line.height);
            label->setFont(UiQFont(line.font));
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            QPalette colours = label->palette();
            colours.setColor(QPalette::WindowText, QColor::fromRgb(kAboutTextRgb));
            label->setPalette(colours);
        }
    }
};

AboutWindow::AboutWindow(QWidget& owner) : owner_(owner) {}

// A form still open goes with its AboutWindow; when Qt has already destroyed it, the pointer is
// null and the delete does nothing.
AboutWindow::~AboutWindow() {
    delete form_.data();
}

void AboutWindow::run(const AboutTexts& texts) {
    if (form_) {
        raise();
        return;
    }
    form_ = new AboutForm(owner_, texts);
    RunUntilClosed(*form_);
    // Gone already when the owner was destroyed meanwhile.
    delete form_.data();
}

void AboutWindow::raise() {
    if (form_) {
        form_->bringToFront();
    }
}

QWidget* AboutWindow::openWindow() const {
    return form_.data();
}

}  // namespace kestrelia

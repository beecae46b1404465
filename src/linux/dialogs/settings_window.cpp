/*
 * Builds and runs the settings window: labels, three drop-down lists and two buttons placed by the
 * shared settings layout, with rows and first selections from the core's settings rules. Apply
 * hands the three selected indices to ApplyRows on the caller's PendingSettings and closes; Close
 * calls no ApplyRows. SettingsWindow keeps at most one form at a time through a QPointer, and run
 * blocks in a local event loop until that form closes or is destroyed.
 */
#include "linux/dialogs/settings_window.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

#include "core/dialogs/dialog_texts.h"
#include "linux/dialogs/owned_dialog.h"
#include "linux/dialogs/settings_layout.h"
#include "linux/widgets/dark_button.h"
#include "linux/widgets/qt_geometry.h"
#include "linux/widgets/qt_text.h"
#include "linux/widgets/ui_fonts.h"

namespace kestrelia {

namespace {

// QColor::name gives the #rrggbb form the style sheet needs; fromRgb ignores any alpha byte in
// rgb.
QString Hex(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb)).name();
}

// The main window's font family at this window's own sizes.
QFont SettingsFont(int heightPx, int weight) {
    QFont font = UiQFont(UiFont::Normal);
    font.setPixelSize(heightPx);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace

// One opening of the window, with its controls. Its slots only pass the
// rows to the core's rules and close.
class SettingsForm final : public OwnedDialog {
  public:
    SettingsForm(QWidget& owner, PendingSettings& pending)
        : OwnedDialog(owner, kSettingsTitle, {kSettingsWidth, kSettingsHeight},
                      {kSettingsNeededWidth, kSettingsNeededHeight}),
          pending_(pending),
          normalFont_(SettingsFont(kSettingsNormalFont.heightPx, kSettingsNormalFont.weight)),
          headingFont_(SettingsFont(kSettingsHeadingFont.heightPx, kSettingsHeadingFont.weight)) {
        // Every control is a Qt child of the form, so it is deleted with the form; the object
        // names let each be found by name.
        addLabel(kSettingsHeading, kSettingsHeadingRect, headingFont_, Qt::AlignHCenter, "heading");
        addLabel(kResolutionLabel, kResolutionLabelRect, normalFont_, Qt::AlignLeft,
                 "resolutionLabel");
        resolution_ = addList(kResolutionListRect, "resolutionList");
        addLabel(kAudioDeviceLabel, kAudioDeviceLabelRect, normalFont_, Qt::AlignLeft,
                 "audioLabel");
        audio_ = addList(kAudioListRect, "audioList");
        addLabel(kWebcamPositionLabel, kWebcamPositionLabelRect, normalFont_, Qt::AlignLeft,
                 "webcamPositionLabel");
        webcamPosition_ = addList(kWebcamPositionListRect, "webcamPositionList");
        auto* close = addButton(kCloseButtonText, kCloseButtonRect, normalFont_, "closeButton");
        auto* apply = addButton(kApplySettingsText, kApplyButtonRect, headingFont_, "applyButton");

        for (std::u16string_view row : kResolutionRows) {
            resolution_->addItem(ToQString(row));
        }
        // The audio rows come from the pending device names through AudioRows, so the audio list's
        // indices are the ones ApplyRows later receives.
        for (const std::u16string& row : AudioRows(pending.deviceNames)) {
            audio_->addItem(ToQString(row));
        }
        for (std::u16string_view row : kWebcamPositionRows) {
            webcamPosition_->addItem(ToQString(row));
        }
        // A row past a list's end leaves it without a selection, as the
        // Windows list does; applying then stores 0.
        const SettingsRows rows = InitialRows(pending);
        resolution_->setCurrentIndex(rows.resolution);
        audio_->setCurrentIndex(rows.audio);
        webcamPosition_->setCurrentIndex(rows.webcamPosition);

        // Close only closes the window: closeEvent emits closed, which ends run's loop, and
        // ApplyRows is never called.
        connect(close, &QAbstractButton::clicked, this, &QWidget::close);
        connect(apply, &QAbstractButton::clicked, this, [this] { onApply(); });
    }

  private:
    void onApply() {
        // currentIndex is -1 for a list without a selection; the indices go in the order
        // resolution, audio, webcam position.
        ApplyRows(pending_, {resolution_->currentIndex(), audio_->currentIndex(),
                             webcamPosition_->currentIndex()});
        close();
    }

    void addLabel(std::u16string_view text, const ControlRect& rect, const QFont& font,
                  Qt::Alignment alignment, const char* name) {
        auto* label = new QLabel(ToQString(text), this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(ToQRect(rect));
        label->setFont(font);
        label->setAlignment(alignment | Qt::AlignTop);
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, QColor::fromRgb(kSettingsLabelTextRgb));
        label->setPalette(colours);
    }

    // The rect's height takes in the drop-down part: the field keeps its own
    // height and the drop-down shows as many rows as fit into the rest.
    QComboBox* addList(const ControlRect& rect, const char* name) {
        auto* list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setFont(normalFont_);
        // combobox-popup: 0 gives a list-style drop-down that honours setMaxVisibleItems; %1, %2
        // and %3 are the list background, text and frame colours.
        list->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3;"
                           " padding-left: 4px; combobox-popup: 0; }"
                           " QComboBox QAbstractItemView { background: %1; color: %2;"
                           " border: 1px solid %3; outline: 0; }")
                .arg(Hex(kSettingsListRgb), Hex(kSettingsListTextRgb),
                     QColor::fromRgba(DarkButton::kFrameRgb).name()));
        const int fieldHeight = list->sizeHint().height();
        list->setGeometry(rect.x, rect.y, rect.width, fieldHeight);
        // Rows are counted from the rect's height below the field; with a 150-pixel rect, a
        // 24-pixel field and a 16-pixel font, rows are 18 pixels and (150 - 24) / 18 = 7 show, and
        // a rect no taller than the field still shows one.
        const int rowHeight = QFontMetrics(normalFont_).height() + 2;
        list->setMaxVisibleItems(std::max(1, (rect.height - fieldHeight) / rowHeight));
        return list;
    }

    DarkButton* addButton(std::u16string_view text, const ControlRect& rect, const QFont& font,
                          const char* name) {
        auto* button = new DarkButton(ToQString(text), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(ToQRect(rect));
        button->setFont(font);
        return button;
    }

    // The caller's settings, which must outlive the form; run's caller keeps them alive while run
    // blocks.
    PendingSettings& pending_;
    QFont normalFont_;
    QFont headingFont_;
    QComboBox* resolution_ = nullptr;
    QComboBox* audio_ = nullptr;
    QComboBox* webcamPosition_ = nullptr;
};

SettingsWindow::SettingsWindow(QWidget& owner) : owner_(owner) {}

SettingsWindow::~SettingsWindow() {
    delete form_.data();
}

void SettingsWindow::run(PendingSettings& pending) {
    // A second call while a form is open only raises it and returns at once, while the first call
    // stays blocked in its loop.
    if (form_) {
        raise();
        return;
    }
    form_ = new SettingsForm(owner_, pending);
    RunUntilClosed(*form_);
    // Gone already when the owner was destroyed meanwhile.
    delete form_.data();
}

void SettingsWindow::raise() {
    if (form_) {
        form_->bringToFront();
    }
}

QWidget* SettingsWindow::openWindow() const {
    return form_.data();
}

}  // namespace kestrelia

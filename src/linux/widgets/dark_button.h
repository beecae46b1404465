#pragma once

#include <QAbstractButton>

namespace kestrelia {

// A flat push button painted like the Windows program's owner-drawn one:
// dark face, lighter when pressed, a one-pixel frame and centred light text.
// It looks the same when disabled, as the owner-drawn button does.
class DarkButton final : public QAbstractButton {
  public:
    explicit DarkButton(const QString& text, QWidget* parent = nullptr);

    static constexpr QRgb kFaceRgb = 0xFF242428;
    static constexpr QRgb kPressedFaceRgb = 0xFF3C3C42;
    static constexpr QRgb kFrameRgb = 0xFF46464C;
    static constexpr QRgb kTextRgb = 0xFFDCDCDC;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrelia

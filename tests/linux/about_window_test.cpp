/*
 * Checks the About window's look and its lifetime next to a test owner window. Each test hands
 * WhenShown a getter for the open window and a check to run on it, then calls the blocking run.
 * The check closes the window itself, and that close is what lets run return. The fixture builds
 * the owner first, then the window made from it, then the texts for the year 2031. A null
 * openWindow after run shows the window is gone by the time run returns.
 */
#include <QApplication>
#include <QLabel>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "core/app/product.h"
#include "core/dialogs/about_texts.h"
#include "core/dialogs/dialog_texts.h"
#include "dialog_test_support.h"
#include "linux/dialogs/about_layout.h"
#include "linux/dialogs/about_window.h"
#include "linux/dialogs/settings_window.h"
#include "linux/widgets/qt_text.h"
#include "linux/widgets/ui_fonts.h"

namespace kestrelia {
namespace {

using test_support::TestOwner;
using test_support::WhenShown;

// Members are built in declaration order, so the owner exists before about is made from it and is
// destroyed after it.
class AboutWindowTest : public ::testing::Test {
  protected:
    std::unique_ptr<TestOwner> owner = std::make_unique<TestOwner>();
    AboutWindow about{*owner};
    const AboutTexts texts = MakeAboutTexts(2031, kAboutDescriptionLinux);
};

TEST_F(AboutWindowTest, ShowsFiveCentredLinesInTheMainWindowFonts) {
    WhenShown(
        [this] { return about.openWindow(); },
        [&](QWidget& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("About Kestrelia"));
            // 340 x 180 over the owner's 521 x 311 at (100, 120).
            EXPECT_EQ(window.frameGeometry(), QRect(190, 185, 340, 180));
            // Equal minimum and maximum sizes mean the window cannot be resized.
            EXPECT_EQ(window.minimumSize(), window.maximumSize());
            EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_EQ(window.windowHandle()->transientParent(), owner->windowHandle());
            // No active modal widget while About is open, so it blocks no other window.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

            // Entry i is matched to the label whose object name is line followed by i + 1, from
            // top to bottom.
            const struct {
                QString text;
                QRect rect;
                UiFont font;
            } lines[] = {
                {QStringLiteral("Kestrelia"), {0, 20, 340, 30}, UiFont::Title},
                {QStringLiteral("Version ") + ToQString(kRunningVersion),
                 {0, 58, 340, 20},
                 UiFont::Semibold},
                {QStringLiteral("Screen Recorder for Linux"), {0, 84, 340, 18}, UiFont::Normal},
                {ToQString(texts.site), {0, 108, 340, 18}, UiFont::Normal},
                {QStringLiteral("\u00A9 2031 Kestrelia. All rights reserved."),
                 {0, 132, 340, 18},
                 UiFont::Small},
            };
            const auto labels = window.findChildren<QLabel*>();
            // Exactly five labels, so the window carries no text beyond these lines.
            ASSERT_EQ(labels.size(), 5);
            for (int i = 0; i < 5; ++i) {
                const QLabel& label =
                    *window.findChild<QLabel*>(QStringLiteral("line%1").arg(i + 1));
                SCOPED_TRACE(label.text().toStdString());
                EXPECT_EQ(label.text(), lines[i].text);
                EXPECT_EQ(label.geometry(), lines[i].rect);
                EXPECT_EQ(label.font(), UiQFont(lines[i].font));
                EXPECT_TRUE(label.alignment().testFlag(Qt::AlignHCenter));
                // rgb() keeps the alpha byte, which is 0xFF for an opaque colour, so the expected
                // value includes it.
                EXPECT_EQ(label.palette().color(QPalette::WindowText).rgb(), 0xFFD2D2D7u);
            }
            const QImage picture = window.grab().toImage();
            // OR-ing in full alpha compares only the colour of the background pixel near the
            // corner, away from every label.
            EXPECT_EQ(picture.pixel(4, 4) | 0xFF000000u, 0xFF2D2D30u);
            window.close();  // the close box; there is no button
        });
    about.run(texts);
    EXPECT_EQ(about.openWindow(), nullptr);
}

// About can open over the settings window; each closes on its own.
TEST_F(AboutWindowTest, OpensOverTheSettingsWindowAndClosesAlone) {
    // The settings window is opened first, and About is opened and closed from inside its check.
    SettingsWindow settings(*owner);
    PendingSettings pending;
    bool aboutReturned = false;
    WhenShown([&] { return settings.openWindow(); },
              [&](QWidget& settingsWindow) {
                  WhenShown([this] { return about.openWindow(); },
                            [](QWidget& aboutWindow) { aboutWindow.close(); });
                  about.run(texts);
                  // Set only once the nested About run has returned, while the settings window is
                  // still open.
                  aboutReturned = true;
                  EXPECT_TRUE(settingsWindow.isVisible());
                  settingsWindow.close();
              });
    settings.run(pending);
    EXPECT_TRUE(aboutReturned);
    EXPECT_EQ(settings.openWindow(), nullptr);
}

}  // namespace
}  // namespace kestrelia

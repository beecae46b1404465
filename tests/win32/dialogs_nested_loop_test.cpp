#include <windows.h>

#include <gtest/gtest.h>

#include "core/dialogs/dialog_texts.h"
#include "dialog_test_support.h"
#include "win32/dialogs/about_window.h"
#include "win32/dialogs/settings_window.h"

namespace kestrelia {
namespace {

using namespace test_support;

// How the dialogs' nested loops share the thread's one quit message with
// each other and with the control window's loop.
class DialogLoopTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(settings_.handle(), nullptr);
        EXPECT_EQ(about_.handle(), nullptr);
    }

    HWND settingsWindow() const { return settings_.handle(); }
    HWND aboutWindow() const { return about_.handle(); }
    bool runAbout() {
        return about_.run(owner_->handle(), MakeAboutTexts(2031, kAboutDescriptionWindows), fonts_);
    }

    std::unique_ptr<OwnerWindow> owner_ = std::make_unique<OwnerWindow>(RECT{100, 50, 620, 360});
    HFONT font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    AboutFonts fonts_{font_, font_, font_, font_};
    SettingsWindow settings_{GetModuleHandleW(nullptr)};
    AboutWindow about_{GetModuleHandleW(nullptr)};
    PendingSettings pending_ = OpenPendingSettings({}, std::vector<std::u16string>{u"USB"});
    DialogDriver driver_;
};

// The owner going away (the tray's "Exit") takes the dialog with it: the
// loop ends and returns, and the owner's caller passes the quit on.
TEST_F(DialogLoopTest, EndsWhenTheOwnerIsDestroyed) {
    driver_.whenOpen([this] { return settingsWindow(); }, [this](HWND) { owner_.reset(); });
    EXPECT_TRUE(settings_.run(owner_->handle(), pending_));
    EXPECT_FALSE(pending_.applied);
    EXPECT_EQ(TakeQuit(), -1) << "the dialog's own quit ended its loop";

    owner_ = std::make_unique<OwnerWindow>(RECT{100, 50, 620, 360});
    driver_.whenOpen([this] { return aboutWindow(); }, [this](HWND) { owner_.reset(); });
    EXPECT_TRUE(runAbout());
    EXPECT_EQ(TakeQuit(), -1);
}

// A quit for the outer loop (the program asked to end) does not close the
// dialog under the user's hands; it is passed on once the dialog closes.
TEST_F(DialogLoopTest, AQuitForTheOuterLoopWaitsUntilTheDialogCloses) {
    driver_.whenOpen([this] { return settingsWindow(); },
                     [this](HWND) {
                         PostQuitMessage(7);
                         // Timers come after the quit, so by now this loop has taken it.
                         driver_.whenOpen([this] { return settingsWindow(); },
                                          [](HWND dialog) {
                                              EXPECT_TRUE(IsWindowVisible(dialog));
                                              SendMessageW(GetDlgItem(dialog, kApplySettingsId),
                                                           BM_CLICK, 0, 0);
                                          });
                     });
    EXPECT_TRUE(settings_.run(owner_->handle(), pending_));
    EXPECT_TRUE(pending_.applied);
    EXPECT_EQ(TakeQuit(), 7);
}

// About opened over the settings window, then the settings window closed:
// About stays open, and closing it ends both loops, innermost first.
TEST_F(DialogLoopTest, ClosingTheOuterDialogFirstEndsBothLoopsInTurn) {
    bool aboutRan = false;
    driver_.whenOpen(
        [this] { return settingsWindow(); },
        [&](HWND settings) {
            driver_.whenOpen(
                [this] { return aboutWindow(); },
                [this, settings](HWND about) {
                    SendMessageW(GetDlgItem(settings, kCloseSettingsId), BM_CLICK, 0, 0);
                    EXPECT_EQ(settingsWindow(), nullptr);
                    driver_.whenOpen([this] { return aboutWindow(); },
                                     [about](HWND stillOpen) {
                                         EXPECT_EQ(stillOpen, about);
                                         SendMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
                                     });
                });
            aboutRan = runAbout();
        });
    EXPECT_TRUE(settings_.run(owner_->handle(), pending_));
    EXPECT_TRUE(aboutRan);
    EXPECT_FALSE(pending_.applied);
    EXPECT_EQ(TakeQuit(), -1);
}

}  // namespace
}  // namespace kestrelia

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "xvfb_server.h"

namespace kestrelia {
namespace {

// A private Xvfb and one QApplication on it for the whole test program: the
// windows get real X11 windows, positions and input, on no one else's
// display. No window manager runs there, so a window's frame is its inside.
class DialogDisplayEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = test_support::XvfbServer::Start("1280x1024x24");
        ASSERT_NE(server_, nullptr) << "Xvfb did not start";
        setenv("DISPLAY", server_->displayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        application_.reset();
        server_.reset();
    }

  private:
    int argc_ = 1;
    char name_[16] = "dialog_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<test_support::XvfbServer> server_;
    std::unique_ptr<QApplication> application_;
};

const auto* const kDialogDisplay =
    ::testing::AddGlobalTestEnvironment(new DialogDisplayEnvironment);

}  // namespace
}  // namespace kestrelia

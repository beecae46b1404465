/*
 * Starts one Xvfb at 1600x900x24 for the whole test program through a gtest global environment
 * registered at static initialization. SetUp points DISPLAY at that server and QT_QPA_PLATFORM at
 * xcb, then creates the QApplication. TearDown destroys the application before the server.
 * QtXvfbDisplay hands out the display name stored in SetUp.
 */
#include "qt_on_xvfb.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "xvfb_server.h"

namespace kestrelia::test_support {
namespace {

// Empty until the environment's SetUp runs.
std::string displayName;  // set once, before the first test

class QtOnXvfbEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = XvfbServer::Start(std::to_string(kXvfbScreenWidth) + "x" +
                                    std::to_string(kXvfbScreenHeight) + "x24");
        ASSERT_NE(server_, nullptr) << "Xvfb did not start";
        displayName = server_->displayName();
        setenv("DISPLAY", displayName.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // argc_ and argv_ are members because QApplication keeps references to them for its whole
        // lifetime.
        application_ = std::make_unique<QApplication>(argc_, argv_);
        // Otherwise closing the last window of one test could quit the application.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        // The application goes first, while its X server is still there.
        application_.reset();
        server_.reset();
    }

  private:
    int argc_ = 1;
    // A writable array, because argv takes char* and not const char*.
    char name_[16] = "webcam_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<QApplication> application_;
};

// gtest takes ownership of the environment; the pointer is kept only so that the call runs at
// static initialization.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtOnXvfbEnvironment);

}  // namespace

const std::string& QtXvfbDisplay() {
    return displayName;
}

}  // namespace kestrelia::test_support

#pragma once

#include <gtest/gtest.h>

#include "win32/capture/media_foundation_session.h"

namespace kestrelia::test_support {

// Media Foundation for each test, as the application has it on its
// user-interface thread.
class MediaFoundationTest : public ::testing::Test {
  private:
    MediaFoundationSession session_;
};

}  // namespace kestrelia::test_support

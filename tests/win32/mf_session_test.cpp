#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "win32/capture/media_foundation_session.h"

namespace kestrelia {
namespace {

// Runs body on a thread of its own, whose COM state no other test touches.
template <class Body>
void OnFreshThread(Body body) {
    std::thread(body).join();
}

TEST(MediaFoundationSession, UninitialisesTheComItInitialised) {
    OnFreshThread([] {
        { const MediaFoundationSession session; }
        // S_OK, not S_FALSE: nothing was left initialised.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    });
}

// On a thread already in the multithreaded apartment the session's own
// initialisation fails; it must not end the apartment it found.
TEST(MediaFoundationSession, LeavesAnApartmentItFoundAlone) {
    OnFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        { const MediaFoundationSession session; }
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
    });
}

}  // namespace
}  // namespace kestrelia

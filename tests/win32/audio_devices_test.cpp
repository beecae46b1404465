#include <windows.h>

#include <gtest/gtest.h>

#include "win32/audio/audio_capture_devices.h"

namespace kestrelia {
namespace {

// Run by with_pulse_server.sh --no-server: Wine finds no sound server, as
// on a machine without a microphone.
TEST(EnumerateAudioCaptureDevices, ListsNothingWhenThereIsNoAudioServer) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_TRUE(EnumerateAudioCaptureDevices().empty());
    CoUninitialize();
}

}  // namespace
}  // namespace kestrelia

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win32/audio/audio_capture_devices.h"

namespace kestrelia {
namespace {

// Run by with_pulse_server.sh, whose server has the sources "USB" twice,
// "Micro de l'équipe" and an output "Kestrelia_Test_Speakers". Wine adds
// endpoints of its own (a default one, the output's monitor) and its order
// changes from run to run, so the names are checked, not their places.
class PulseServerDevices : public ::testing::Test {
  protected:
    static std::vector<std::u16string> SortedDevices() {
        std::vector<std::u16string> names = EnumerateAudioCaptureDevices();
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PulseServerDevices, ListsEveryInputOnceWithDuplicatesAndNonAsciiNames) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::vector<std::u16string> names = SortedDevices();
    EXPECT_EQ(std::count(names.begin(), names.end(), u"USB"), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Micro de l'\u00E9quipe"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Kestrelia_Test_Speakers"), 0)
        << "an output is not an input";
    // Each call reads the devices afresh rather than adding to an old list.
    EXPECT_EQ(SortedDevices(), names);
    CoUninitialize();
}

// The caller owns the apartment; without one the enumerator cannot be
// made, and the list is empty instead of an error.
TEST_F(PulseServerDevices, ListsNothingWithoutComOnTheThread) {
    EXPECT_TRUE(EnumerateAudioCaptureDevices().empty());
}

}  // namespace
}  // namespace kestrelia

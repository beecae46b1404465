#pragma once

#include <string>
#include <vector>

namespace kestrelia {

// The friendly names of the active audio input endpoints, in the order the
// system lists them, duplicates kept. Reads the devices afresh on every
// call, so one plugged in since the last call is there. Needs COM on the
// calling thread; whatever fails only shortens the list, down to empty.
std::vector<std::u16string> EnumerateAudioCaptureDevices();

}  // namespace kestrelia

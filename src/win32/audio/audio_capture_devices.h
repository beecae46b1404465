#pragma once

#include <string>
#include <vector>

namespace kestrelia {

// The friendly names of the active audio input endpoints, in the order the
// system lists them, duplicates kept. Reads the devices afresh on every
// call, so one plugged in since the last call is there. Needs COM on the
// calling thread; whatever fails only shortens the list, down to empty.
std::vector<std::u16string> EnumerateAudioCaptureDevices();

// An active input endpoint: the id that names it for as long as it exists
// (what a capture opens and the settings remember), and its friendly name.
struct AudioCaptureEndpoint {
    std::u16string id;
    std::u16string name;
};

// As EnumerateAudioCaptureDevices, with each endpoint's id.
std::vector<AudioCaptureEndpoint> EnumerateAudioCaptureEndpoints();

}  // namespace kestrelia

#pragma once

#include <string>
#include <vector>

namespace kestrelia {

// The descriptions of the sound server's input sources, in the server's
// order, duplicates kept; monitors of output sinks are left out. Asked
// afresh at every call, on the calling thread, from the server that
// PULSE_SERVER or the client configuration names; a server is never
// started for it. Without a server, or when the whole answer has not come
// within timeoutMs, the list is empty: the caller then offers no device.
std::vector<std::u16string> ListAudioInputs(int timeoutMs = 1000);

// The same sources with the server's name of each, which identifies it
// for recording however the list is ordered.
struct AudioSource {
    std::string name;
    std::u16string description;
};
std::vector<AudioSource> ListAudioSources(int timeoutMs = 1000);

}  // namespace kestrelia

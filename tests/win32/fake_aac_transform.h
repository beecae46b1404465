#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <vector>

namespace kestrelia::test_support {

// What the fake encoder transform does, and what it saw.
struct FakeAacBehaviour {
    // The AudioSpecificConfig it states in its output type's user data;
    // none when empty.
    std::vector<uint8_t> audioSpecificConfig;
    // Input types it refuses, for a factory that must try the next one.
    bool refuseInput = false;
};

// Registers, for this process only, an AAC encoder transform that behaves
// as Microsoft's is documented to: PCM 16-bit 48 kHz in, one "frame" out
// for every 1024 frames of sound, the remainder at the drain, the output
// type's user data a HEAACWAVEINFO tail with its AudioSpecificConfig. Each
// frame's bytes are its index (4 bytes) then the channel count, so a test
// can tell the frames apart. Like a real transform it refuses input while
// a frame waits to be taken. Unregistered when this goes.
class LocalFakeAacEncoder {
  public:
    explicit LocalFakeAacEncoder(FakeAacBehaviour behaviour);
    ~LocalFakeAacEncoder();
    LocalFakeAacEncoder(const LocalFakeAacEncoder&) = delete;
    LocalFakeAacEncoder& operator=(const LocalFakeAacEncoder&) = delete;

    bool registered() const { return registered_; }

  private:
    IClassFactory* factory_;
    bool registered_ = false;
};

}  // namespace kestrelia::test_support

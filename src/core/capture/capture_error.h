#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelia {

// Why a recording could not start, or why it ended early. Failures travel as
// values between threads and layers; nothing throws across them.
enum class CaptureError : uint8_t {
    Ok,
    DisplayUnavailable,  // the screen cannot be opened for grabbing
    GrabFailed,          // one frame could not be grabbed (the recording goes on)
    OutputUnwritable,    // the file cannot be created in the output folder
    EncoderUnavailable,  // the video encoder cannot be opened for this size
    DiskFull,            // the file system ran out of space while writing
    WriteFailed,         // any other failure to encode or write
    ThreadFailed,        // the capture thread could not be started
    AlreadyRecording,    // start while a recording runs
    OutputExists,        // a file of that name is already there; it is left alone
    PortalUnavailable,   // no ScreenCast portal answers on the session bus
    ChoiceCancelled,     // the user cancelled the portal's choice of screen
    PortalFailed,        // the portal or PipeWire could not start the screen's stream
    StreamEnded,         // the screen's stream ended while recording (what was recorded is kept)
    RegionTooLarge,      // the region is larger than can be grabbed, encoded or held in memory
};

// The cause, worded to end a sentence: "... because <reason>."
std::u16string_view CaptureErrorReason(CaptureError error);

// The cause as a sentence of its own: "The disk is full."
std::u16string CaptureErrorText(CaptureError error);

}  // namespace kestrelia

#pragma once

#include <atomic>
#include <string_view>

#include "core/capture/capture_engine.h"

namespace kestrelia {

enum class CapturePriority {
    Usual,     // nothing was granted; the thread goes on as it was
    Raised,    // a nice level below ordinary programs'
    RealTime,  // round-robin real-time scheduling, ahead of every ordinary thread
};

std::string_view CapturePriorityName(CapturePriority priority);

// Asks that the calling thread be scheduled ahead of ordinary programs, so
// that a busy machine does not make it late for its frames: real-time by
// itself where the process may (root, RLIMIT_RTPRIO), else through
// RealtimeKit as PipeWire and PulseAudio do; failing both, a raised nice
// level, by itself or through RealtimeKit. Refusals are normal on many
// systems and say nothing. The thread does little per frame and sleeps
// between frames; should it ever hold a core for half of RealtimeKit's time
// limit without sleeping, it goes back to ordinary scheduling rather than
// have the kernel kill the process at the limit.
CapturePriority RaiseThisCaptureThread();

// Whether RaiseThisCaptureThread can be expected to succeed, asked before
// the recording starts so that the encoder's priority can be set beside
// it: the process may make threads real-time (root, RLIMIT_RTPRIO) or
// RealtimeKit answers. Asked once a process; the answer is kept.
bool CaptureThreadCanBeRaised();

// The encoder's nice steps below the process (LinuxEncoderOptions) to go
// with the capture thread's expected priority.
int32_t EncoderNiceStepsBesideCaptureThread();

// Starts threads as StdThreadStarter does, each raising itself first; what
// it was granted goes to granted, when given, which must outlive them.
ThreadStarter CapturePriorityThreadStarter(std::atomic<CapturePriority>* granted = nullptr);

// For the threads that convert bands of a frame while the capture thread
// waits for them: raised as it is, as far as the process may do so by
// itself. Not through RealtimeKit, whose time limit is watched for the one
// capture thread; these threads only ever run while it waits, so at a usual
// priority they would make it late in its place.
ThreadStarter ConversionHelperThreadStarter();

}  // namespace kestrelia

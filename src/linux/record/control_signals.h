#pragma once

#include <signal.h>

namespace kestrelia {

enum class ControlSignal { None, Stop, TogglePause };

// SIGINT and SIGTERM stop the recording, SIGUSR1 toggles the pause. The
// signals are blocked from construction on, before any other thread exists,
// so every thread inherits the mask and only waitFor ever takes them: no
// handler runs inside the capture or encoder threads.
class ControlSignals {
  public:
    ControlSignals();
    ~ControlSignals();

    ControlSignals(const ControlSignals&) = delete;
    ControlSignals& operator=(const ControlSignals&) = delete;

    // Waits up to timeoutMs for one of the signals.
    ControlSignal waitFor(int timeoutMs);

  private:
    sigset_t controlSet_;
    sigset_t previousMask_;
};

}  // namespace kestrelia

/*
 * Blocks the three control signals in the constructing thread and takes them synchronously through
 * sigtimedwait; the destructor restores the mask saved at construction.
 */
#include "linux/record/control_signals.h"

#include <pthread.h>

#include <ctime>

namespace kestrelia {

ControlSignals::ControlSignals() {
    sigemptyset(&controlSet_);
    sigaddset(&controlSet_, SIGINT);
    sigaddset(&controlSet_, SIGTERM);
    sigaddset(&controlSet_, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &controlSet_, &previousMask_);
}

ControlSignals::~ControlSignals() {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

ControlSignal ControlSignals::waitFor(int timeoutMs) {
    // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500000000 ns; 0 only
    // polls, as OpenPortal's stillWanted uses it.
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
    switch (sigtimedwait(&controlSet_, nullptr, &timeout)) {
        case SIGINT:
        case SIGTERM:
            return ControlSignal::Stop;
        case SIGUSR1:
            return ControlSignal::TogglePause;
        default:
            return ControlSignal::None;  // timeout or interrupted
    }
}

}  // namespace kestrelia

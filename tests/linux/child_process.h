#pragma once

#include <sys/types.h>

#include <chrono>

namespace kestrelia::test_support {

// True once the child has ended, and then reaped.
bool ChildHasEnded(pid_t pid);

// Asks the child to end with SIGTERM and reaps it. A child still there
// after gracePeriod is killed: a server that hangs on its way out (Xvfb
// does, rarely, on a busy machine) must not hold up a test that has passed.
// Returns false when it had to be killed.
bool StopChild(pid_t pid, std::chrono::milliseconds gracePeriod = std::chrono::seconds(20));

}  // namespace kestrelia::test_support

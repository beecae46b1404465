/*
 * Gives the plain starter: each body runs on a new std::thread.
 */
#include "core/capture/thread_starter.h"

#include <utility>

namespace kestrelia {

ThreadStarter StdThreadStarter() {
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

}  // namespace kestrelia

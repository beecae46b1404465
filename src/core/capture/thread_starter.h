#pragma once

#include <functional>
#include <thread>

namespace kestrelia {

// Starts a thread of the recording; may throw std::system_error like
// std::thread. A platform's starter can raise each thread's priority first.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

ThreadStarter StdThreadStarter();

}  // namespace kestrelia

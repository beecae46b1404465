#pragma once

namespace kestrelia {

// How the engine tells the controlling thread that the file of a recording
// that ended is complete. post is called on the thread that completed it
// and must return at once: each platform posts to its user-interface
// thread, which then asks the engine to complete the stop.
class FinishNotice {
  public:
    virtual ~FinishNotice() = default;
    virtual void post() = 0;
};

}  // namespace kestrelia

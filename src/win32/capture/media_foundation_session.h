#pragma once

namespace kestrelia {

// COM (single-threaded apartment) and Media Foundation for the lifetime of
// this object. The application makes one on its user-interface thread before
// the capture engine and keeps it until the engine is gone; the capture
// thread relies on it and initialises nothing itself.
class MediaFoundationSession {
  public:
    MediaFoundationSession();
    ~MediaFoundationSession();
    MediaFoundationSession(const MediaFoundationSession&) = delete;
    MediaFoundationSession& operator=(const MediaFoundationSession&) = delete;

  private:
    // A failed start is not reported: the writer's open fails later with a
    // reason of its own. Only what started is shut down, so that a thread
    // already in another apartment keeps its COM.
    bool comInitialised_;
    bool mediaFoundationStarted_;
};

}  // namespace kestrelia

#pragma once

#include <windows.h>
#include <dshow.h>

#include "win32/capture/com_ptr.h"

namespace kestrelia {

// True for the preview graph's events after which it shows nothing more:
// its camera was unplugged (EC_DEVICE_LOST with 0; 1 says it came back), or
// streaming stopped on an error (EC_ERRORABORT, EC_ERRORABORTEX).
bool EndsPreview(long eventCode, LONG_PTR param2);

// Watches a filter graph's events through a window message: the graph posts
// `message` to the window whenever it queues one, and the window procedure
// calls takeEnding. User-interface thread, like the graph.
class GraphEventWatch {
  public:
    GraphEventWatch() = default;
    ~GraphEventWatch() { stop(); }

    GraphEventWatch(const GraphEventWatch&) = delete;
    GraphEventWatch& operator=(const GraphEventWatch&) = delete;

    // False when the graph has no event queue or refuses the window.
    bool watch(IGraphBuilder* graph, HWND window, UINT message);
    // Empties the graph's queue; true when one of its events ends the
    // preview. Nothing while not watching.
    bool takeEnding();
    // Leaves the graph's events alone; safe when not watching.
    void stop();

  private:
    ComPtr<IMediaEventEx> events_;
};

}  // namespace kestrelia

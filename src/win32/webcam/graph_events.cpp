#include "win32/webcam/graph_events.h"

#include <evcode.h>

#include <utility>

namespace kestrelia {

bool EndsPreview(long eventCode, LONG_PTR param2) {
    switch (eventCode) {
        case EC_DEVICE_LOST:
            return param2 == 0;
        case EC_ERRORABORT:
        case EC_ERRORABORTEX:
            return true;
        default:
            return false;
    }
}

bool GraphEventWatch::watch(IGraphBuilder* graph, HWND window, UINT message) {
    stop();
    ComPtr<IMediaEventEx> events;
    if (graph == nullptr ||
        FAILED(graph->QueryInterface(IID_IMediaEventEx,
                                     reinterpret_cast<void**>(events.GetAddressOf()))) ||
        FAILED(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<long>(message),
                                       0))) {
        return false;
    }
    events_ = std::move(events);
    return true;
}

bool GraphEventWatch::takeEnding() {
    bool ending = false;
    if (!events_) {
        return ending;
    }
    // One message may stand for several events, and a message may come for
    // events an earlier call already took: read until the queue is empty,
    // without waiting.
    long eventCode = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (events_->GetEvent(&eventCode, &param1, &param2, 0) == S_OK) {
        ending = ending || EndsPreview(eventCode, param2);
        events_->FreeEventParams(eventCode, param1, param2);
    }
    return ending;
}

void GraphEventWatch::stop() {
    if (events_) {
        // No message may reach a window that goes before the graph does.
        events_->SetNotifyWindow(0, 0, 0);
        events_.Reset();
    }
}

}  // namespace kestrelia

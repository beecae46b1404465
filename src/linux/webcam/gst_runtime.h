#pragma once

namespace kestrelia {

// Starts GStreamer the first time any thread asks and tells whether it
// runs. A process whose GStreamer could not start keeps getting false.
bool GstRunning();

}  // namespace kestrelia

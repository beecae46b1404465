#pragma once

namespace kestrelia {

// Initialises libcurl once for the process, from whichever thread asks
// first; false when it could not be. Never cleaned up: the update check's
// thread is not waited for at exit and may still be inside libcurl.
bool CurlReady();

}  // namespace kestrelia

/*
 * Starts COM in a single-threaded apartment, then Media Foundation, and on destruction undoes them
 * in reverse order, only those that started.
 */
#include "win32/capture/media_foundation_session.h"

#include <windows.h>
#include <mfapi.h>

namespace kestrelia {

MediaFoundationSession::MediaFoundationSession()
    : comInitialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
      mediaFoundationStarted_(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {}

MediaFoundationSession::~MediaFoundationSession() {
    if (mediaFoundationStarted_) {
        MFShutdown();
    }
    if (comInitialised_) {
        CoUninitialize();
    }
}

}  // namespace kestrelia

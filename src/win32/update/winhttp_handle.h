#pragma once

#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace kestrelia {

struct WinHttpHandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
// A session, connection or request handle. Declared in the order of opening,
// so that leaving a scope closes them request first, session last.
using WinHttpHandle = std::unique_ptr<void, WinHttpHandleCloser>;

}  // namespace kestrelia

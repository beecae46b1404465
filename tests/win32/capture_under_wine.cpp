/*
 * Detects Wine by looking for the wine_get_version export that Wine's ntdll.dll has and Windows'
 * lacks.
 */
#include "capture_under_wine.h"

#include <windows.h>

namespace kestrelia::test_support {

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kestrelia::test_support

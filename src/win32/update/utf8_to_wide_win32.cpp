#include <windows.h>

#include "core/update/utf8.h"

namespace kestrelia {

std::u16string Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    // The system reads the input as NUL-terminated, so it needs its own copy
    // with a terminator; conversion stops at the first NUL either way.
    const std::string terminated(utf8);
    const int unitsWithNul = MultiByteToWideChar(CP_UTF8, 0, terminated.c_str(), -1, nullptr, 0);
    if (unitsWithNul <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(unitsWithNul), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, terminated.c_str(), -1, wide.data(), unitsWithNul) <= 0) {
        return {};
    }
    wide.resize(static_cast<size_t>(unitsWithNul - 1));
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace kestrelia

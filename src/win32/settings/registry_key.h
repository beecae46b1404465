/*
 * Owns an open registry key and closes it with RegCloseKey on destruction or reset.
 */
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kestrelia {

struct RegistryKeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using RegistryKeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

}  // namespace kestrelia

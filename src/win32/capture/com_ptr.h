#pragma once

#include <wrl/client.h>

namespace kestrelia {

// Every COM reference lives in one of these, so no path can leak one.
template <class Interface>
using ComPtr = Microsoft::WRL::ComPtr<Interface>;

}  // namespace kestrelia

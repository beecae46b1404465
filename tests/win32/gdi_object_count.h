#pragma once

#include <cstdint>

namespace kestrelia::test_support {

// How many GDI objects this process holds now.
int64_t LiveGdiObjects();

}  // namespace kestrelia::test_support

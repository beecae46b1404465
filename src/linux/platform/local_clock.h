#pragma once

#include "core/app/output_path.h"

namespace kestrelia {

// The local wall-clock time now, as the C library reports it.
LocalTime CurrentLocalTime();

}  // namespace kestrelia

#pragma once

#include "core/mp4/byte_sink.h"
#include "core/mp4/byte_source.h"

namespace kestrelia {

// One open file, read and written in place: the recording's file from its
// exclusive creation until it is finished, so that nothing ever has to open
// it again by name.
class ByteFile : public ByteSource, public ByteSink {};

}  // namespace kestrelia

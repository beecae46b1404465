#pragma once

#include "core/mp4/byte_source.h"

namespace kestrelia {

// What the first boxes of a file say about who wrote it and in what form,
// learnt with a few small reads before anything else of it is parsed.
struct Mp4FileHead {
    bool writtenHere = false;  // its ftyp lists this program's writer brand
    // Its moov announces fragments (has mvex): the form a recording is in
    // until it is finished, whoever wrote it.
    bool fragmented = false;
};

Mp4FileHead ReadMp4FileHead(ByteSource& file);

}  // namespace kestrelia

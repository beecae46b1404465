// A file as the finisher may find it after a crash, a full disk or worse:
// it is finished or refused, never written outside its own boxes. Refused,
// it is left as it was; finished, it is one run of whole boxes ending in the
// new moov, and a second finish refuses it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_finaliser.h"
#include "memory_byte_file.h"

using kestrelia::CaptureError;
using kestrelia::Mp4Type;
using kestrelia::test_support::MemoryByteFile;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The header write lands inside the moov box that the input had there.
void RequireInsideMoov(const std::vector<uint8_t>& original, const MemoryByteFile::Write& write) {
    Require(write.offset <= original.size() && original.size() - write.offset >= 16);
    const auto header = kestrelia::ReadMp4BoxHeader(std::span(original).subspan(write.offset),
                                                    original.size() - write.offset);
    Require(header && header->type == Mp4Type("moov") && write.length <= header->size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> original(data, data + size);
    MemoryByteFile file(original);
    if (kestrelia::FinaliseFragmentedMp4(file, file) != CaptureError::Ok) {
        Require(file.writes.empty() && file.contents() == original);
        return 0;
    }
    Require(file.writes.size() == 2 && file.truncations.size() == 1);
    Require(file.truncations[0] <= original.size());
    Require(file.writes[0].offset == file.truncations[0]);
    RequireInsideMoov(original, file.writes[1]);

    const std::vector<uint8_t> finished = file.contents();
    const auto boxes = kestrelia::SplitMp4Boxes(finished);
    Require(boxes && !boxes->empty() && boxes->back().type == Mp4Type("moov") &&
            boxes->back().whole.data() == finished.data() + file.writes[0].offset);

    MemoryByteFile again(finished);
    Require(kestrelia::FinaliseFragmentedMp4(again, again) == CaptureError::WriteFailed);
    return 0;
}

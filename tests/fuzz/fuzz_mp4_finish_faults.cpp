// The finisher on a file whose reads, writes, flushes and cuts fail where the
// fuzz input says, as a disk that fills up or goes away does: a failed read
// may fill part of its bytes, a failed write may land part of its bytes
// (except writes of up to 16 bytes, which the finisher relies on being whole
// or absent, like a sector). However it ends, nothing recorded is lost: the
// file is finished exactly as on a healthy disk, or it is left so that the
// next finish on a healthy disk makes a file with the same media and the
// same index (after a refusal, untouched). That next file may carry the
// regular moov of the failed finish as opaque bytes inside its mdat.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/mp4/byte_file.h"
#include "core/mp4/mp4_box.h"
#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_finaliser.h"
#include "memory_byte_file.h"

using kestrelia::CaptureError;
using kestrelia::test_support::MemoryByteFile;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Which call of each kind fails (counting from 0; beyond the calls made,
// none does), and how.
struct FaultPlan {
    uint16_t failingRead = 0;
    uint8_t readFillPer255 = 0;  // how much of a failed read is filled
    uint8_t failingWrite = 0;
    uint8_t writtenPer255 = 0;  // how much of a failed write lands
    CaptureError writeError = CaptureError::WriteFailed;
    uint8_t failingFlush = 0;
    uint8_t failingTruncate = 0;
    bool sizeUnknown = false;

    static FaultPlan From(FuzzedDataProvider& input) {
        FaultPlan plan;
        plan.failingRead = input.ConsumeIntegral<uint16_t>();
        plan.readFillPer255 = input.ConsumeIntegral<uint8_t>();
        plan.failingWrite = input.ConsumeIntegralInRange<uint8_t>(0, 8);
        plan.writtenPer255 = input.ConsumeIntegral<uint8_t>();
        plan.writeError = input.ConsumeBool() ? CaptureError::DiskFull : CaptureError::WriteFailed;
        plan.failingFlush = input.ConsumeIntegralInRange<uint8_t>(0, 8);
        plan.failingTruncate = input.ConsumeIntegralInRange<uint8_t>(0, 8);
        plan.sizeUnknown = input.ConsumeIntegralInRange<uint8_t>(0, 15) == 0;
        return plan;
    }
};

size_t Part(size_t length, uint8_t per255) {
    return length * per255 / 255;
}

// The finisher's one open file, failing as planned; what does land, lands in
// the memory file underneath.
class FaultyByteFile final : public kestrelia::ByteFile {
  public:
    FaultyByteFile(MemoryByteFile& file, const FaultPlan& plan) : file_(file), plan_(plan) {}

    std::optional<uint64_t> sizeBytes() override {
        return plan_.sizeUnknown ? std::nullopt : file_.sizeBytes();
    }
    std::optional<uint64_t> allocatedBytes() override { return file_.allocatedBytes(); }
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override {
        if (reads_++ != plan_.failingRead) {
            return file_.readAt(offset, bytes);
        }
        const std::span<uint8_t> filled = bytes.first(Part(bytes.size(), plan_.readFillPer255));
        if (!filled.empty()) {
            static_cast<void>(file_.readAt(offset, filled));
        }
        return false;
    }
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        if (writes_++ != plan_.failingWrite) {
            return file_.writeAt(offset, bytes);
        }
        const size_t landed = bytes.size() <= 16 ? 0 : Part(bytes.size(), plan_.writtenPer255);
        if (landed > 0) {
            Require(file_.writeAt(offset, bytes.first(landed)) == CaptureError::Ok);
        }
        return plan_.writeError;
    }
    CaptureError truncate(uint64_t lengthBytes) override {
        if (truncations_++ != plan_.failingTruncate) {
            return file_.truncate(lengthBytes);
        }
        return CaptureError::WriteFailed;
    }
    CaptureError flush() override {
        if (flushes_++ != plan_.failingFlush) {
            return file_.flush();
        }
        return CaptureError::WriteFailed;
    }

  private:
    MemoryByteFile& file_;
    const FaultPlan plan_;
    unsigned reads_ = 0;
    unsigned writes_ = 0;
    unsigned flushes_ = 0;
    unsigned truncations_ = 0;
};

// The file finished on a healthy disk, or nothing when it is refused there.
std::optional<std::vector<uint8_t>> FinishedOnAHealthyDisk(const std::vector<uint8_t>& bytes) {
    MemoryByteFile file(bytes);
    if (kestrelia::FinaliseFragmentedMp4(file, file) != CaptureError::Ok) {
        return std::nullopt;
    }
    return file.contents();
}

// Whether refinished holds the healthy finish's media and index: the same
// bytes up to where that finish put its moov, except the header that made
// the fragments one mdat, and that same moov as its last box.
bool SameMediaAndIndex(const std::vector<uint8_t>& refinished, const std::vector<uint8_t>& healthy,
                       const kestrelia::Mp4FinishPlan& plan) {
    const auto boxes = kestrelia::SplitMp4Boxes(refinished);
    if (!boxes || boxes->empty() || boxes->back().type != kestrelia::Mp4Type("moov") ||
        !std::ranges::equal(boxes->back().whole, plan.moov) ||
        refinished.size() < plan.moovOffset) {
        return false;
    }
    const uint64_t headerEnd = plan.mediaBoxOffset + plan.mediaBoxHeader.size();
    for (uint64_t at = 0; at < plan.moovOffset; ++at) {
        if ((at < plan.mediaBoxOffset || at >= headerEnd) && refinished[at] != healthy[at]) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The plan is read from the input's end, so that a recording given as a
    // seed stays a recording, cut a little short.
    FuzzedDataProvider input(data, size);
    const FaultPlan faults = FaultPlan::From(input);
    const std::vector<uint8_t> original = input.ConsumeRemainingBytes<uint8_t>();

    const std::optional<std::vector<uint8_t>> healthy = FinishedOnAHealthyDisk(original);
    MemoryByteFile disk(original);
    FaultyByteFile faulty(disk, faults);
    const CaptureError result = kestrelia::FinaliseFragmentedMp4(faulty, faulty);
    const std::vector<uint8_t> after = disk.contents();

    if (!healthy) {
        // Not a file to finish: refused whatever the disk does, and untouched.
        Require(result != CaptureError::Ok && after == original);
        return 0;
    }
    if (result == CaptureError::Ok) {
        Require(after == *healthy);
        return 0;
    }
    // Failed part way: finished already (only a last flush failed), or the
    // next finish on a healthy disk keeps everything.
    if (after == *healthy) {
        return 0;
    }
    MemoryByteFile planned(original);
    const auto finishPlan = kestrelia::PlanMp4Finish(planned);
    const auto refinished = FinishedOnAHealthyDisk(after);
    Require(finishPlan && refinished && SameMediaAndIndex(*refinished, *healthy, *finishPlan));
    return 0;
}

// The writer's input side as encoders might misbehave: any sizes, times,
// key frame flags, parameter sets and NAL units, and with a sound track any
// sound frames, times, priming and configuration between the pictures. Whatever comes in, the
// file on disk is at every step empty or a fragmented MP4 that can be
// finished, and a finish that succeeds leaves an ordinary MP4.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "core/mp4/fragmented_mp4_layout.h"
#include "core/mp4/fragmented_mp4_writer.h"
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

// Reads the input as a little program: each step a flags byte, a signed
// time step, a length and that many bytes of access unit.
class Input {
  public:
    explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return position_ >= bytes_.size(); }
    uint8_t byte() { return empty() ? 0 : bytes_[position_++]; }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    std::span<const uint8_t> take(size_t count) {
        count = std::min(count, bytes_.size() - position_);
        const auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

void RequireFinishableOrEmpty(MemoryByteFile& file) {
    const std::vector<uint8_t> bytes = file.contents();
    if (bytes.empty()) {
        return;
    }
    MemoryByteFile copy(bytes);
    const auto layout = kestrelia::ReadFragmentedMp4Layout(copy);
    Require(layout && layout->usableLength == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input({data, size});
    MemoryByteFile file(std::vector<uint8_t>{});
    kestrelia::VideoTrackFormat format{input.u16(), input.u16(), {}};
    const uint8_t setup = input.byte();
    if (setup & 1) {
        const auto sets = input.take(input.byte());
        format.parameterSetsAnnexB.assign(sets.begin(), sets.end());
    }
    kestrelia::FragmentedMp4WriterLimits limits;
    limits.fragmentSpan90k = input.u16();
    limits.maxFragmentSpan90k = input.u16() * 4;
    limits.maxFragmentBytes = input.u16() * 16 + 1;
    limits.maxFragmentSamples = input.byte() + 1;
    std::optional<kestrelia::AacTrackFormat> sound;
    if (setup & 2) {
        sound.emplace();
        sound->channelCount = static_cast<int8_t>(input.byte());
        sound->primingSamples = input.u16();
        const auto config = input.take(input.byte() & 0x3F);
        sound->audioSpecificConfig.assign(config.begin(), config.end());
    }
    kestrelia::FragmentedMp4Writer writer =
        sound ? kestrelia::FragmentedMp4Writer(file, format, *sound, limits)
              : kestrelia::FragmentedMp4Writer(file, format, limits);

    int64_t decodeTime = 0;
    int64_t soundTime = 0;
    while (!input.empty()) {
        const uint8_t flags = input.byte();
        if (flags & 0x10) {
            soundTime += static_cast<int16_t>(input.u16()) * ((flags & 0x40) ? 100 : 1);
            const auto frame = input.take(input.u16() & 0x3FFF);
            if (flags & 0x20) {
                file.failNextWrite = CaptureError::DiskFull;
            }
            const CaptureError written = writer.writeAudio({frame, soundTime});
            file.failNextWrite.reset();
            if (written == CaptureError::Ok) {
                RequireFinishableOrEmpty(file);
            }
            continue;
        }
        decodeTime += static_cast<int16_t>(input.u16()) * ((flags & 0x40) ? 1000 : 1);
        const int64_t presentationTime = decodeTime + static_cast<int8_t>(input.byte());
        const auto unit = input.take(input.u16() & 0x0FFF);
        if (flags & 0x20) {
            file.failNextWrite = CaptureError::DiskFull;
        }
        const CaptureError written =
            writer.write({unit, decodeTime, presentationTime, (flags & 1) != 0});
        file.failNextWrite.reset();
        if (written == CaptureError::Ok) {
            RequireFinishableOrEmpty(file);
        }
    }
    const CaptureError finished = writer.finish(3000);
    if (finished == CaptureError::Ok) {
        const std::vector<uint8_t> bytes = file.contents();
        const auto boxes = kestrelia::SplitMp4Boxes(bytes);
        Require(boxes && boxes->size() == 3 && (*boxes)[2].type == Mp4Type("moov"));
        MemoryByteFile again(bytes);
        Require(kestrelia::FinaliseFragmentedMp4(again, again) == CaptureError::WriteFailed);
    }
    return 0;
}

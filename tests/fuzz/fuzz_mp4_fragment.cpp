// One movie fragment after a good one, parsed into the track's sample table
// and listed in a regular moov. A damaged fragment is refused without a
// trace in the table; an accepted one lists its data after itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fragmented_mp4_fixture.h"
#include "mp4/mp4_fragment_parser.h"
#include "mp4/mp4_moov_builder.h"

namespace {

using namespace kestrelia;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const test_support::FixtureFile& GoodFile() {
    static const test_support::FixtureFile file =
        test_support::BuildFragmentedMp4({{0, {{512, 10, 0, true}, {512, 20, 0, false}}}});
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const test_support::FixtureFile& good = GoodFile();
    const std::span<const uint8_t> bytes(good.bytes);
    const Mp4TrackDefaults trex{1, 1, 512, 100, 0x00010000};
    Mp4SampleTable table;
    uint64_t nextDecodeTime = 0;
    Require(AppendMp4Fragment(
                bytes.subspan(good.moofOffsets[0], good.mdatOffsets[0] - good.moofOffsets[0]),
                good.moofOffsets[0], trex, table, nextDecodeTime)
                .has_value());

    const uint64_t moofOffset = good.fileSize();
    const auto range =
        AppendMp4Fragment(std::span(data, size), moofOffset, trex, table, nextDecodeTime);
    if (!range) {
        Require(table.samples.size() == 2 && table.chunks.size() == 1 && nextDecodeTime == 1024);
        return 0;
    }
    Require(range->begin >= moofOffset + size && range->begin <= range->end);
    uint64_t listed = 0;
    for (const Mp4Chunk& chunk : table.chunks) {
        listed += chunk.sampleCount;
    }
    Require(listed == table.samples.size());
    static_cast<void>(BuildRegularMoov(bytes.subspan(good.moovOffset, good.moovSize), table));
    return 0;
}

// One movie fragment after a good one, parsed into the sample tables of a
// picture and a sound track and listed in a regular moov. A damaged fragment is refused without a
// trace in the table; an accepted one lists its data after itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/mp4/mp4_fragment_parser.h"
#include "core/mp4/mp4_moov_builder.h"
#include "fragmented_mp4_fixture.h"

namespace {

using namespace kestrelia;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const test_support::FixtureFile& GoodFile() {
    test_support::FixtureOptions twoTracks;
    twoTracks.trackCount = 2;
    twoTracks.trexForEveryTrack = true;
    static const test_support::FixtureFile file = test_support::BuildFragmentedMp4(
        {{0, {{512, 10, 0, true}, {512, 20, 0, false}}}}, twoTracks);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const test_support::FixtureFile& good = GoodFile();
    const std::span<const uint8_t> bytes(good.bytes);
    const Mp4TrackDefaults trex[] = {{1, 1, 512, 100, 0x00010000}, {2, 1, 1024, 0, 0}};
    std::vector<Mp4SampleTable> tables(2);
    std::vector<uint64_t> nextDecodeTimes(2, 0);
    Require(AppendMp4Fragment(
                bytes.subspan(good.moofOffsets[0], good.mdatOffsets[0] - good.moofOffsets[0]),
                good.moofOffsets[0], trex, tables, nextDecodeTimes)
                .has_value());

    const uint64_t moofOffset = good.fileSize();
    const auto range =
        AppendMp4Fragment(std::span(data, size), moofOffset, trex, tables, nextDecodeTimes);
    if (!range) {
        Require(tables[0].samples.size() == 2 && tables[0].chunks.size() == 1 &&
                nextDecodeTimes[0] == 1024 && tables[1].samples.empty() &&
                tables[1].chunks.empty() && nextDecodeTimes[1] == 0);
        return 0;
    }
    Require(range->begin >= moofOffset + size && range->begin <= range->end);
    for (const Mp4SampleTable& table : tables) {
        uint64_t listed = 0;
        for (const Mp4Chunk& chunk : table.chunks) {
            listed += chunk.sampleCount;
        }
        Require(listed == table.samples.size());
    }
    static_cast<void>(BuildRegularMoov(bytes.subspan(good.moovOffset, good.moovSize), tables));
    return 0;
}

/*
 * Builds the bytes that open a movie fragment: a moof with its mfhd and one traf per run, followed
 * by the header of the mdat that carries the runs' sample data. Each trun gets a zero data offset
 * at first, and its position is recorded. Once the moof is complete and its length is known, each
 * offset is patched to the start of its run's data. The first run begins just past the mdat
 * header, and each later run begins after the bytes of the runs before it. The caller writes the
 * sample data itself, after these bytes and in the order of the runs.
 */
#include "core/mp4/mp4_movie_fragment.h"

#include <limits>

#include "core/mp4/mp4_bytes.h"

namespace kestrelia {
namespace {

// This tfhd flag makes each trun's data offset count from the first byte of the moof.
constexpr uint32_t kDefaultBaseIsMoof = 0x020000;
// data offset, then per sample: duration, size, flags, composition offset
constexpr uint32_t kRunFields = 0x000F01;
// A key frame depends on no other; any other frame does and is no sync point.
constexpr uint32_t kSyncSampleFlags = 0x02000000;
constexpr uint32_t kOtherSampleFlags = 0x01010000;

uint64_t RunBytes(const Mp4TrackRun& run) {
    uint64_t bytes = 0;
    for (const Mp4FragmentSample& sample : run.samples) {
        bytes += sample.size;
    }
    return bytes;
}

// Writes value big-endian over four bytes that are already present, starting at `at`, which here
// is always a recorded data-offset placeholder.
void PutU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

}  // namespace

std::vector<uint8_t> BuildMovieFragmentHeader(uint32_t sequenceNumber,
                                              const std::vector<Mp4TrackRun>& runs) {
    Mp4Writer moof;
    std::vector<size_t> dataOffsetFields;
    moof.beginBox(Mp4Type("moof"));
    moof.beginFullBox(Mp4Type("mfhd"), 0, 0);
    moof.u32(sequenceNumber);
    moof.endBox();
    uint64_t dataBytes = 0;
    for (const Mp4TrackRun& run : runs) {
        moof.beginBox(Mp4Type("traf"));
        moof.beginFullBox(Mp4Type("tfhd"), 0, kDefaultBaseIsMoof);
        moof.u32(run.trackId);
        moof.endBox();
        moof.beginFullBox(Mp4Type("tfdt"), 1, 0);
        moof.u64(run.baseDecodeTime);
        moof.endBox();
        // Version 1: composition offsets are signed.
        moof.beginFullBox(Mp4Type("trun"), 1, kRunFields);
        moof.u32(static_cast<uint32_t>(run.samples.size()));
        // The position is an index into the moof's bytes because the moof box starts at index 0 of
        // this writer.
        dataOffsetFields.push_back(moof.data().size());
        moof.u32(0);  // known once the moof is complete
        for (const Mp4FragmentSample& sample : run.samples) {
            moof.u32(sample.duration);
            moof.u32(sample.size);
            moof.u32(sample.isSync ? kSyncSampleFlags : kOtherSampleFlags);
            // A negative offset is stored as its two's complement, which a version 1 trun reads
            // back as signed.
            moof.u32(static_cast<uint32_t>(sample.compositionOffset));
        }
        moof.endBox();  // trun
        moof.endBox();  // traf
        dataBytes += RunBytes(run);
    }
    moof.endBox();
    std::vector<uint8_t> bytes = moof.take();

    // An mdat header is 8 bytes: a 32-bit size and the type. When the size would pass 32 bits, the
    // header takes 16 bytes instead: a size field of 1, the type, and a 64-bit size.
    const uint64_t smallMdat = dataBytes + 8;
    const bool needs64 = smallMdat > std::numeric_limits<uint32_t>::max();
    // For example, with a 200-byte moof and runs of 1000 and 500 bytes, the mdat size is 1508 and
    // the offsets are 208 and 1208.
    uint64_t dataOffset = bytes.size() + (needs64 ? 16 : 8);
    for (size_t i = 0; i < runs.size(); ++i) {
        PutU32At(bytes, dataOffsetFields[i], static_cast<uint32_t>(dataOffset));
        dataOffset += RunBytes(runs[i]);
    }
    Mp4Writer mdat;
    if (needs64) {
        mdat.u32(1);
        mdat.u32(Mp4Type("mdat"));
        mdat.u64(dataBytes + 16);
    } else {
        mdat.u32(static_cast<uint32_t>(smallMdat));
        mdat.u32(Mp4Type("mdat"));
    }
    bytes.insert(bytes.end(), mdat.data().begin(), mdat.data().end());
    return bytes;
}

}  // namespace kestrelia

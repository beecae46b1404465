/*
 * Builds fragmented MP4 files in memory for tests: a file-type box, a movie box whose tracks carry
 * empty sample tables, and for each requested fragment a movie-fragment box followed by a
 * media-data box filled with bytes that depend on each sample's running number. Options shape the
 * movie box, its timescales, track count and ids and extends box, and the returned FixtureFile
 * records where the movie box and each fragment and media-data box begin. Box sizes come from
 * Mp4Writer's begin and end pairs, so each begin must be closed in order.
 */
#include "fragmented_mp4_fixture.h"

#include "core/mp4/mp4_bytes.h"
#include "core/mp4/mp4_init_segment.h"

namespace kestrelia::test_support {
namespace {

void WriteFtyp(Mp4Writer& out, bool writerBrand) {
    out.beginBox(Mp4Type("ftyp"));
    out.u32(Mp4Type("isom"));
    // Minor version 0x200, then the compatible brands; the writer's own brand is added only when
    // asked for.
    out.u32(0x200);
    for (const char* brand : {"isom", "iso6", "mp41", "avc1"}) {
        out.u32(Mp4Type(brand));
    }
    if (writerBrand) {
        out.u32(Mp4Type(kWriterBrand));
    }
    out.endBox();
}

void WriteTrak(Mp4Writer& out, uint32_t trackId, uint32_t mediaTimescale) {
    out.beginBox(Mp4Type("trak"));
    // Flags 3 mark the track enabled and in the movie.
    out.beginFullBox(Mp4Type("tkhd"), 0, 3);
    out.u32(0);  // creation
    out.u32(0);  // modification
    out.u32(trackId);
    out.u32(0);  // reserved
    out.u32(0);  // duration
    // Zeros for the reserved bytes, layer, alternate group, volume, reserved and the 36-byte
    // matrix, then width 160 and height 120 in 16.16 fixed point.
    out.zeros(8 + 2 + 2 + 2 + 2 + 36);
    out.u32(160 << 16);
    out.u32(120 << 16);
    out.endBox();
    out.beginBox(Mp4Type("edts"));
    // An edit list with no entries.
    out.beginFullBox(Mp4Type("elst"), 0, 0);
    out.u32(0);
    out.endBox();
    out.endBox();
    out.beginBox(Mp4Type("mdia"));
    out.beginFullBox(Mp4Type("mdhd"), 0, 0);
    out.u32(0);
    out.u32(0);
    out.u32(mediaTimescale);
    out.u32(0);       // duration
    out.u16(0x55C4);  // language: und
    out.u16(0);
    out.endBox();
    out.beginFullBox(Mp4Type("hdlr"), 0, 0);
    out.u32(0);
    out.u32(Mp4Type("vide"));
    out.zeros(12);
    out.u8(0);  // empty name
    out.endBox();
    out.beginBox(Mp4Type("minf"));
    out.beginFullBox(Mp4Type("vmhd"), 0, 1);
    out.zeros(8);
    out.endBox();
    out.beginBox(Mp4Type("stbl"));
    // One sample entry: an avc1 box with its data reference index and 70 zero bytes for the rest
    // of the visual sample entry header.
    out.beginFullBox(Mp4Type("stsd"), 0, 0);
    out.u32(1);
    out.beginBox(Mp4Type("avc1"));
    out.zeros(6);
    out.u16(1);  // data reference index
    out.zeros(70);
    out.endBox();
    out.endBox();
    // The sample tables stay empty, since the fragments carry the samples.
    for (const char* table : {"stts", "stsc", "stco"}) {
        out.beginFullBox(Mp4Type(table), 0, 0);
        out.u32(0);
        out.endBox();
    }
    // stsz takes a default sample size and a count, both zero.
    out.beginFullBox(Mp4Type("stsz"), 0, 0);
    out.u32(0);
    out.u32(0);
    out.endBox();
    out.endBox();  // stbl
    out.endBox();  // minf
    out.endBox();  // mdia
    out.endBox();  // trak
}

void WriteMoov(Mp4Writer& out, const FixtureOptions& options) {
    out.beginBox(Mp4Type("moov"));
    out.beginFullBox(Mp4Type("mvhd"), 0, 0);
    out.u32(0);
    out.u32(0);
    out.u32(options.movieTimescale);
    out.u32(0);  // duration
    out.u32(0x00010000);
    out.u16(0x0100);
    out.zeros(10 + 36 + 24);
    // One past the highest id the loop gives when ids differ.
    out.u32(options.trackId + options.trackCount);
    out.endBox();
    const auto trackId = [&](int i) {
        return options.trackId + (options.sameTrackIds ? 0 : static_cast<uint32_t>(i));
    };
    for (int i = 0; i < options.trackCount; ++i) {
        WriteTrak(out, trackId(i), options.mediaTimescale);
    }
    if (options.withMvex) {
        out.beginBox(Mp4Type("mvex"));
        // Without trexForEveryTrack only the first track gets a trex box.
        for (int i = 0; i < (options.trexForEveryTrack ? options.trackCount : 1); ++i) {
            out.beginFullBox(Mp4Type("trex"), 0, 0);
            out.u32(trackId(i));
            out.u32(1);  // sample description index
            out.u32(0);
            out.u32(0);
            out.u32(0);
            out.endBox();
        }
        out.endBox();
    }
    out.endBox();
}

// The non-sync bit in trun's per-sample flags.
constexpr uint32_t kNonSync = 0x00010000;

}  // namespace

// Every byte of sample n is 0x11 + 7n in 8 bits, so sample 2 is filled with 0x1F.
uint8_t SampleFill(size_t sampleNumber) {
    return static_cast<uint8_t>(0x11 + sampleNumber * 7);
}

FixtureFile BuildFragmentedMp4(const std::vector<FixtureFragment>& fragments,
                               const FixtureOptions& options) {
    FixtureFile file;
    Mp4Writer out;
    WriteFtyp(out, options.writerBrand);
    file.moovOffset = out.data().size();
    WriteMoov(out, options);
    file.moovSize = out.data().size() - file.moovOffset;
    // sampleNumber runs across all fragments, and the mfhd sequence starts at 1.
    size_t sampleNumber = 0;
    uint32_t sequence = 1;
    for (const FixtureFragment& fragment : fragments) {
        // Each moof is built in its own writer so its final size is known before the trun data
        // offset is patched in.
        file.moofOffsets.push_back(out.data().size());
        Mp4Writer moof;
        moof.beginBox(Mp4Type("moof"));
        moof.beginFullBox(Mp4Type("mfhd"), 0, 0);
        moof.u32(sequence++);
        moof.endBox();
        moof.beginBox(Mp4Type("traf"));
        // No base data offset is written, so trun's data offset counts from the start of this
        // moof.
        moof.beginFullBox(Mp4Type("tfhd"), 0, 0x020000);  // default-base-is-moof
        moof.u32(options.trackId);
        moof.endBox();
        // A fragment without decodeTime gets no tfdt box.
        if (fragment.decodeTime) {
            moof.beginFullBox(Mp4Type("tfdt"), 1, 0);
            moof.u64(*fragment.decodeTime);
            moof.endBox();
        }
        // Version 1 makes composition offsets signed; each is stored as its 32-bit two's
        // complement.
        moof.beginFullBox(Mp4Type("trun"), 1, 0x000F01);  // offset, duration, size, flags, cts
        moof.u32(static_cast<uint32_t>(fragment.samples.size()));
        const size_t dataOffsetField = moof.data().size();
        moof.u32(0);  // known once the moof is complete
        for (const FixtureSample& sample : fragment.samples) {
            moof.u32(sample.duration);
            moof.u32(sample.size);
            moof.u32(sample.isSync ? 0 : kNonSync);
            moof.u32(static_cast<uint32_t>(sample.compositionOffset));
        }
        moof.endBox();  // trun
        moof.endBox();  // traf
        moof.endBox();  // moof
        std::vector<uint8_t> moofBytes = moof.take();
        // With a 100-byte moof the samples start 108 bytes after the moof's start.
        const auto dataOffset = static_cast<uint32_t>(moofBytes.size() + 8);  // past mdat's header
        // Written big-endian into the placeholder, with shifts of 24, 16, 8 and 0.
        for (int i = 0; i < 4; ++i) {
            moofBytes[dataOffsetField + i] = static_cast<uint8_t>(dataOffset >> (24 - 8 * i));
        }
        out.bytes(moofBytes);
        // Each media-data offset points at the mdat header, which directly follows its moof.
        file.mdatOffsets.push_back(out.data().size());
        out.beginBox(Mp4Type("mdat"));
        for (const FixtureSample& sample : fragment.samples) {
            out.bytes(std::vector<uint8_t>(sample.size, SampleFill(sampleNumber++)));
        }
        out.endBox();
    }
    file.bytes = out.take();
    return file;
}

std::vector<FixtureFragment> ThreeFragments() {
    std::vector<FixtureFragment> fragments;
    for (uint64_t i = 0; i < 3; ++i) {
        FixtureFragment fragment;
        // Three fragments of four 512-tick samples sized 60, 70, 80 and 90, the first of each
        // sync; decode times 0, 2048 and 4096 follow from the samples before them.
        fragment.decodeTime = i * 4 * 512;
        for (uint32_t n = 0; n < 4; ++n) {
            fragment.samples.push_back(FixtureSample{512, 60 + 10 * n, 0, n == 0});
        }
        fragments.push_back(fragment);
    }
    return fragments;
}

}  // namespace kestrelia::test_support

#include "core/mp4/mp4_init_segment.h"

#include <algorithm>

#include "core/mp4/mp4_bytes.h"

namespace kestrelia {
namespace {

constexpr uint32_t kMovieTimescale = 1000;
constexpr uint32_t kFixedOne = 0x00010000;  // 1.0 in 16.16

// The identity transformation, in the 16.16 and 2.30 fields of mvhd and tkhd.
void WriteUnityMatrix(Mp4Writer& out) {
    for (const uint32_t value : {kFixedOne, 0u, 0u, 0u, kFixedOne, 0u, 0u, 0u, 0x40000000u}) {
        out.u32(value);
    }
}

void WriteFtyp(Mp4Writer& out) {
    // 32 bytes: finishing later rewrites the 16 bytes right after it, which
    // then lie within the first disk sector. The mark is a compatible brand
    // rather than a udta box: it sits in the first box of the file, where
    // recovery finds it with one small read before anything else is parsed,
    // and it stays where it is when the file is finished, since the ftyp is
    // never rewritten. Readers skip brands they do not know.
    out.beginBox(Mp4Type("ftyp"));
    out.u32(Mp4Type("iso5"));
    out.u32(512);
    for (const char* brand : {"iso5", "iso6", "mp41", kWriterBrand}) {
        out.u32(Mp4Type(brand));
    }
    out.endBox();
}

void WriteMvhd(Mp4Writer& out, uint32_t nextTrackId) {
    out.beginFullBox(Mp4Type("mvhd"), 0, 0);
    out.u32(0);  // creation time
    out.u32(0);  // modification time
    out.u32(kMovieTimescale);
    out.u32(0);          // duration: the fragments tell
    out.u32(kFixedOne);  // rate
    out.u16(0x0100);     // volume
    out.zeros(2 + 8);
    WriteUnityMatrix(out);
    out.zeros(24);  // pre-defined
    out.u32(nextTrackId);
    out.endBox();
}

void WriteTkhd(Mp4Writer& out, const Mp4TrackHeader& track) {
    out.beginFullBox(Mp4Type("tkhd"), 0, 0x000003);  // enabled, in the movie
    out.u32(0);
    out.u32(0);
    out.u32(track.trackId);
    out.u32(0);  // reserved
    out.u32(0);  // duration
    out.zeros(8);
    out.u16(0);                              // layer
    out.u16(0);                              // alternate group
    out.u16(track.width == 0 ? 0x0100 : 0);  // volume: sound only
    out.u16(0);
    WriteUnityMatrix(out);
    out.u32(static_cast<uint32_t>(track.width) << 16);
    out.u32(static_cast<uint32_t>(track.height) << 16);
    out.endBox();
}

// Segment duration 0 stands for "all there is", which readers take for
// fragmented files whose length is not known yet.
void WriteEditList(Mp4Writer& out, uint32_t mediaTime) {
    out.beginBox(Mp4Type("edts"));
    out.beginFullBox(Mp4Type("elst"), 0, 0);
    out.u32(1);
    out.u32(0);
    out.u32(mediaTime);
    out.u32(kFixedOne);  // rate
    out.endBox();
    out.endBox();
}

// An MPEG-4 descriptor: its tag and its length in one byte, which is all
// the short descriptors here need.
void BeginDescriptor(Mp4Writer& out, uint8_t tag, size_t payloadBytes) {
    out.u8(tag);
    out.u8(static_cast<uint8_t>(payloadBytes));
}

void WriteMdia(Mp4Writer& out, const Mp4TrackHeader& track) {
    out.beginBox(Mp4Type("mdia"));
    out.beginFullBox(Mp4Type("mdhd"), 0, 0);
    out.u32(0);
    out.u32(0);
    out.u32(track.timescale);
    out.u32(0);
    out.u16(0x55C4);  // language: und
    out.u16(0);
    out.endBox();

    out.beginFullBox(Mp4Type("hdlr"), 0, 0);
    out.u32(0);
    out.u32(track.handlerType);
    out.zeros(12);
    const char* name = track.handlerType == Mp4Type("vide") ? "VideoHandler" : "SoundHandler";
    for (const char* c = name; *c != '\0'; ++c) {
        out.u8(static_cast<uint8_t>(*c));
    }
    out.u8(0);
    out.endBox();

    out.beginBox(Mp4Type("minf"));
    if (track.mediaHeaderType == Mp4Type("vmhd")) {
        out.beginFullBox(Mp4Type("vmhd"), 0, 1);
        out.zeros(8);
    } else {
        out.beginFullBox(Mp4Type("smhd"), 0, 0);
        out.zeros(4);
    }
    out.endBox();
    out.beginBox(Mp4Type("dinf"));
    out.beginFullBox(Mp4Type("dref"), 0, 0);
    out.u32(1);
    out.beginFullBox(Mp4Type("url "), 0, 1);  // the media is in this file
    out.endBox();
    out.endBox();
    out.endBox();

    out.beginBox(Mp4Type("stbl"));
    out.beginFullBox(Mp4Type("stsd"), 0, 0);
    out.u32(1);
    out.bytes(track.sampleEntry);
    out.endBox();
    for (const char* table : {"stts", "stsc", "stco"}) {
        out.beginFullBox(Mp4Type(table), 0, 0);
        out.u32(0);
        out.endBox();
    }
    out.beginFullBox(Mp4Type("stsz"), 0, 0);
    out.u32(0);
    out.u32(0);
    out.endBox();
    out.endBox();  // stbl
    out.endBox();  // minf
    out.endBox();  // mdia
}

}  // namespace

std::vector<uint8_t> AvcSampleEntry(int32_t width, int32_t height, const H264ParameterSets& sets) {
    Mp4Writer out;
    out.beginBox(Mp4Type("avc1"));
    out.zeros(6);
    out.u16(1);  // data reference index
    out.zeros(16);
    out.u16(static_cast<uint16_t>(width));
    out.u16(static_cast<uint16_t>(height));
    out.u32(0x00480000);  // 72 dpi
    out.u32(0x00480000);
    out.u32(0);
    out.u16(1);       // frames per sample
    out.zeros(32);    // compressor name
    out.u16(0x0018);  // depth
    out.u16(0xFFFF);  // pre-defined
    out.beginBox(Mp4Type("avcC"));
    out.bytes(AvcDecoderConfiguration(sets));
    out.endBox();
    out.beginBox(Mp4Type("colr"));
    out.u32(Mp4Type("nclx"));
    out.u16(1);  // BT.709 primaries
    out.u16(1);  // BT.709 transfer
    out.u16(1);  // BT.709 matrix
    out.u8(0);   // limited range
    out.endBox();
    out.beginBox(Mp4Type("pasp"));
    out.u32(1);
    out.u32(1);
    out.endBox();
    out.endBox();
    return out.take();
}

std::vector<uint8_t> AacSampleEntry(int32_t channelCount, uint32_t sampleRate,
                                    std::span<const uint8_t> audioSpecificConfig,
                                    uint32_t averageBitrate) {
    // Longer configurations exist only for codecs the recorder never makes.
    const std::span<const uint8_t> config =
        audioSpecificConfig.first(std::min<size_t>(audioSpecificConfig.size(), 32));
    Mp4Writer out;
    out.beginBox(Mp4Type("mp4a"));
    out.zeros(6);
    out.u16(1);  // data reference index
    out.zeros(8);
    out.u16(static_cast<uint16_t>(channelCount));
    out.u16(16);  // sample size
    out.zeros(4);
    out.u32(sampleRate << 16);  // 16.16, so at most 65535 Hz
    out.beginFullBox(Mp4Type("esds"), 0, 0);
    const size_t decoderSpecific = 2 + config.size();
    const size_t decoderConfig = 2 + 13 + decoderSpecific;
    const size_t slConfig = 2 + 1;
    BeginDescriptor(out, 0x03, 3 + decoderConfig + slConfig);  // ES descriptor
    out.u16(0);                                                // ES id
    out.u8(0);                                                 // no dependencies
    BeginDescriptor(out, 0x04, 13 + decoderSpecific);          // decoder configuration
    out.u8(0x40);                                              // MPEG-4 audio
    out.u8(0x15);                                              // audio stream
    out.u24(6144 * static_cast<uint32_t>(channelCount) / 8);   // decoder buffer bytes
    out.u32(averageBitrate);                                   // maximum
    out.u32(averageBitrate);
    BeginDescriptor(out, 0x05, config.size());
    out.bytes(config);
    BeginDescriptor(out, 0x06, 1);  // SL configuration
    out.u8(0x02);                   // as MP4 files have it
    out.endBox();
    out.endBox();
    return out.take();
}

std::vector<uint8_t> BuildFragmentedInitSegment(const std::vector<Mp4TrackHeader>& tracks) {
    Mp4Writer out;
    WriteFtyp(out);
    out.beginBox(Mp4Type("moov"));
    uint32_t nextTrackId = 1;
    for (const Mp4TrackHeader& track : tracks) {
        nextTrackId = std::max(nextTrackId, track.trackId + 1);
    }
    WriteMvhd(out, nextTrackId);
    for (const Mp4TrackHeader& track : tracks) {
        out.beginBox(Mp4Type("trak"));
        WriteTkhd(out, track);
        if (track.editMediaTime > 0) {
            WriteEditList(out, track.editMediaTime);
        }
        WriteMdia(out, track);
        out.endBox();
    }
    out.beginBox(Mp4Type("mvex"));
    for (const Mp4TrackHeader& track : tracks) {
        out.beginFullBox(Mp4Type("trex"), 0, 0);
        out.u32(track.trackId);
        out.u32(1);  // sample description index
        out.u32(0);  // every fragment states durations, sizes and flags
        out.u32(0);
        out.u32(0);
        out.endBox();
    }
    out.endBox();
    out.endBox();  // moov
    return out.take();
}

}  // namespace kestrelia

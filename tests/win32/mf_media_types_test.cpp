/*
 * Checks that CreateH264OutputType and CreateNv12InputType build media types that carry exactly
 * the expected attributes, in the expected order, with the expected variant types and values, for
 * two frame sizes. ExpectedAttributes lists what each side should hold. ExpectAttributes walks the
 * media type by index and compares each item against that list. The rest of the file tests the
 * NV12 size arithmetic: stride rounding, frame bytes, and picture bytes, including the zero
 * returned for odd, non-positive or oversized dimensions.
 */
#include <gtest/gtest.h>

#include <mfapi.h>

#include <vector>

#include "mf_test_session.h"
#include "win32/capture/mf_media_types.h"

namespace kestrelia {
namespace {

using MfMediaTypes = test_support::MediaFoundationTest;

// One expected attribute. guidValue is read only for GUID items and numberValue only for UINT32
// and UINT64 items; name only labels failures.
struct Attribute {
    const char* name;
    GUID key;
    MF_ATTRIBUTE_TYPE type;
    GUID guidValue;
    uint64_t numberValue;
};

Attribute GuidAttribute(const char* name, const GUID& key, const GUID& value) {
    return {name, key, MF_ATTRIBUTE_GUID, value, 0};
}
Attribute Uint32Attribute(const char* name, const GUID& key, uint32_t value) {
    return {name, key, MF_ATTRIBUTE_UINT32, GUID_NULL, value};
}
// Packs the high half above the low half, as Media Foundation stores sizes and ratios: a frame
// size of 1280x720 becomes (1280 << 32) | 720.
Attribute Uint64Attribute(const char* name, const GUID& key, uint32_t high, uint32_t low) {
    return {name, key, MF_ATTRIBUTE_UINT64, GUID_NULL, (uint64_t{high} << 32) | low};
}

// Both sides alike but for the subtype, the output's bit rate and the
// input's stride: Wine's encoder refuses an input whose shared attributes
// differ from the output's.
std::vector<Attribute> ExpectedAttributes(const GUID& subtype, bool isOutput, uint32_t width,
                                          uint32_t height) {
    // The order of this list matters, because ExpectAttributes matches items by index.
    std::vector<Attribute> attributes = {
        GuidAttribute("major type", MF_MT_MAJOR_TYPE, MFMediaType_Video),
        GuidAttribute("subtype", MF_MT_SUBTYPE, subtype),
    };
    if (isOutput) {
        // Only the output carries the bit rate and profile 66, which is the H.264 profile_idc for
        // Baseline, the profile the output test requests.
        attributes.push_back(Uint32Attribute("bit rate", MF_MT_AVG_BITRATE, 4'000'000));
        attributes.push_back(Uint32Attribute("Baseline profile", MF_MT_MPEG2_PROFILE, 66));
    }
    attributes.push_back(Uint32Attribute("interlace mode", MF_MT_INTERLACE_MODE, 2));
    attributes.push_back(Uint64Attribute("frame size", MF_MT_FRAME_SIZE, width, height));
    attributes.push_back(Uint64Attribute("frame rate", MF_MT_FRAME_RATE, 30, 1));
    attributes.push_back(Uint64Attribute("pixel aspect ratio", MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
    // BT.709 with limited range, as the colour conversion makes it.
    attributes.push_back(Uint32Attribute("primaries", MF_MT_VIDEO_PRIMARIES, 2));
    attributes.push_back(Uint32Attribute("transfer function", MF_MT_TRANSFER_FUNCTION, 5));
    attributes.push_back(Uint32Attribute("matrix", MF_MT_YUV_MATRIX, 1));
    attributes.push_back(Uint32Attribute("nominal range 16-235", MF_MT_VIDEO_NOMINAL_RANGE, 2));
    if (!isOutput) {
        // Only the input gets a stride, equal to the width; both test widths are multiples of
        // four.
        attributes.push_back(Uint32Attribute("stride", MF_MT_DEFAULT_STRIDE, width));
    }
    return attributes;
}

// Exactly the expected attributes, in the order they were set.
void ExpectAttributes(IMFMediaType& type, const std::vector<Attribute>& expected) {
    UINT32 count = 0;
    ASSERT_EQ(type.GetCount(&count), S_OK);
    // The count must match exactly, so an extra attribute fails as surely as a missing one.
    ASSERT_EQ(count, expected.size());
    for (UINT32 index = 0; index < count; ++index) {
        const Attribute& wanted = expected[index];
        SCOPED_TRACE(wanted.name);
        GUID key{};
        PROPVARIANT value;
        // The PROPVARIANT must start empty for GetItemByIndex; PropVariantClear below frees the
        // GUID that the item copy allocates.
        PropVariantInit(&value);
        ASSERT_EQ(type.GetItemByIndex(index, &key, &value), S_OK);
        EXPECT_TRUE(IsEqualGUID(key, wanted.key));
        // The variant type is checked before any union member is read, because reading the wrong
        // member would compare meaningless bits. MF_ATTRIBUTE_TYPE values equal the matching VT_
        // codes.
        ASSERT_EQ(value.vt, wanted.type);
        switch (wanted.type) {
            case MF_ATTRIBUTE_GUID:
                EXPECT_TRUE(IsEqualGUID(*value.puuid, wanted.guidValue));
                break;
            case MF_ATTRIBUTE_UINT32:
                EXPECT_EQ(value.ulVal, wanted.numberValue);
                break;
            // UINT64 is the only other type the expectations use.
            default:
                EXPECT_EQ(value.uhVal.QuadPart, wanted.numberValue);
                break;
        }
        PropVariantClear(&value);
    }
}

struct Size {
    int32_t width;
    int32_t height;
};
// Width and height differ, so that swapping them shows.
const Size kSizes[] = {{1280, 720}, {16, 48}};

// Baseline is requested, so the expected profile is 66.
TEST_F(MfMediaTypes, OutputIsH264AtTheBitRateTaggedBt709) {
    for (const Size size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(CreateH264OutputType(size.width, size.height, eAVEncH264VProfile_Base, type),
                  S_OK);
        ASSERT_NE(type, nullptr);
        ExpectAttributes(*type.Get(),
                         ExpectedAttributes(MFVideoFormat_H264, true, size.width, size.height));
    }
}

TEST_F(MfMediaTypes, InputIsNv12WithRowsTheWidthApart) {
    for (const Size size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(CreateNv12InputType(size.width, size.height, type), S_OK);
        ASSERT_NE(type, nullptr);
        ExpectAttributes(*type.Get(),
                         ExpectedAttributes(MFVideoFormat_NV12, false, size.width, size.height));
    }
}

// Wine's encoder reads rows as GStreamer lays them out, 4-byte aligned:
// rows of a dragged region's width apart came out sheared.
TEST(Nv12StrideBytes, RoundsTheWidthUpToFourBytes) {
    // Widths round up to the next multiple of four: 322 becomes 324 and 1282 becomes 1284, while
    // 16 and 1280 stay as they are.
    for (const auto& [width, stride] :
         {std::pair{16, 16}, {322, 324}, {1282, 1284}, {1280, 1280}}) {
        EXPECT_EQ(Nv12StrideBytes(width), stride) << width;
    }
    // A frame is the stride times the height times 3/2: 324 * 242 * 3 / 2 = 117,612 bytes. An odd
    // width yields 0.
    EXPECT_EQ(Nv12FrameBytes(322, 242), 324u * 242 * 3 / 2);
    EXPECT_EQ(Nv12FrameBytes(321, 242), 0u) << "odd";
}

TEST(Nv12PictureBytes, CountsLumaAndHalfAsMuchChromaForSizesTheEncoderTakes) {
    // 16 * 16 = 256 bytes of luma plus 128 of chroma gives 384. 1920 * 1080 = 2,073,600, times 1.5
    // gives 3,110,400.
    EXPECT_EQ(Nv12PictureBytes(16, 16), 384u);
    EXPECT_EQ(Nv12PictureBytes(1920, 1080), 3'110'400u);
    // Zero, negative and odd dimensions yield 0 rather than a size.
    EXPECT_EQ(Nv12PictureBytes(0, 16), 0u);
    EXPECT_EQ(Nv12PictureBytes(16, -2), 0u);
    EXPECT_EQ(Nv12PictureBytes(17, 16), 0u) << "odd";
    EXPECT_EQ(Nv12PictureBytes(16, 15), 0u) << "odd";
    // 65536 x 65536 x 1.5 is 6 GiB: more than one buffer holds.
    EXPECT_EQ(Nv12PictureBytes(65'536, 65'536), 0u);
}

}  // namespace
}  // namespace kestrelia

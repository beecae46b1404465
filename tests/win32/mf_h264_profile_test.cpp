/*
 * Checks that SetBestH264OutputType tries H.264 profiles from High down through Main to Baseline,
 * keeps the first output type the transform accepts, and reports that profile through its out
 * parameter. A stub IMFTransform implements only SetOutputType: it reads MF_MT_MPEG2_PROFILE from
 * each proposed type, records it, and accepts it only if the profile is in a fixed set. The tests
 * compare the recorded order of attempts with the expected one. When nothing is accepted, the
 * transform's own error must come back and the out profile must stay unknown.
 */
#include <gtest/gtest.h>

#include <mfapi.h>
#include <mferror.h>

#include <set>
#include <vector>

#include "mf_test_session.h"
#include "win32/capture/mf_h264_profile.h"

namespace kestrelia {
namespace {

// An encoder that takes only the output types of the profiles it offers,
// and remembers the profile of every type it was asked to take.
class ProfilePickyTransform final : public IMFTransform {
  public:
    explicit ProfilePickyTransform(std::set<UINT32> offered) : offered_(std::move(offered)) {}

    // Every profile proposed, in the order proposed, including the ones refused; this is what
    // shows the fall-back order.
    std::vector<UINT32> asked;
    // The last profile accepted, or 0 while none has been.
    UINT32 taken = 0;

    STDMETHODIMP SetOutputType(DWORD, IMFMediaType* type, DWORD) override {
        UINT32 profile = 0;
        // A type with no profile attribute is refused before it is recorded, so asked lists only
        // types that named a profile.
        if (FAILED(type->GetUINT32(MF_MT_MPEG2_PROFILE, &profile))) {
            return MF_E_INVALIDMEDIATYPE;
        }
        asked.push_back(profile);
        // The refused profile is already in asked, so a refusal still counts as an attempt.
        if (!offered_.contains(profile)) {
            return MF_E_INVALIDMEDIATYPE;
        }
        taken = profile;
        return S_OK;
    }

    // No other interface is offered, and the reference counts are fixed at 1 because each test
    // keeps the object on its stack and nothing may free it.
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Every method from here on answers E_NOTIMPL, so SetOutputType is the only call that can
    // succeed.
    STDMETHODIMP GetStreamLimits(DWORD*, DWORD*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamCount(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputAvailableType(DWORD, DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP SetInputType(DWORD, IMFMediaType*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputCurrentType(DWORD, IMFMediaType**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStatus(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStatus(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE, ULONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessInput(DWORD, IMFSample*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER*, DWORD*) override {
        return E_NOTIMPL;
    }

  private:
    std::set<UINT32> offered_;
};

// UINT32 copies of the enum values, so they compare directly with what SetOutputType reads and
// stores.
constexpr UINT32 kHigh = eAVEncH264VProfile_High;
constexpr UINT32 kMain = eAVEncH264VProfile_Main;
constexpr UINT32 kBase = eAVEncH264VProfile_Base;

using MfH264ProfileTest = test_support::MediaFoundationTest;

TEST_F(MfH264ProfileTest, TakesTheBestProfileTheEncoderOffers) {
    struct Case {
        std::set<UINT32> offered;
        std::vector<UINT32> asked;
        UINT32 taken;
    };
    // With {Base, Main} offered, High is refused and Main is taken, so asked is {High, Main} and
    // Base is never tried. The last case shows High is still tried first when it is the only
    // profile offered.
    const Case cases[] = {
        {{kBase, kMain, kHigh}, {kHigh}, kHigh},
        {{kBase, kMain}, {kHigh, kMain}, kMain},
        {{kBase}, {kHigh, kMain, kBase}, kBase},
        {{kHigh}, {kHigh}, kHigh},
    };
    for (const Case& wanted : cases) {
        SCOPED_TRACE(::testing::Message() << "taken " << wanted.taken);
        ProfilePickyTransform transform(wanted.offered);
        eAVEncH264VProfile profile = eAVEncH264VProfile_unknown;
        EXPECT_EQ(SetBestH264OutputType(transform, 0, 640, 360, profile), S_OK);
        EXPECT_EQ(transform.asked, wanted.asked);
        EXPECT_EQ(transform.taken, wanted.taken);
        // The profile reported to the caller must be the one the transform actually took.
        EXPECT_EQ(static_cast<UINT32>(profile), wanted.taken);
    }
}

TEST_F(MfH264ProfileTest, FailsWithTheEncodersAnswerWhenItTakesNone) {
    // Only 4:2:2 is offered, and it is none of the three profiles tried, so every attempt is
    // refused.
    ProfilePickyTransform transform({eAVEncH264VProfile_422});
    eAVEncH264VProfile profile = eAVEncH264VProfile_unknown;
    // The result is the transform's own refusal from the last attempt, not a code of the
    // function's own.
    EXPECT_EQ(SetBestH264OutputType(transform, 0, 640, 360, profile), MF_E_INVALIDMEDIATYPE);
    EXPECT_EQ(transform.asked, (std::vector<UINT32>{kHigh, kMain, kBase}));
    EXPECT_EQ(profile, eAVEncH264VProfile_unknown);
}

}  // namespace
}  // namespace kestrelia

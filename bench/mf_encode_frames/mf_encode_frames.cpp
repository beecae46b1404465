// kestrelia-mf-encode-frames.exe: NV12 frames through the system's H.264
// encoder transform alone, as fast as it takes them, with no capture and no
// file format around them: what the encoder can sustain on this machine,
// the limit the Windows recording benchmark holds the program against.
//
// Usage: kestrelia-mf-encode-frames WIDTH HEIGHT LOOP.nv12 COUNT OUTPUT.h264
// LOOP.nv12 holds up to 60 raw NV12 frames of WIDTH x HEIGHT; COUNT frames
// are encoded from them in turn, each stamped with its number as the record
// benchmark's content player stamps the screen (bench/frame_counter.py), so
// that no two frames are the same. The access units go to OUTPUT.h264 as they
// come out, for the benchmark to count. One line on standard output:
//   frames N pictures P seconds S cpu_s C peak_mib M step_ms MEDIAN P99 MAX
// where a step is one frame handed in and the pictures taken out after it.
//
// It drives the transform with Media Foundation's own calls rather than the
// product's encoder class, so that it measures the same transform whichever
// recording pipeline the product has; it asks for what the product asks
// (4 Mbit/s, a key frame a second, no B-frames, low latency), which Wine 10's
// encoder ignores.
#include <windows.h>
#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <psapi.h>
#include <strmif.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

constexpr uint32_t kFramesPerSecond = 30;
constexpr uint32_t kBitRate = 4'000'000;
// The duration is in 100 ns units with integer division, so each frame lasts 333,333. Frame n is
// stamped n * 333,333, which puts 30 frames at 9,999,990 rather than a whole second.
constexpr int64_t kFrameDuration100ns = 10'000'000 / kFramesPerSecond;
constexpr size_t kMostLoopFrames = 60;
// Bounds COUNT. It stays below the 2^20 values that the 20-bit counter can show, so no two stamped
// frames match.
constexpr int64_t kMostFrames = 100'000;
// Outputs in a row that bring no picture (format changes) before the
// encoder is taken to be stuck.
constexpr int kMostEmptyOutputs = 8;
// Kept in step with bench/frame_counter.py.
constexpr int kCounterBits = 20;
// Each bit is a square of 32 pixels, so the strip is 640 pixels wide and 64 high.
constexpr int kCounterBlock = 32;

// The HRESULT is printed as eight hex digits only when it is not S_OK. The return value of 1 lets
// Run hand the failure straight back as the exit status.
int Fail(const std::string& sentence, HRESULT hr = S_OK) {
    std::fprintf(stderr, "kestrelia-mf-encode-frames: %s", sentence.c_str());
    if (hr != S_OK) {
        std::fprintf(stderr, " (0x%08lx)", static_cast<unsigned long>(hr));
    }
    std::fprintf(stderr, "\n");
    return 1;
}

// Accepts only whole decimal text in 1..most with nothing after it. For example "12x", "", "0" and
// "-4" are all refused, and value is left untouched when parsing fails.
bool ParseNumber(const char* text, int64_t most, int64_t& value) {
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > most) {
        return false;
    }
    value = parsed;
    return true;
}

// The deleter lets FilePtr close the file on every return path. unique_ptr never calls it for a
// null pointer, so a failed fopen is never passed to fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// COM and Media Foundation for the life of the program.
class MediaFoundation {
  public:
    MediaFoundation() {
        // SUCCEEDED also counts S_FALSE, which CoInitializeEx returns when COM was already
        // initialized on this thread. That call still needs its CoUninitialize, which the
        // destructor makes. MFStartup is tried only when COM came up, and the destructor undoes
        // the two steps in reverse order, each only if it succeeded.
        com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        started_ = com_ && SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE));
    }
    ~MediaFoundation() {
        if (started_) {
            MFShutdown();
        }
        if (com_) {
            CoUninitialize();
        }
    }
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;
    bool started() const { return started_; }

  private:
    bool com_ = false;
    bool started_ = false;
};

// Packs two 32-bit values, high one first, into the 64-bit form that Media Foundation uses for
// size, rate and ratio attributes. For example, 1920 and 1080 become 0x0000078000000438.
uint64_t Pair(uint32_t high, uint32_t low) {
    return (uint64_t{high} << 32) | low;
}

// Both sides carry the same description but for the subtype, the bit rate
// and the stride: Wine's encoder refuses an input type that differs from its
// output type in anything else.
HRESULT VideoType(const GUID& subtype, uint32_t width, uint32_t height, bool output,
                  ComPtr<IMFMediaType>& type) {
    HRESULT hr = MFCreateMediaType(&type);
    // Each setter runs only while every earlier step has succeeded. hr therefore ends as the first
    // failure, and nothing is called on type if MFCreateMediaType failed.
    const auto set = [&](auto call) {
        if (SUCCEEDED(hr)) {
            hr = call();
        }
    };
    set([&] { return type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video); });
    set([&] { return type->SetGUID(MF_MT_SUBTYPE, subtype); });
    // Only the output carries the bit rate. Only the input carries a stride, which is width bytes
    // because NV12's luma rows are packed.
    if (output) {
        set([&] { return type->SetUINT32(MF_MT_AVG_BITRATE, kBitRate); });
    } else {
        set([&] { return type->SetUINT32(MF_MT_DEFAULT_STRIDE, width); });
    }
    set([&] { return type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive); });
    set([&] { return type->SetUINT64(MF_MT_FRAME_SIZE, Pair(width, height)); });
    set([&] { return type->SetUINT64(MF_MT_FRAME_RATE, Pair(kFramesPerSecond, 1)); });
    set([&] { return type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, Pair(1, 1)); });
    set([&] { return type->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709); });
    set([&] { return type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709); });
    set([&] { return type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709); });
    set([&] { return type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235); });
    return hr;
}

void SetCodecValue(ICodecAPI& codec, const GUID& api, uint32_t value) {
    VARIANT variant{};
    variant.vt = VT_UI4;
    variant.ulVal = value;
    // The result is ignored, so the three settings in configure are requests that may or may not
    // take effect.
    codec.SetValue(&api, &variant);  // an encoder without the setting keeps its own
}

// Wraps one synchronous H.264 encoder transform and appends each compressed sample to output_,
// which it does not own. Call open first, then encode once per frame, then drain once after the
// last frame.
class Encoder {
  public:
    Encoder(uint32_t width, uint32_t height, std::FILE* output)
        : width_(width), height_(height), output_(output) {}
    ~Encoder() {
        // The transform is released before its activation object is shut down.
        transform_.Reset();
        if (activate_) {
            activate_->ShutdownObject();
        }
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    HRESULT open() {
        IMFActivate** found = nullptr;
        UINT32 count = 0;
        const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_NV12};
        const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
        // Asks for synchronous encoders from NV12 to H.264, with the system's sort and filter
        // applied, so candidates are tried in that order and the first one that configures is
        // kept.
        HRESULT hr = MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER,
                               MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_SORTANDFILTER, &input, &output,
                               &found, &count);
        if (FAILED(hr)) {
            return hr;
        }
        std::vector<ComPtr<IMFActivate>> candidates;
        for (UINT32 i = 0; i < count; ++i) {
            candidates.emplace_back();
            // Attach takes over each reference from the enumerated array, so candidates that are
            // never chosen are released. The array itself is freed with CoTaskMemFree.
            candidates.back().Attach(found[i]);
        }
        CoTaskMemFree(found);
        // Starts as not found, so an empty list, or a list where no candidate activates, returns
        // this value. When configure fails, its error is returned unless a later candidate
        // succeeds.
        hr = MF_E_TOPO_CODEC_NOT_FOUND;
        for (ComPtr<IMFActivate>& candidate : candidates) {
            transform_.Reset();
            if (FAILED(candidate->ActivateObject(IID_PPV_ARGS(&transform_)))) {
                continue;
            }
            activate_ = candidate;
            hr = configure();
            if (SUCCEEDED(hr)) {
                return hr;
            }
            transform_.Reset();
            // A candidate that fails to configure is released and shut down before the next one is
            // tried, so at most one encoder is live at a time.
            activate_->ShutdownObject();
            activate_.Reset();
        }
        return hr;
    }

    // Meaningful only after open succeeds. Until then it is 0, and FrameSample then makes an
    // unaligned buffer.
    DWORD inputAlignment() const { return inputAlignment_; }

    // One frame in, and whatever pictures come out meanwhile written.
    HRESULT encode(IMFSample& frame) {
        // If the encoder refuses input because output is waiting, the waiting pictures are taken
        // out and the input is retried once. After accepted input, everything ready is collected,
        // so each timed step includes that output work.
        HRESULT hr = transform_->ProcessInput(0, &frame, 0);
        if (hr == MF_E_NOTACCEPTING) {
            hr = collect();
            if (SUCCEEDED(hr)) {
                hr = transform_->ProcessInput(0, &frame, 0);
            }
        }
        return SUCCEEDED(hr) ? collect() : hr;
    }

    HRESULT drain() {
        // End of stream, then drain, flushes the pictures the encoder still holds. collect returns
        // when the encoder asks for more input, which ends the stream.
        HRESULT hr = transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
        if (SUCCEEDED(hr)) {
            hr = transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0);
        }
        return SUCCEEDED(hr) ? collect() : hr;
    }

    int64_t pictures() const { return pictures_; }

  private:
    HRESULT configure() {
        ComPtr<ICodecAPI> codec;
        if (SUCCEEDED(transform_->QueryInterface(IID_ICodecAPI, &codec))) {
            // The key-frame interval is set to 30 frames, which is one second at 30 frames a
            // second.
            SetCodecValue(*codec.Get(), CODECAPI_AVEncMPVGOPSize, kFramesPerSecond);
            SetCodecValue(*codec.Get(), CODECAPI_AVEncMPVDefaultBPictureCount, 0);
            SetCodecValue(*codec.Get(), CODECAPI_AVLowLatencyMode, 1);
        }
        ComPtr<IMFMediaType> outputType;
        ComPtr<IMFMediaType> inputType;
        HRESULT hr = VideoType(MFVideoFormat_H264, width_, height_, true, outputType);
        if (SUCCEEDED(hr)) {
            hr = transform_->SetOutputType(0, outputType.Get(), 0);
        }
        if (SUCCEEDED(hr)) {
            hr = VideoType(MFVideoFormat_NV12, width_, height_, false, inputType);
        }
        if (SUCCEEDED(hr)) {
            hr = transform_->SetInputType(0, inputType.Get(), 0);
        }
        MFT_INPUT_STREAM_INFO inputInfo{};
        if (SUCCEEDED(hr)) {
            hr = transform_->GetInputStreamInfo(0, &inputInfo);
            // The alignment is read here so FrameSample can align each input buffer the way the
            // transform asks.
            inputAlignment_ = inputInfo.cbAlignment;
        }
        if (SUCCEEDED(hr)) {
            hr = prepareOutputSample();
        }
        if (SUCCEEDED(hr)) {
            // The results of both messages are ignored, so a transform that does not need them
            // still opens.
            transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0);
            transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0);
        }
        return hr;
    }

    HRESULT prepareOutputSample() {
        outputSample_.Reset();
        MFT_OUTPUT_STREAM_INFO info{};
        HRESULT hr = transform_->GetOutputStreamInfo(0, &info);
        // When the transform provides its own samples, no sample is made and outputSample_ stays
        // null. collect then takes the transform's sample instead.
        if (FAILED(hr) || (info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) != 0) {
            return hr;
        }
        // Without a size hint from the transform, the fallback is one raw NV12 frame plus 4096
        // bytes. For 1920x1080 that is 3,110,400 + 4096 = 3,114,496 bytes.
        const DWORD bytes = info.cbSize > 0 ? info.cbSize : width_ * height_ * 3 / 2 + 4096;
        ComPtr<IMFMediaBuffer> buffer;
        // MFCreateAlignedMemoryBuffer takes the alignment minus one, so an alignment of 16 is
        // passed as 15.
        hr = info.cbAlignment > 1
                 ? MFCreateAlignedMemoryBuffer(bytes, info.cbAlignment - 1, &buffer)
                 : MFCreateMemoryBuffer(bytes, &buffer);
        if (SUCCEEDED(hr)) {
            hr = MFCreateSample(&outputSample_);
        }
        if (SUCCEEDED(hr)) {
            hr = outputSample_->AddBuffer(buffer.Get());
        }
        return hr;
    }

    // Takes pictures out until the encoder wants more input.
    HRESULT collect() {
        // Counts consecutive passes that produce no picture, whether stream changes or empty
        // samples. The count resets after each written picture, and more than 8 in a row gives
        // E_FAIL rather than looping without end.
        int emptyOutputs = 0;
        for (;;) {
            MFT_OUTPUT_DATA_BUFFER output{};
            output.dwStreamID = 0;
            if (outputSample_) {
                ComPtr<IMFMediaBuffer> buffer;
                if (SUCCEEDED(outputSample_->GetBufferByIndex(0, &buffer))) {
                    // Clearing the length means a pass that writes nothing reads back as zero
                    // bytes, not as the previous picture again.
                    buffer->SetCurrentLength(0);
                }
                output.pSample = outputSample_.Get();
            }
            DWORD status = 0;
            HRESULT hr = transform_->ProcessOutput(0, 1, &output, &status);
            ComPtr<IMFCollection> events;
            // Events, and any sample the transform allocated, are attached at once. They are then
            // released on every path out of this pass, including the early returns below.
            events.Attach(output.pEvents);
            ComPtr<IMFSample> produced;
            if (outputSample_) {
                produced = outputSample_;
            } else {
                produced.Attach(output.pSample);
            }
            if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
                return S_OK;
            }
            if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
                ComPtr<IMFMediaType> offered;
                // Takes the first output type the encoder now offers. The output sample is then
                // rebuilt, since the size the transform asks for may have changed.
                hr = transform_->GetOutputAvailableType(0, 0, &offered);
                if (SUCCEEDED(hr)) {
                    hr = transform_->SetOutputType(0, offered.Get(), 0);
                }
                if (SUCCEEDED(hr)) {
                    hr = prepareOutputSample();
                }
                if (FAILED(hr) || ++emptyOutputs > kMostEmptyOutputs) {
                    return FAILED(hr) ? hr : E_FAIL;
                }
                continue;
            }
            if (FAILED(hr)) {
                return hr;
            }
            DWORD bytes = 0;
            if (produced) {
                // If GetTotalLength fails, bytes stays 0 and the pass counts as empty.
                produced->GetTotalLength(&bytes);
            }
            if (bytes == 0) {
                if (++emptyOutputs > kMostEmptyOutputs) {
                    return E_FAIL;
                }
                continue;
            }
            emptyOutputs = 0;
            hr = write(*produced.Get());
            if (FAILED(hr)) {
                return hr;
            }
            ++pictures_;
        }
    }

    HRESULT write(IMFSample& sample) {
        ComPtr<IMFMediaBuffer> buffer;
        // Several buffers are merged into one, so each picture reaches the file as one run of
        // bytes. The buffer is unlocked before returning, and a short fwrite becomes E_FAIL.
        HRESULT hr = sample.ConvertToContiguousBuffer(&buffer);
        BYTE* data = nullptr;
        DWORD length = 0;
        if (SUCCEEDED(hr)) {
            hr = buffer->Lock(&data, nullptr, &length);
        }
        if (FAILED(hr)) {
            return hr;
        }
        const bool written = std::fwrite(data, 1, length, output_) == length;
        buffer->Unlock();
        return written ? S_OK : E_FAIL;
    }

    uint32_t width_;
    uint32_t height_;
    std::FILE* output_;
    ComPtr<IMFActivate> activate_;
    ComPtr<IMFTransform> transform_;
    ComPtr<IMFSample> outputSample_;  // null when the transform provides its own
    DWORD inputAlignment_ = 0;
    int64_t pictures_ = 0;
};

// The counter's strip in the luma plane, chroma left as it is.
void StampCounter(uint8_t* luma, uint32_t width, uint32_t height, int64_t counter) {
    // The strip is clipped to the frame. Luma rows are indexed with stride width, matching the
    // packed frames that ReadLoop loads.
    const uint32_t stripWidth = std::min<uint32_t>(width, kCounterBits * kCounterBlock);
    const uint32_t stripHeight = std::min<uint32_t>(height, 2 * kCounterBlock);
    for (uint32_t y = 0; y < stripHeight; ++y) {
        const uint32_t row = y / kCounterBlock;
        for (uint32_t x = 0; x < stripWidth; ++x) {
            const int bit = static_cast<int>(x / kCounterBlock);
            const bool one = ((counter >> (kCounterBits - 1 - bit)) & 1) != 0;
            // The top row of blocks is white where a bit is 1 and the bottom row is white where it
            // is 0, so every column has exactly one white block. 235 and 16 are video-range white
            // and black. For counter 5, bits 17 and 19 are 1, so x 544–575 and 608–639 are white
            // on top.
            const bool white = row == 0 ? one : !one;
            luma[y * width + x] = white ? 235 : 16;
        }
    }
}

HRESULT FrameSample(const std::vector<uint8_t>& source, uint32_t width, uint32_t height,
                    DWORD alignment, int64_t index, ComPtr<IMFSample>& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    const DWORD bytes = static_cast<DWORD>(source.size());
    // A new buffer is made for each frame, so the stamp never touches the frames in loop. The
    // buffer is unlocked before its length is set.
    HRESULT hr = alignment > 1 ? MFCreateAlignedMemoryBuffer(bytes, alignment - 1, &buffer)
                               : MFCreateMemoryBuffer(bytes, &buffer);
    BYTE* data = nullptr;
    if (SUCCEEDED(hr)) {
        hr = buffer->Lock(&data, nullptr, nullptr);
    }
    if (FAILED(hr)) {
        return hr;
    }
    std::copy(source.begin(), source.end(), data);
    StampCounter(data, width, height, index);
    buffer->Unlock();
    hr = buffer->SetCurrentLength(bytes);
    if (SUCCEEDED(hr)) {
        hr = MFCreateSample(&sample);
    }
    if (SUCCEEDED(hr)) {
        hr = sample->AddBuffer(buffer.Get());
    }
    if (SUCCEEDED(hr)) {
        hr = sample->SetSampleTime(index * kFrameDuration100ns);
    }
    if (SUCCEEDED(hr)) {
        hr = sample->SetSampleDuration(kFrameDuration100ns);
    }
    return hr;
}

// Up to kMostLoopFrames whole frames of frameBytes; empty when the file holds
// none, more, or a part of one.
std::vector<std::vector<uint8_t>> ReadLoop(const char* path, size_t frameBytes) {
    std::vector<std::vector<uint8_t>> frames;
    const FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return frames;
    }
    for (;;) {
        std::vector<uint8_t> frame(frameBytes);
        const size_t got = std::fread(frame.data(), 1, frameBytes, file.get());
        // A clean end of file right after whole frames returns what was read. A file with no
        // frames at all also returns empty, which Run reports as a failure.
        if (got == 0 && std::feof(file.get()) != 0) {
            return frames;
        }
        // A partial frame, or a 61st frame, empties the result rather than returning what was read
        // so far.
        if (got != frameBytes || frames.size() == kMostLoopFrames) {
            return {};
        }
        frames.push_back(std::move(frame));
    }
}

double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // FILETIME counts 100 ns units, so dividing by 1e7 gives seconds.
    return static_cast<double>(value.QuadPart) / 1e7;
}

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    // Reports 0 when the times cannot be read, so the CPU figure then measures nothing rather than
    // failing the run.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return Seconds(kernel) + Seconds(user);
}

double PeakMib() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return 0.0;
    }
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// values is taken by copy, so sorting does not reorder the caller's steps. The rank is rounded to
// the nearest index: with 300 steps, q = 0.99 gives 299 * 0.99 + 0.5 = 296.51, which is index 296;
// q = 1.0 gives index 299, the maximum.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

int Run(int argc, char** argv) {
    if (argc != 6) {
        return Fail("usage: kestrelia-mf-encode-frames WIDTH HEIGHT LOOP.nv12 COUNT OUTPUT.h264");
    }
    int64_t width = 0;
    int64_t height = 0;
    int64_t count = 0;
    if (!ParseNumber(argv[1], 8192, width) || !ParseNumber(argv[2], 8192, height) ||
        width % 2 != 0 || height % 2 != 0) {
        return Fail("width and height must be even numbers of pixels up to 8192");
    }
    if (!ParseNumber(argv[4], kMostFrames, count)) {
        return Fail("the count of frames must be 1 to " + std::to_string(kMostFrames));
    }
    // The size is computed in 64 bits before the cast, so the largest frame, 8192x8192, gives
    // 100,663,296 bytes without overflow.
    const auto frameBytes = static_cast<size_t>(width * height * 3 / 2);
    const std::vector<std::vector<uint8_t>> loop = ReadLoop(argv[3], frameBytes);
    if (loop.empty()) {
        return Fail(std::string(argv[3]) +
                    " holds no whole NV12 frames of that size, or more than " +
                    std::to_string(kMostLoopFrames));
    }
    const FilePtr output(std::fopen(argv[5], "wb"));
    if (!output) {
        return Fail(std::string("cannot write ") + argv[5]);
    }
    // Objects declared later are destroyed first, so the encoder is shut down before MFShutdown
    // runs, and the output file is closed last.
    const MediaFoundation session;
    if (!session.started()) {
        return Fail("Media Foundation does not start");
    }
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    Encoder encoder(w, h, output.get());
    HRESULT hr = encoder.open();
    if (FAILED(hr)) {
        return Fail("no H.264 encoder transform takes NV12 of that size", hr);
    }

    LARGE_INTEGER frequency, start, before, after;
    QueryPerformanceFrequency(&frequency);
    const auto elapsed = [&](const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
        return static_cast<double>(to.QuadPart - from.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    };
    // CPU time is read after the encoder opens, so parsing, loading and setup are left out of the
    // measurement.
    const double cpuBefore = ProcessCpuSeconds();
    std::vector<double> stepsMs;
    stepsMs.reserve(static_cast<size_t>(count));
    QueryPerformanceCounter(&start);
    for (int64_t index = 0; index < count; ++index) {
        ComPtr<IMFSample> frame;
        // Frames are taken from the loop in turn, each stamped with its own index. Building a
        // sample is inside the total seconds but outside the step time.
        hr = FrameSample(loop[static_cast<size_t>(index) % loop.size()], w, h,
                         encoder.inputAlignment(), index, frame);
        if (FAILED(hr)) {
            return Fail("cannot make frame " + std::to_string(index), hr);
        }
        QueryPerformanceCounter(&before);
        hr = encoder.encode(*frame.Get());
        QueryPerformanceCounter(&after);
        if (FAILED(hr)) {
            return Fail("the encoder refused frame " + std::to_string(index), hr);
        }
        stepsMs.push_back(1000.0 * elapsed(before, after));
    }
    hr = encoder.drain();
    // Draining counts toward the total seconds but not toward any step.
    QueryPerformanceCounter(&after);
    if (FAILED(hr)) {
        return Fail("the encoder did not drain", hr);
    }
    const double seconds = elapsed(start, after);
    const double cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    // fwrite errors may surface only at flush, so the flush result is checked before any result
    // line is printed.
    if (std::fflush(output.get()) != 0) {
        return Fail(std::string("cannot write ") + argv[5]);
    }
    std::printf(
        "frames %lld pictures %lld seconds %.3f cpu_s %.3f peak_mib %.1f step_ms %.2f %.2f "
        "%.2f\n",
        static_cast<long long>(count), static_cast<long long>(encoder.pictures()), seconds,
        cpuSeconds, PeakMib(), Quantile(stepsMs, 0.5), Quantile(stepsMs, 0.99),
        Quantile(stepsMs, 1.0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}

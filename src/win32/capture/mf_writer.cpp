#include "capture/mf_writer.h"

#include <mfapi.h>

#include <utility>

#include "capture/mf_failure.h"
#include "capture/mf_frame_sample.h"
#include "capture/mf_media_types.h"

namespace kestrelia {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows paths are UTF-16");

const wchar_t* WidePath(const std::u16string& path) {
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

// Creates the file only when no file of that name exists, so that a
// recording is never written over another one. The sink writer then opens
// the empty file, which is already ours.
HRESULT ReserveNewFile(const wchar_t* path) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    CloseHandle(file);
    return S_OK;
}

}  // namespace

MfWriter::~MfWriter() {
    // The engine always finishes or discards; this only covers a writer
    // dropped without either, and keeps what was written.
    if (writer_) {
        finish();
    }
}

CaptureError MfWriter::open(const std::u16string& path, int32_t width, int32_t height) {
    if (writer_) {
        finish();
    }
    const wchar_t* widePath = WidePath(path);
    const HRESULT reserved = ReserveNewFile(widePath);
    lastHresult_.store(reserved);
    if (FAILED(reserved)) {
        return OpenFailure(reserved);
    }
    const HRESULT hr = createWriter(widePath, width, height);
    lastHresult_.store(hr);
    if (FAILED(hr)) {
        DeleteFileW(widePath);  // the empty file made above
        return OpenFailure(hr);
    }
    path_ = path;
    width_ = width;
    height_ = height;
    return CaptureError::Ok;
}

HRESULT MfWriter::createWriter(const wchar_t* path, int32_t width, int32_t height) {
    ComPtr<IMFSinkWriter> writer;
    HRESULT hr = MFCreateSinkWriterFromURL(path, nullptr, nullptr, &writer);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IMFMediaType> outputType;
    hr = CreateH264OutputType(width, height, outputType);
    DWORD streamIndex = 0;
    if (SUCCEEDED(hr)) {
        hr = writer->AddStream(outputType.Get(), &streamIndex);
    }
    ComPtr<IMFMediaType> inputType;
    if (SUCCEEDED(hr)) {
        hr = CreateRgb32InputType(width, height, inputType);
    }
    if (SUCCEEDED(hr)) {
        hr = writer->SetInputMediaType(streamIndex, inputType.Get(), nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = writer->BeginWriting();
    }
    // On failure the local reference goes without Finalize, closing the file.
    if (SUCCEEDED(hr)) {
        writer_ = std::move(writer);
        streamIndex_ = streamIndex;
    }
    return hr;
}

CaptureError MfWriter::write(const FrameView& frame, int64_t sampleTime100ns) {
    if (!writer_ || frame.width != width_ || frame.height != height_) {
        return CaptureError::WriteFailed;
    }
    ComPtr<IMFSample> sample;
    HRESULT hr = CreateFrameSample(frame, sampleTime100ns, sample);
    if (SUCCEEDED(hr)) {
        hr = writer_->WriteSample(streamIndex_, sample.Get());
    }
    lastHresult_.store(hr);
    return SUCCEEDED(hr) ? CaptureError::Ok : WriteFailure(hr);
}

CaptureError MfWriter::finish() {
    if (!writer_) {
        return CaptureError::Ok;
    }
    const HRESULT hr = writer_->Finalize();
    lastHresult_.store(hr);
    forget();
    return SUCCEEDED(hr) ? CaptureError::Ok : WriteFailure(hr);
}

void MfWriter::discard() {
    if (!writer_) {
        return;
    }
    // The file must be closed, which releasing the writer does, before it
    // can be deleted.
    const std::u16string path = path_;
    forget();
    DeleteFileW(WidePath(path));
}

void MfWriter::forget() {
    writer_.Reset();
    streamIndex_ = 0;
    width_ = 0;
    height_ = 0;
    path_.clear();
}

}  // namespace kestrelia

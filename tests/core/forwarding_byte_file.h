#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/mp4/byte_file.h"

namespace kestrelia::test_support {

// Hands a file out by reference, so that a test still sees what was done to
// it after the code under test let its own handle go.
class ForwardingByteFile final : public ByteFile {
  public:
    explicit ForwardingByteFile(ByteFile& file) : file_(file) {}
    std::optional<uint64_t> sizeBytes() override { return file_.sizeBytes(); }
    std::optional<uint64_t> allocatedBytes() override { return file_.allocatedBytes(); }
    bool readAt(uint64_t offset, std::span<uint8_t> bytes) override {
        return file_.readAt(offset, bytes);
    }
    CaptureError writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        return file_.writeAt(offset, bytes);
    }
    CaptureError truncate(uint64_t lengthBytes) override { return file_.truncate(lengthBytes); }
    CaptureError flush() override { return file_.flush(); }

  private:
    ByteFile& file_;
};

}  // namespace kestrelia::test_support

// The acknowledged version in the registry, under a key of each test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/update/acknowledged_version.h"

namespace kestrelia {
namespace {

// Each test process gets its own key under HKEY_CURRENT_USER, named with its process id, so
// parallel runs never share a value.
class AcknowledgedVersion : public ::testing::Test {
  protected:
    AcknowledgedVersion()
        : key_(L"SOFTWARE\\Kestrelia\\Tests\\Update-" + std::to_wstring(GetCurrentProcessId())) {}
    // Deleting the whole tree after each test means the next test starts with no key at all.
    ~AcknowledgedVersion() override { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

    // Plants raw bytes of any type under the value name, bypassing
    // RegistryAcknowledgedVersionStore, so that the reader can be fed values the store would never
    // write. The ASSERT here only returns from this helper.
    void store(DWORD type, const void* data, size_t sizeBytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, L"AcknowledgedVersion", 0, type,
                                 static_cast<const BYTE*>(data), static_cast<DWORD>(sizeBytes)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    const std::wstring key_;
};

TEST_F(AcknowledgedVersion, ReadsBackWhatWasSavedAsATerminatedString) {
    RegistryAcknowledgedVersionStore store(key_);
    for (const std::u16string& version :
         {std::u16string(u"1.2.0"), std::u16string(u"2.0.0-\u00DF")}) {
        store.saveAcknowledgedVersion(version);
        EXPECT_EQ(ReadAcknowledgedVersion(key_), version);

        DWORD type = 0;
        DWORD sizeBytes = 0;
        // A null data pointer makes RegGetValueW report only the type and size. RRF_RT_ANY accepts
        // whatever type was written.
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key_.c_str(), L"AcknowledgedVersion",
                               RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &sizeBytes),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // For example, "1.2.0" is 5 units plus a terminator, which makes 12 bytes.
        EXPECT_EQ(sizeBytes, (version.size() + 1) * 2) << "the text and its terminator";
    }
}

TEST_F(AcknowledgedVersion, IsEmptyWhenNothingWasSaved) {
    // Covers two empty cases: first no key exists, then a key exists that lacks the
    // AcknowledgedVersion value.
    EXPECT_EQ(ReadAcknowledgedVersion(key_), u"") << "no key";
    const DWORD other = 7;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other),
                   sizeof(other));
    RegCloseKey(key);
    EXPECT_EQ(ReadAcknowledgedVersion(key_), u"") << "a key without the value";
}

TEST_F(AcknowledgedVersion, ReadsAnyStoredValueWithinSixtyFourUnits) {
    // Holds 6 units plus 64 more, 70 in all; the reader is expected to keep only the first 64.
    const std::u16string seventy = std::u16string(u"1.2.3-") + std::u16string(64, u'x');
    // Holds 8 units written without a terminator (16 bytes); the reader is expected to stop at the
    // embedded NUL.
    const std::u16string withNul(u"1.2\0junk", 8);
    // The four bytes of this REG_DWORD are expected to be read as two UTF-16 units, as laid out in
    // memory on a little-endian machine.
    const DWORD digitsAsDword = 0x00320031;  // the bytes of u"12"
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> bytes;
        std::u16string expected;
    };
    const auto bytesOf = [](const void* data, size_t sizeBytes) {
        const auto* first = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(first, first + sizeBytes);
    };
    const Case cases[] = {
        {"70 units, terminated", REG_SZ, bytesOf(seventy.c_str(), (seventy.size() + 1) * 2),
         seventy.substr(0, 64)},
        {"an embedded NUL", REG_SZ, bytesOf(withNul.data(), withNul.size() * 2), u"1.2"},
        {"a REG_DWORD", REG_DWORD, bytesOf(&digitsAsDword, sizeof(digitsAsDword)), u"12"},
    };
    // Every case overwrites the same value, and SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.type, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ReadAcknowledgedVersion(key_), c.expected);
    }
}

}  // namespace
}  // namespace kestrelia

/*
 * Reads the port and two file paths from environment variables set by the wrapper script, then
 * steers the server through those files. setReply truncates and rewrites the reply file, and
 * setInstaller copies a file over the installer file. url joins a loopback address, the port and
 * the given path.
 */
#include "update_test_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kestrelia::test_support {

namespace {

std::wstring Environment(const wchar_t* name) {
    std::array<wchar_t, 1024> value{};
    const DWORD units = GetEnvironmentVariableW(name, value.data(), value.size());
    // Zero means the variable is unset or empty. A count at or above the buffer size means the
    // value did not fit. Both cases read as empty.
    if (units == 0 || units >= value.size()) {
        return {};
    }
    return std::wstring(value.data(), units);
}

}  // namespace

UpdateTestServer::UpdateTestServer() {
    const std::wstring port = Environment(L"KESTRELIA_TEST_SERVER_PORT");
    replyFile_ = Environment(L"KESTRELIA_TEST_REPLY_FILE");
    installerFile_ = Environment(L"KESTRELIA_TEST_INSTALLER_FILE");
    if (port.empty() || replyFile_.empty()) {
        ADD_FAILURE() << "run this test through tests/win32/with_update_server.sh";
        return;
    }
    // stoi throws on text that is not a number, and the cast keeps only the low 16 bits.
    port_ = static_cast<uint16_t>(std::stoi(port));
}

std::u16string UpdateTestServer::url(std::u16string_view path) const {
    const std::string port = std::to_string(port_);
    std::u16string text = u"http://127.0.0.1:";
    text.append(port.begin(), port.end());
    text += path;
    return text;
}

void UpdateTestServer::setReply(std::string_view bytes) const {
    std::ofstream reply(std::filesystem::path(replyFile_), std::ios::binary | std::ios::trunc);
    reply.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(reply.good()) << "cannot write the reply file";
}

void UpdateTestServer::setInstaller(const std::wstring& source) const {
    ASSERT_FALSE(installerFile_.empty())
        << "run this test through tests/win32/with_update_server.sh";
    ASSERT_TRUE(CopyFileW(source.c_str(), installerFile_.c_str(), FALSE))
        << "cannot copy the installer, error " << GetLastError();
}

}  // namespace kestrelia::test_support

// The test harness itself: a test program that leaves a process behind
// holding its standard output and error, as Wine's server and background
// processes do when the program is the first to need them. Listing its tests
// and running them must end when the program ends, not when what it left
// behind does; the one left here lingers far longer than the tests' timeouts.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr char kLingerArgument[] = "--linger";
constexpr DWORD kLingerMs = 240'000;

// A copy of this program that holds this one's standard handles.
bool LeaveProcessBehind() {
    wchar_t self[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) {
        return false;
    }
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --linger";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool g_leftBehind = false;

TEST(LeftoverProcess, HoldsTheOutputYetTheTestEnds) {
    EXPECT_TRUE(g_leftBehind);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kLingerArgument) == 0) {
        Sleep(kLingerMs);
        return 0;
    }
    // Before the tests are even listed, so that listing meets it too.
    g_leftBehind = LeaveProcessBehind();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

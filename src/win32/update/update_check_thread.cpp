#include "win32/update/update_check_thread.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/update/update_base_override.h"
#include "core/update/update_check.h"
#include "win32/update/acknowledged_version.h"
#include "win32/update/winhttp_client.h"

namespace kestrelia {

namespace {

// What the thread gets: its own share of the record, so that a window that
// has gone (and the object that held it) cannot free it under the thread.
struct CheckJob {
    HWND mainWindow;
    std::shared_ptr<PendingUpdate> pending;
};

std::u16string EnvironmentText(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring text(needed, L'\0');
    const DWORD copied = GetEnvironmentVariableW(name, text.data(), needed);
    if (copied == 0 || copied >= needed) {
        return {};  // changed meanwhile; the service's address then
    }
    text.resize(copied);
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// The update-check thread.
DWORD WINAPI UpdateCheckThread(void* parameter) {
    const std::unique_ptr<CheckJob> job(static_cast<CheckJob*>(parameter));
    WinHttpClient client;
    const UpdateBaseOverride base = ChooseUpdateBase(EnvironmentText(L"KESTRELIA_UPDATE_URL"));
    if (!base.complaint.empty()) {
        std::fprintf(stderr, "kestrelia: %s\n", base.complaint.c_str());
        std::fflush(stderr);
    }
    std::optional<UpdateInfo> offer = CheckForUpdate(client, base.base, ReadAcknowledgedVersion());
    if (offer) {
        job->pending->offer = std::move(*offer);
        PostMessageW(job->mainWindow, WM_UPDATE_AVAILABLE, 0, 0);
    }
    return 0;
}

}  // namespace

bool StartUpdateCheckThread(HWND mainWindow, std::shared_ptr<PendingUpdate> pending) {
    auto job = std::make_unique<CheckJob>(CheckJob{mainWindow, std::move(pending)});
    HANDLE thread = CreateThread(nullptr, 0, UpdateCheckThread, job.get(), 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    job.release();  // the thread's now
    CloseHandle(thread);
    return true;
}

}  // namespace kestrelia

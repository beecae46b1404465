/*
 * Drives the desktop ScreenCast portal over the user's D-Bus session to choose one monitor and get
 * a PipeWire remote and node for it. start opens a fresh connection and reads the interface
 * version. It then runs CreateSession, SelectSources and Start in that order through Bus::request,
 * which subscribes to the Request's Response signal before calling and then pumps the bus until a
 * response, the portal leaving, cancellation or a deadline. Response carries what the signal
 * handlers parse from each reply. OpenPipeWireRemote then yields a descriptor that is duplicated
 * and kept with the node id and restore token, and close ends the session; start calls close
 * first, so one portal object holds at most one session.
 */
#include "linux/portal/screencast_portal.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "linux/portal/sd_bus_handles.h"

namespace kestrelia {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

// Sent as-is in SelectSources' options, chosen by their names: monitors only, the cursor drawn
// into frames, and permission kept until revoked.
constexpr uint32_t kMonitorSources = 1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kPersistUntilRevoked = 2;
// persist_mode and restore_token came with version 4 of the interface.
constexpr uint32_t kFirstPersistingVersion = 4;

// The two Response codes told apart; FromResponseCode reads any other code as PortalFailed.
constexpr uint32_t kResponseSuccess = 0;
constexpr uint32_t kResponseCancelled = 1;

// Quick steps, and the ones where the user chooses a screen.
constexpr auto kPortalReplyTimeout = std::chrono::seconds(60);
constexpr auto kUserChoiceTimeout = std::chrono::minutes(10);
// In microseconds, as sd_bus_call takes its timeout: two seconds for the closing call.
constexpr uint64_t kCloseTimeoutUs = 2'000'000;
// How often a wait asks whether it is still wanted.
constexpr auto kWantedPoll = std::chrono::milliseconds(200);

// What a Request's Response carried, of what this session needs.
struct Response {
    bool received = false;
    bool portalGone = false;
    // Starts at a code that FromResponseCode maps to PortalFailed, so a code left unset never
    // reads as success.
    uint32_t code = 2;
    std::string sessionHandle;
    std::string restoreToken;
    bool hasStream = false;
    uint32_t nodeId = 0;
};

// Reads a variant holding a string; into keeps its old value when the read fails or gives null.
// The sd-bus result is returned so the caller can stop on a negative one.
int ReadString(sd_bus_message* message, std::string& into) {
    const char* text = nullptr;
    const int r = sd_bus_message_read(message, "v", "s", &text);
    if (r >= 0 && text != nullptr) {
        into = text;
    }
    return r;
}

// streams a(ua{sv}): the node of the first stream; its properties are not needed.
int ReadFirstStream(sd_bus_message* message, Response& response) {
    // Enters the variant, then the array, then each struct, and exits them in reverse; only the
    // first struct's node is kept, and later ones are read and dropped.
    int r = sd_bus_message_enter_container(message, 'v', "a(ua{sv})");
    if (r < 0)
        return r;
    r = sd_bus_message_enter_container(message, 'a', "(ua{sv})");
    if (r < 0)
        return r;
    // enter_container gives 0 at the array's end and a negative value on error, which the check
    // after the loop separates.
    while ((r = sd_bus_message_enter_container(message, 'r', "ua{sv}")) > 0) {
        uint32_t node = 0;
        if ((r = sd_bus_message_read(message, "u", &node)) < 0)
            return r;
        if ((r = sd_bus_message_skip(message, "a{sv}")) < 0)
            return r;
        if ((r = sd_bus_message_exit_container(message)) < 0)
            return r;
        if (!response.hasStream) {
            response.hasStream = true;
            response.nodeId = node;
        }
    }
    if (r < 0)
        return r;
    if ((r = sd_bus_message_exit_container(message)) < 0)
        return r;
    return sd_bus_message_exit_container(message);
}

// Sets received before parsing, so even a malformed Response ends the wait in request; every parse
// error just stops reading and returns 0, leaving later fields unset.
int OnResponse(sd_bus_message* message, void* userData, sd_bus_error*) {
    auto& response = *static_cast<Response*>(userData);
    response.received = true;
    int r = sd_bus_message_read(message, "u", &response.code);
    if (r < 0)
        return 0;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return 0;
    // Each entry is entered, its key read, its value consumed by a reader or skipped, and the
    // entry exited, so the cursor stays on the next entry.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0)
            return 0;
        const std::string_view name = key != nullptr ? key : "";
        if (name == "session_handle") {
            r = ReadString(message, response.sessionHandle);
        } else if (name == "restore_token") {
            r = ReadString(message, response.restoreToken);
        } else if (name == "streams") {
            r = ReadFirstStream(message, response);
        } else {
            r = sd_bus_message_skip(message, "v");
        }
        if (r < 0 || sd_bus_message_exit_container(message) < 0)
            return 0;
    }
    return 0;
}

// NameOwnerChanged(name, old, new): the portal left the bus while we wait.
int OnOwnerChanged(sd_bus_message* message, void* userData, sd_bus_error*) {
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    // Counts only the portal's own name losing its owner (new owner empty); other names changing
    // hands are ignored.
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) >= 0 && name != nullptr &&
        std::strcmp(name, kPortalName) == 0 && newOwner != nullptr && *newOwner == '\0') {
        static_cast<Response*>(userData)->portalGone = true;
    }
    return 0;
}

// Errors meaning there is no portal or no ScreenCast interface on the bus, as against one that
// answered and failed; callers turn these into PortalUnavailable.
bool IsMissingPortal(const sd_bus_error& error) {
    return sd_bus_error_has_names(&error, SD_BUS_ERROR_SERVICE_UNKNOWN,
                                  SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_UNKNOWN_METHOD,
                                  SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                  SD_BUS_ERROR_UNKNOWN_PROPERTY) != 0;
}

CaptureError FromResponseCode(uint32_t code) {
    if (code == kResponseSuccess)
        return CaptureError::Ok;
    return code == kResponseCancelled ? CaptureError::ChoiceCancelled : CaptureError::PortalFailed;
}

}  // namespace

// Per-session D-Bus state, made anew in each start and given to the portal only once CreateSession
// has produced a session handle.
struct ScreenCastPortal::Bus {
    SdBusPtr connection;
    std::string senderPart;  // the unique name without ':' and with '_' for '.'
    std::string sessionHandle;
    uint32_t version = 0;
    // Feeds nextToken so that each request and the session get distinct tokens: kestrelia1 for
    // CreateSession's request, kestrelia2 for its session, kestrelia3 and kestrelia4 for the next
    // two requests.
    int tokenCounter = 0;

    // Points at start's argument, so start clears it on success and close discards the whole bus
    // on each failure after CreateSession.
    const std::function<bool()>* stillWanted = nullptr;  // for the current start only

    std::string nextToken() { return "kestrelia" + std::to_string(++tokenCounter); }

    // Calls method with the options that append adds (after any leading
    // arguments it appends itself), then waits for the Response of the
    // request it opens; the match is made first so that no reply is missed.
    template <typename Append>
    CaptureError request(const char* method, std::chrono::steady_clock::duration timeout,
                         Response& response, Append append) {
        const std::string token = nextToken();
        // The portal builds the Request object path from the sender's name and handle_token, so
        // the match can be placed before the call; sender :1.42 with kestrelia3 gives
        // .../request/1_42/kestrelia3.
        const std::string requestPath =
            std::string(kPortalPath) + "/request/" + senderPart + "/" + token;
        sd_bus_slot* rawSlot = nullptr;
        if (sd_bus_match_signal(connection.get(), &rawSlot, nullptr, requestPath.c_str(), kRequest,
                                "Response", OnResponse, &response) < 0) {
            return CaptureError::PortalFailed;
        }
        // The slots remove both matches when request returns, so the handlers never write to
        // response after this frame ends.
        const SdBusSlotPtr responseSlot(rawSlot);
        rawSlot = nullptr;
        if (sd_bus_match_signal(connection.get(), &rawSlot, "org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                OnOwnerChanged, &response) < 0) {
            return CaptureError::PortalFailed;
        }
        const SdBusSlotPtr ownerSlot(rawSlot);

        sd_bus_message* rawCall = nullptr;
        if (sd_bus_message_new_method_call(connection.get(), &rawCall, kPortalName, kPortalPath,
                                           kScreenCast, method) < 0) {
            return CaptureError::PortalFailed;
        }
        const SdBusMessagePtr call(rawCall);
        if (append(call.get(), token) < 0) {
            return CaptureError::PortalFailed;
        }
        ScopedBusError error;
        sd_bus_message* rawReply = nullptr;
        // The method's reply carries only the request handle; the result comes later as the
        // Response signal.
        if (sd_bus_call(connection.get(), call.get(), 0, &error.error, &rawReply) < 0) {
            return IsMissingPortal(error.error) ? CaptureError::PortalUnavailable
                                                : CaptureError::PortalFailed;
        }
        const SdBusMessagePtr reply(rawReply);

        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!response.received) {
            // Dispatches one pending message; a positive result means more may wait, so the loop
            // processes again before it waits.
            const int processed = sd_bus_process(connection.get(), nullptr);
            if (processed < 0) {
                return CaptureError::PortalFailed;
            }
            if (response.portalGone) {
                return CaptureError::PortalUnavailable;
            }
            if (processed > 0) {
                continue;
            }
            // Checked only when nothing was processed, about once per poll; an empty std::function
            // means no check.
            if (stillWanted != nullptr && *stillWanted && !(*stillWanted)()) {
                return CaptureError::ChoiceCancelled;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return CaptureError::PortalFailed;
            }
            // Waits at most kWantedPoll or the time left, whichever is shorter, so a cancellation
            // is seen within about 200 ms.
            const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(
                std::min<std::chrono::steady_clock::duration>(left, kWantedPoll));
            if (sd_bus_wait(connection.get(), static_cast<uint64_t>(leftUs.count())) < 0) {
                return CaptureError::PortalFailed;
            }
        }
        return FromResponseCode(response.code);
    }
};

ScreenCastPortal::ScreenCastPortal() = default;

ScreenCastPortal::~ScreenCastPortal() {
    close();
}

CaptureError ScreenCastPortal::start(const std::string& restoreToken,
                                     const std::function<bool()>& stillWanted) {
    close();
    auto bus = std::make_unique<Bus>();
    bus->stillWanted = &stillWanted;
    sd_bus* rawBus = nullptr;
    // A fresh user-bus connection for each start; its unique name sets the request paths.
    if (sd_bus_open_user(&rawBus) < 0) {
        return CaptureError::PortalUnavailable;
    }
    bus->connection.reset(rawBus);
    const char* uniqueName = nullptr;
    if (sd_bus_get_unique_name(rawBus, &uniqueName) < 0 || uniqueName == nullptr) {
        return CaptureError::PortalUnavailable;
    }
    // Example: unique name :1.42 yields senderPart 1_42.
    for (const char* c = uniqueName + (*uniqueName == ':' ? 1 : 0); *c != '\0'; ++c) {
        bus->senderPart += *c == '.' ? '_' : *c;
    }

    // Also starts the portal when the bus activates it on demand.
    ScopedBusError versionError;
    // The version read here decides below whether persist_mode and restore_token are sent.
    if (sd_bus_get_property_trivial(rawBus, kPortalName, kPortalPath, kScreenCast, "version",
                                    &versionError.error, 'u', &bus->version) < 0) {
        // GDBus, which the portal is written with, answers a property of an
        // interface it lacks with InvalidArgs.
        const bool missing =
            IsMissingPortal(versionError.error) ||
            sd_bus_error_has_name(&versionError.error, SD_BUS_ERROR_INVALID_ARGS) != 0;
        return missing ? CaptureError::PortalUnavailable : CaptureError::PortalFailed;
    }

    Response created;
    CaptureError result = bus->request(
        "CreateSession", kPortalReplyTimeout, created,
        [&](sd_bus_message* call, const std::string& token) {
            return sd_bus_message_append(call, "a{sv}", 2, "handle_token", "s", token.c_str(),
                                         "session_handle_token", "s", bus->nextToken().c_str());
        });
    if (result != CaptureError::Ok) {
        return result;
    }
    // A successful Response without session_handle leaves no session to select sources on or to
    // close.
    if (created.sessionHandle.empty()) {
        return CaptureError::PortalFailed;
    }
    bus->sessionHandle = created.sessionHandle;
    bus_ = std::move(bus);  // from here on, close ends the session

    // Before version 4, restoreToken is ignored and no new token is asked for.
    const bool persists = bus_->version >= kFirstPersistingVersion;
    Response selected;
    result = bus_->request("SelectSources", kUserChoiceTimeout, selected,
                           [&](sd_bus_message* call, const std::string& token) {
                               // Appends the session path, then an a{sv} of options; r carries the
                               // first failure through every add, so later appends are skipped and
                               // the container is not closed.
                               int r =
                                   sd_bus_message_append(call, "o", bus_->sessionHandle.c_str());
                               if (r >= 0) {
                                   r = sd_bus_message_open_container(call, 'a', "{sv}");
                               }
                               const auto add = [&](const char* key, const char* type, auto value) {
                                   if (r >= 0) {
                                       r = sd_bus_message_append(call, "{sv}", key, type, value);
                                   }
                               };
                               add("handle_token", "s", token.c_str());
                               add("types", "u", kMonitorSources);
                               add("multiple", "b", 0);
                               add("cursor_mode", "u", kCursorEmbedded);
                               if (persists) {
                                   add("persist_mode", "u", kPersistUntilRevoked);
                                   if (!restoreToken.empty()) {
                                       add("restore_token", "s", restoreToken.c_str());
                                   }
                               }
                               return r >= 0 ? sd_bus_message_close_container(call) : r;
                           });
    if (result != CaptureError::Ok) {
        // The session exists by now, so each failing path closes it rather than leaving it open.
        close();
        return result;
    }

    Response started;
    result = bus_->request(
        "Start", kUserChoiceTimeout, started, [&](sd_bus_message* call, const std::string& token) {
            // Start takes the session, an empty parent window identifier and the options.
            return sd_bus_message_append(call, "osa{sv}", bus_->sessionHandle.c_str(), "", 1,
                                         "handle_token", "s", token.c_str());
        });
    // A successful Start that lists no stream has no node to connect to.
    if (result == CaptureError::Ok && !started.hasStream) {
        result = CaptureError::PortalFailed;
    }
    if (result != CaptureError::Ok) {
        close();
        return result;
    }

    ScopedBusError remoteError;
    sd_bus_message* rawReply = nullptr;
    if (sd_bus_call_method(bus_->connection.get(), kPortalName, kPortalPath, kScreenCast,
                           "OpenPipeWireRemote", &remoteError.error, &rawReply, "oa{sv}",
                           bus_->sessionHandle.c_str(), 0) < 0) {
        close();
        return CaptureError::PortalFailed;
    }
    const SdBusMessagePtr reply(rawReply);
    int remote = -1;
    // The descriptor read here belongs to reply, hence the duplicate below before reply goes out
    // of scope.
    if (sd_bus_message_read(reply.get(), "h", &remote) < 0 || remote < 0) {
        close();
        return CaptureError::PortalFailed;
    }
    // The message owns the descriptor it carries.
    pipeWireRemote_ = UniqueFd(fcntl(remote, F_DUPFD_CLOEXEC, 3));
    if (pipeWireRemote_.get() < 0) {
        close();
        return CaptureError::PortalFailed;
    }
    nodeId_ = started.nodeId;
    restoreToken_ = started.restoreToken;
    // The stillWanted argument ends with this call, so the stored pointer is dropped here.
    bus_->stillWanted = nullptr;
    return CaptureError::Ok;
}

// Drops the remote descriptor even without a session, then closes the session when one was
// created; a second call finds bus_ null and does nothing more.
void ScreenCastPortal::close() {
    pipeWireRemote_.reset();
    if (bus_ == nullptr) {
        return;
    }
    sd_bus_message* rawCall = nullptr;
    if (!bus_->sessionHandle.empty() &&
        sd_bus_message_new_method_call(bus_->connection.get(), &rawCall, kPortalName,
                                       bus_->sessionHandle.c_str(), kSession, "Close") >= 0) {
        // Closing the connection ends the session too; the call only makes
        // it prompt, so a portal busy asking the user is not waited for long.
        const SdBusMessagePtr call(rawCall);
        ScopedBusError error;
        // The answer and any error are ignored; teardown goes on whatever the portal replies.
        sd_bus_call(bus_->connection.get(), call.get(), kCloseTimeoutUs, &error.error, nullptr);
    }
    bus_.reset();
}

}  // namespace kestrelia

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>

#include "linux/audio/pulse_audio_inputs.h"
#include "pulse_test_server.h"
#include "scoped_environment.h"
#include "scratch_directory.h"

namespace kestrelia {
namespace {

using test_support::PulseTestServer;
using test_support::ScopedEnvironment;
using test_support::ScratchDirectory;

// A test's own limit for a call that must give up by itself after about a
// second; far above that, so that a loaded machine does not fail it.
constexpr auto kGivesUpWithin = std::chrono::seconds(10);
// Lets a slow machine's server answer in full where the list is the point.
constexpr int kPatientTimeoutMs = 20'000;

// libpulse of this process reads a private client configuration and cookie,
// and talks to the server that PULSE_SERVER names.
class PulseAudioInputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path().empty());
        std::ofstream(scratch.file("client.conf")) << "autospawn = no\n";
    }

    void pointAt(const std::string& address) {
        serverVariable.reset();
        serverVariable = std::make_unique<ScopedEnvironment>("PULSE_SERVER", address);
    }

    ScratchDirectory scratch;
    ScopedEnvironment clientConfig{"PULSE_CLIENTCONFIG", scratch.file("client.conf")};
    ScopedEnvironment cookie{"PULSE_COOKIE", scratch.file("cookie")};
    std::unique_ptr<ScopedEnvironment> serverVariable;
};

TEST_F(PulseAudioInputsTest, ListsSourceDescriptionsInServerOrderWithoutSinkMonitors) {
    auto server = PulseTestServer::Start(
        scratch.path() / "server",
        {R"(load-module module-null-source source_name=usb_first description="USB Microphone")",
         "load-module module-null-sink sink_name=speakers "
         "sink_properties=device.description=Speakers",
         R"(load-module module-null-source source_name=team description="Micro de l'équipe")",
         R"(load-module module-null-source source_name=usb_second description="USB Microphone")"});
    ASSERT_NE(server, nullptr) << "see " << scratch.file("server/server.log");
    pointAt(server->address());

    // Not sorted, duplicates kept, the accent intact, "Monitor of Speakers" left out.
    const std::vector<std::u16string> expected = {u"USB Microphone", u"Micro de l'\u00E9quipe",
                                                  u"USB Microphone"};
    EXPECT_EQ(ListAudioInputs(kPatientTimeoutMs), expected);

    // Asked again at each call: a server that has gone leaves nothing.
    server.reset();
    EXPECT_TRUE(ListAudioInputs(kPatientTimeoutMs).empty());
}

TEST_F(PulseAudioInputsTest, ServerWithoutSourcesGivesEmptyList) {
    auto server = PulseTestServer::Start(scratch.path() / "server",
                                         {"load-module module-null-sink sink_name=speakers "
                                          "sink_properties=device.description=Speakers"});
    ASSERT_NE(server, nullptr) << "see " << scratch.file("server/server.log");
    pointAt(server->address());
    EXPECT_TRUE(ListAudioInputs(kPatientTimeoutMs).empty());
}

TEST_F(PulseAudioInputsTest, MissingServerGivesEmptyListAtOnce) {
    std::ofstream(scratch.file("plain-file")) << "not a socket";
    const struct {
        const char* name;
        std::string address;
    } cases[] = {
        {"no socket there", "unix:" + scratch.file("absent")},
        {"a plain file", "unix:" + scratch.file("plain-file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointAt(c.address);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(ListAudioInputs().empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, kGivesUpWithin);
    }
}

// A socket that takes connections into its queue and never says a word:
// the listing must give up by itself instead of waiting for a reply.
TEST_F(PulseAudioInputsTest, SilentServerGivesEmptyListAfterTheTimeout) {
    const std::string path = scratch.file("silent");
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    pointAt("unix:" + path);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ListAudioInputs().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGivesUpWithin);
    close(listener);
}

}  // namespace
}  // namespace kestrelia

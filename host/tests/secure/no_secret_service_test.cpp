// The store with no Secret Service to talk to. Each case runs in a fresh child process
// (gtest's threadsafe death-test style re-executes the binary) so that the session-bus
// address it points at is the first one GLib ever sees.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "secure/application_id.hpp"
#include "secure/keychain.hpp"
#include "secure/keychain_task.hpp"
#include "support/call_recorder.hpp"
#include "support/private_session_bus.hpp"

namespace vexo::secure {
namespace {

using nlohmann::json;
using ::vexo::testing::CallRecorder;

const std::string kAccessPrefix = "Couldn't access platform secure storage: ";

// Runs in the child: every command must be refused with the access text, and nothing may
// fall back to anything else. Answers the child's exit status: 0 when all were.
int expect_access_text_from_every_command() {
  Net net;
  int failures = 0;
  const std::pair<const char*, json> calls[] = {
      {"secure_get", json{{"key", "refresh_token"}}},
      {"secure_set", json{{"key", "refresh_token"}, {"value", "v"}}},
      {"secure_delete", json{{"key", "refresh_token"}}},
  };
  for (const auto& [name, args] : calls) {
    CallRecorder recorder;
    dispatch_command(net, recorder.call(name, args));
    auto answer = recorder.wait(std::chrono::seconds(20));
    std::string got = !answer               ? "<no answer>"
                      : answer->is_reject() ? answer->rejection()
                                            : "answered " + answer->json().dump();
    if (got.rfind(kAccessPrefix, 0) != 0) {
      std::fprintf(stderr, "%s: %s\n", name, got.c_str());
      ++failures;
    }
  }
  if (failures == 0) std::fprintf(stderr, "every command answered the access text\n");
  std::fflush(stderr);
  return failures == 0 ? 0 : 1;
}

TEST(NoSecretService, DeadBusAddressAnswersTheAccessText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexo-test/bus", 1);
        _exit(expect_access_text_from_every_command());
      },
      ::testing::ExitedWithCode(0), "every command answered the access text");
}

TEST(NoSecretService, BusWithoutTheServiceAnswersTheAccessText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A bus of the child's own with no service files: nobody owns the Secret Service
        // name and nothing can be activated for it.
        auto bus = ::vexo::testing::PrivateSessionBus::start();
        if (!bus) _exit(3);
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        int status = expect_access_text_from_every_command();
        bus.reset();
        _exit(status);
      },
      ::testing::ExitedWithCode(0), "every command answered the access text");
}

TEST(NoSecretService, ServiceThatNeverAnswersRunsIntoTheTimeOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A socket that takes connections into its backlog but never speaks: the bus
        // handshake waits for ever, as a wedged service would.
        char dir_template[] = "/tmp/vexo-silent-bus.XXXXXX";
        std::string dir = mkdtemp(dir_template);
        std::string path = dir + "/bus";
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 16) != 0)
          _exit(3);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

        CallRecorder recorder;
        auto entry = keychain_entry(kApplicationId, "refresh_token");
        run_keychain_task(
            recorder.call("secure_get", nullptr).responder,
            [entry](GCancellable* c) -> Result<nlohmann::json> {
              auto got = keychain_get(entry, c);
              if (!got) return fail(got.error());
              return nlohmann::json(nullptr);
            },
            std::chrono::milliseconds(300));
        auto answer = recorder.wait(std::chrono::seconds(10));
        std::string got = !answer               ? "<no answer>"
                          : answer->is_reject() ? answer->rejection()
                                                : "answered";
        std::fprintf(stderr, "%s\n", got.c_str());
        std::fflush(stderr);
        unlink(path.c_str());
        rmdir(dir.c_str());
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "Couldn't access platform secure storage: no answer from the Secret Service within 300 ms");
}

}  // namespace
}  // namespace vexo::secure

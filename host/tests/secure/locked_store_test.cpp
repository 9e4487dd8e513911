// A store whose collection is locked and stays locked (the unlock prompt cannot be shown,
// as when the user dismisses it). Runs in a child process with a key daemon of its own,
// because locking the suite's shared keyring would disturb tests running beside it.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "secure/glib_ptr.hpp"
#include "support/call_recorder.hpp"
#include "support/private_session_bus.hpp"

namespace vexo::secure {
namespace {

using nlohmann::json;
using ::vexo::testing::CallRecorder;

constexpr const char* kPassword = "locked-store-test";

int failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  ++failures;
}

struct Outcome {
  bool ok = false;
  std::string text;  // the rejection, or the JSON answer
};

Outcome command(Net& net, const char* name, json args) {
  CallRecorder recorder;
  dispatch_command(net, recorder.call(name, std::move(args)));
  auto answer = recorder.wait(std::chrono::seconds(20));
  if (!answer) return {false, "<no answer>"};
  if (answer->is_reject()) return {false, answer->rejection()};
  return {true, answer->json().dump()};
}

SecretCollection* default_collection(SecretService* service) {
  return secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                          SECRET_COLLECTION_NONE, nullptr, nullptr);
}

bool lock(SecretService* service) {
  GObjectPtr<SecretCollection> collection(default_collection(service));
  if (!collection) return false;
  GList* objects = g_list_append(nullptr, collection.get());
  secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
  g_list_free(objects);
  return secret_collection_get_locked(collection.get());
}

// The standard unlock needs a prompt; the key daemon's own master-password call does not.
bool unlock(SecretService* service) {
  GObjectPtr<SecretCollection> collection(default_collection(service));
  if (!collection) return false;
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
  GVariant* opened = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
      "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
      G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!opened) return false;
  GVariant* output = nullptr;
  const char* session = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  GVariant* secret = g_variant_new(
      "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, std::strlen(kPassword), 1),
      "text/plain");
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
      g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())),
                    secret),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_variant_unref(output);
  g_variant_unref(opened);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

// In the child: a fresh HOME, a bus of its own and a key daemon on it with an unlocked
// login collection; then the scenario. Answers the exit status.
int run_locked_scenario() {
  auto bus = ::vexo::testing::PrivateSessionBus::start();
  if (!bus) return 3;
  std::string home = bus->directory() + "/home";
  std::string runtime_dir = bus->directory() + "/run";
  mkdir(home.c_str(), 0700);
  mkdir(runtime_dir.c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  unsetenv("DISPLAY");  // no prompt can be shown: an unlock request is refused at once
  std::string start = std::string("printf '%s' '") + kPassword +
                      "' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
  if (std::system(start.c_str()) != 0) return 4;

  GObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr));
  // The daemon claims its name asynchronously: give it a moment.
  for (int i = 0; i < 50 && !service; ++i) {
    usleep(100000);
    service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr));
  }
  if (!service) return 5;

  Net net;
  check(command(net, "secure_set", json{{"key", "kept"}, {"value", "v1"}}).ok, "first set");
  check(lock(service.get()), "locking the default collection");

  const std::string access = "Couldn't access platform secure storage: ";
  const std::pair<const char*, json> calls[] = {
      {"secure_get", json{{"key", "kept"}}},
      {"secure_set", json{{"key", "kept"}, {"value", "v2"}}},
      {"secure_set", json{{"key", "fresh"}, {"value", "v2"}}},
      {"secure_delete", json{{"key", "kept"}}},
  };
  for (const auto& [name, args] : calls) {
    auto outcome = command(net, name, args);
    check(!outcome.ok && outcome.text.rfind(access, 0) == 0,
          std::string(name) + " " + args.dump() + " answered " + outcome.text);
  }

  check(unlock(service.get()), "unlocking again");
  auto kept = command(net, "secure_get", json{{"key", "kept"}});
  check(kept.ok && kept.text == "\"v1\"", "the locked store changed: kept = " + kept.text);
  auto fresh = command(net, "secure_get", json{{"key", "fresh"}});
  check(fresh.ok && fresh.text == "null", "the locked store changed: fresh = " + fresh.text);

  if (failures == 0) std::fprintf(stderr, "the locked store refused every call\n");
  std::fflush(stderr);
  return failures == 0 ? 0 : 1;
}

TEST(LockedStore, EveryCallIsAnAccessFailureAndNothingChanges) {
  if (std::system("command -v gnome-keyring-daemon >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no gnome-keyring-daemon";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(run_locked_scenario()), ::testing::ExitedWithCode(0),
              "the locked store refused every call");
}

}  // namespace
}  // namespace vexo::secure

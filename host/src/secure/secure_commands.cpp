// secure_get, secure_set and secure_delete: short secret texts of the page, one Secret
// Service item per key. The key is checked before the store is touched; the store's work
// runs on the blocking pool, never on the main thread or a runtime worker.
#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "secure/application_id.hpp"
#include "secure/keychain.hpp"
#include "secure/keychain_task.hpp"
#include "secure/validate_key.hpp"

namespace vexo::commands {

namespace {

// The key argument, checked; on failure the call has been answered.
std::optional<secure::KeychainEntry> entry_for(CommandCall& call) {
  auto key = args::string(call, "key");
  if (!key) {
    call.responder.reject(key.error());
    return std::nullopt;
  }
  if (!secure::validate_key(*key)) {
    call.responder.reject(secure::kInvalidKey);
    return std::nullopt;
  }
  return secure::keychain_entry(secure::kApplicationId, *key);
}

}  // namespace

void secure_get(CommandCall& call) {
  auto entry = entry_for(call);
  if (!entry) return;
  secure::run_keychain_task(
      call.responder, [entry = std::move(*entry)](GCancellable* cancel) -> Result<nlohmann::json> {
        auto secret = secure::keychain_get(entry, cancel);
        if (!secret) return fail(secret.error());
        if (!*secret) return nlohmann::json(nullptr);
        return nlohmann::json(std::move(**secret));
      });
}

void secure_set(CommandCall& call) {
  auto key = args::string(call, "key");
  if (!key) return call.responder.reject(key.error());
  auto value = args::string(call, "value");
  if (!value) return call.responder.reject(value.error());
  if (!secure::validate_key(*key)) return call.responder.reject(secure::kInvalidKey);
  secure::run_keychain_task(
      call.responder,
      [entry = secure::keychain_entry(secure::kApplicationId, *key),
       value = std::move(*value)](GCancellable* cancel) -> Result<nlohmann::json> {
        auto stored = secure::keychain_set(entry, value, cancel);
        if (!stored) return fail(stored.error());
        return nlohmann::json(nullptr);
      });
}

void secure_delete(CommandCall& call) {
  auto entry = entry_for(call);
  if (!entry) return;
  secure::run_keychain_task(
      call.responder, [entry = std::move(*entry)](GCancellable* cancel) -> Result<nlohmann::json> {
        auto deleted = secure::keychain_delete(entry, cancel);
        if (!deleted) return fail(deleted.error());
        return nlohmann::json(nullptr);
      });
}

}  // namespace vexo::commands

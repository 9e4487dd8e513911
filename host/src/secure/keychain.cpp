#include "secure/keychain.hpp"

#include <libsecret/secret.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "secure/glib_ptr.hpp"
#include "secure/keychain_error.hpp"
#include "secure/utf8_check.hpp"

namespace vexo::secure {

namespace {

constexpr const char* kTextContentType = "text/plain";

// Schemas are looked up by name for the life of the process (libsecret keeps the pointer
// only for the duration of a call, but a stable object keeps that simple).
struct OwnedSchema {
  std::string name;
  SecretSchema schema{};
};

// The attributes an item is found by: the schema name (libsecret adds it), service and
// account.
GHashTablePtr attributes_of(const KeychainEntry& entry) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"),
                      const_cast<char*>(entry.service.c_str()));
  g_hash_table_insert(table, const_cast<char*>("account"),
                      const_cast<char*>(entry.account.c_str()));
  return GHashTablePtr(table);
}

// libsecret's shared service proxy (one D-Bus session for the process). Operations take
// turns (keychain_task), so it is never driven from two threads at once.
Result<GObjectPtr<SecretService>> open_service(GCancellable* cancellable) {
  ErrorSlot error;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, error.slot());
  if (!service) {
    // No bus or no service on it: every failure to reach the service is an access failure.
    std::string message = error ? std::string(error.take()->message) : "no Secret Service";
    return fail(access_error(message));
  }
  return GObjectPtr<SecretService>(service);
}

// After a failure the shared proxy is dropped, so that a Secret Service that went away and
// came back (its sessions gone with it) is reached afresh by the next call.
template <class T>
Result<T> forget_service_on_failure(Result<T> result) {
  if (!result) secret_service_disconnect();
  return result;
}

struct Found {
  GObjectPtr<SecretService> service;
  ObjectListPtr items;
  std::size_t count = 0;
};

// Every item of the entry in any collection, unlocked where the service allows it (an
// unlock may raise the user's prompt).
Result<Found> find_items(const KeychainEntry& entry, bool load_secrets, GCancellable* cancellable) {
  auto service = open_service(cancellable);
  if (!service) return fail(service.error());
  auto attributes = attributes_of(entry);
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  ErrorSlot error;
  GList* items =
      secret_service_search_sync(service->get(), keychain_schema(entry), attributes.get(),
                                 static_cast<SecretSearchFlags>(flags), cancellable, error.slot());
  if (error) {
    if (items) g_list_free_full(items, g_object_unref);
    auto taken = error.take();
    return fail(from_gerror(taken.get()));
  }
  Found found{std::move(service).value(), ObjectListPtr(items), g_list_length(items)};
  return found;
}

std::vector<std::string> describe_items(GList* items) {
  std::vector<std::string> described;
  for (GList* at = items; at; at = at->next) {
    auto* item = SECRET_ITEM(at->data);
    std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    described.push_back(path);
  }
  return described;
}

SecretItem* single_item(const Found& found) { return SECRET_ITEM(found.items.get()->data); }

// An item still locked after the unlock attempt: the user dismissed the prompt or the
// service refused to unlock it.
Result<void> require_unlocked(SecretItem* item) {
  if (secret_item_get_locked(item))
    return fail(access_error("the collection holding the item is locked"));
  return {};
}

SecretValuePtr text_value(std::string_view secret) {
  return SecretValuePtr(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kTextContentType));
}

Result<void> create_in_default_collection(Found& found, const KeychainEntry& entry,
                                          std::string_view secret, GCancellable* cancellable) {
  SecretService* service = found.service.get();
  ErrorSlot error;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, error.slot()));
  if (error) {
    auto taken = error.take();
    return fail(from_gerror(taken.get()));
  }
  auto value = text_value(secret);
  auto attributes = attributes_of(entry);
  std::string label = keychain_label(entry);
  if (!collection) {
    // No default collection yet: the service creates one (it may ask the user first).
    if (!secret_service_store_sync(service, keychain_schema(entry), attributes.get(),
                                   SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                   cancellable, error.slot())) {
      auto taken = error.take();
      return fail(from_gerror(taken.get()));
    }
    return {};
  }
  if (secret_collection_get_locked(collection.get())) {
    GList* objects = g_list_append(nullptr, collection.get());
    secret_service_unlock_sync(service, objects, cancellable, nullptr, error.slot());
    g_list_free(objects);
    if (error) {
      auto taken = error.take();
      return fail(from_gerror(taken.get()));
    }
    if (secret_collection_get_locked(collection.get()))
      return fail(access_error("the default collection is locked"));
  }
  GObjectPtr<SecretItem> created(secret_item_create_sync(
      collection.get(), keychain_schema(entry), attributes.get(), label.c_str(), value.get(),
      SECRET_ITEM_CREATE_REPLACE, cancellable, error.slot()));
  if (!created) {
    auto taken = error.take();
    return fail(from_gerror(taken.get()));
  }
  return {};
}

}  // namespace

KeychainEntry keychain_entry(std::string_view service, std::string_view account) {
  return {std::string(service), std::string(account)};
}

std::string keychain_label(const KeychainEntry& entry) { return "vexo chat: " + entry.account; }

const SecretSchema* keychain_schema(const KeychainEntry& entry) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<OwnedSchema>> schemas;
  std::lock_guard lock(mutex);
  auto& slot = schemas[entry.service];
  if (!slot) {
    slot = std::make_unique<OwnedSchema>();
    slot->name = entry.service;
    slot->schema.name = slot->name.c_str();
    slot->schema.flags = SECRET_SCHEMA_NONE;
    slot->schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    slot->schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  }
  return &slot->schema;
}

namespace {

Result<std::optional<std::string>> get_secret(const KeychainEntry& entry,
                                              GCancellable* cancellable) {
  auto found = find_items(entry, /*load_secrets=*/true, cancellable);
  if (!found) return fail(found.error());
  if (found->count == 0) return std::optional<std::string>();
  if (found->count > 1) return fail(ambiguous_entry(describe_items(found->items.get())));
  SecretItem* item = single_item(*found);
  if (auto unlocked = require_unlocked(item); !unlocked) return fail(unlocked.error());
  SecretValuePtr value(secret_item_get_secret(item));
  if (!value) {
    // Loaded with the search unless the item could not be read; ask once more directly.
    ErrorSlot error;
    if (!secret_item_load_secret_sync(item, cancellable, error.slot())) {
      auto taken = error.take();
      return fail(from_gerror(taken.get()));
    }
    value.reset(secret_item_get_secret(item));
    if (!value) return fail(platform_failure("the item holds no secret"));
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string text(bytes ? bytes : "", bytes ? length : 0);
  if (!is_valid_utf8(text)) return fail(not_utf8());
  return std::optional<std::string>(std::move(text));
}

Result<void> set_secret(const KeychainEntry& entry, std::string_view secret,
                        GCancellable* cancellable) {
  auto found = find_items(entry, /*load_secrets=*/false, cancellable);
  if (!found) return fail(found.error());
  if (found->count > 1) return fail(ambiguous_entry(describe_items(found->items.get())));
  if (found->count == 0) return create_in_default_collection(*found, entry, secret, cancellable);
  SecretItem* item = single_item(*found);
  if (auto unlocked = require_unlocked(item); !unlocked) return unlocked;
  auto value = text_value(secret);
  ErrorSlot error;
  if (!secret_item_set_secret_sync(item, value.get(), cancellable, error.slot())) {
    auto taken = error.take();
    return fail(from_gerror(taken.get()));
  }
  return {};
}

Result<void> delete_item(const KeychainEntry& entry, GCancellable* cancellable) {
  // The search unlocks first: a locked item cannot be deleted, and a delete that left the
  // secret behind must not be reported as done.
  auto found = find_items(entry, /*load_secrets=*/false, cancellable);
  if (!found) return fail(found.error());
  if (found->count == 0) return {};
  if (found->count > 1) return fail(ambiguous_entry(describe_items(found->items.get())));
  SecretItem* item = single_item(*found);
  if (auto unlocked = require_unlocked(item); !unlocked) return unlocked;
  ErrorSlot error;
  if (!secret_item_delete_sync(item, cancellable, error.slot())) {
    auto taken = error.take();
    return fail(from_gerror(taken.get()));
  }
  return {};
}

}  // namespace

Result<std::optional<std::string>> keychain_get(const KeychainEntry& entry,
                                                GCancellable* cancellable) {
  return forget_service_on_failure(get_secret(entry, cancellable));
}

Result<void> keychain_set(const KeychainEntry& entry, std::string_view secret,
                          GCancellable* cancellable) {
  return forget_service_on_failure(set_secret(entry, secret, cancellable));
}

Result<void> keychain_delete(const KeychainEntry& entry, GCancellable* cancellable) {
  return forget_service_on_failure(delete_item(entry, cancellable));
}

}  // namespace vexo::secure

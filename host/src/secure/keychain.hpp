#pragma once
// Blocking Secret Service operations on one entry: an item addressed by the attributes
// service and account. Every call looks the item up afresh; no secret is kept here.
// Call from the blocking pool only, one call at a time (keychain_task does both).
#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vexo::secure {

struct KeychainEntry {
  std::string service;
  std::string account;
};

KeychainEntry keychain_entry(std::string_view service, std::string_view account);

// The secret as text, or nothing when there is no item.
Result<std::optional<std::string>> keychain_get(const KeychainEntry& entry,
                                                GCancellable* cancellable);
// Creates the item in the default collection, or replaces the secret of the one there is.
Result<void> keychain_set(const KeychainEntry& entry, std::string_view secret,
                          GCancellable* cancellable);
// Deletes the item; no item is success.
Result<void> keychain_delete(const KeychainEntry& entry, GCancellable* cancellable);

// The label the item carries in the user's key manager: it names the key, never the value.
std::string keychain_label(const KeychainEntry& entry);

// The schema items are stored under (named by the entry's service).
const SecretSchema* keychain_schema(const KeychainEntry& entry);

}  // namespace vexo::secure

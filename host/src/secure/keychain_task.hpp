#pragma once
// Runs one secret-store operation on the runtime's blocking pool and answers the call
// with its result, or with the access text once the wait has run out (an unlock prompt
// can stay open for ever; the page's start must not wait on it that long).
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

#include "command/responder.hpp"
#include "result.hpp"

namespace vexo::secure {

// How long a call may wait for the Secret Service, an unlock prompt included.
inline constexpr std::chrono::milliseconds kKeychainTimeout{std::chrono::seconds(60)};

// The operation gets a cancellable that fires when the wait runs out; it must return soon
// after (libsecret's calls honour it). Operations run one at a time.
using KeychainWork = std::function<Result<nlohmann::json>(GCancellable*)>;

void run_keychain_task(Responder responder, KeychainWork work,
                       std::chrono::milliseconds timeout = kKeychainTimeout);

}  // namespace vexo::secure

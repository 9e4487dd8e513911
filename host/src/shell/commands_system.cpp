// The facilities' commands: deep links, notifications, the URL opener, OS information,
// process restart and the updater (shell/commands_updater.cpp).
#include "command/args.hpp"
#include "shell/main_queue.hpp"
#include "shell/notifier.hpp"
#include "shell/opener.hpp"
#include "shell/shell.hpp"
#include "shell/shell_commands.hpp"

namespace vexo::shell {

namespace {

// Turns the outcome of a facility into the answer to the page. It captures a copy of the
// responder, not the reference to the call, so it can still answer after the command handler has
// returned.
std::function<void(Result<void>)> answer_null(const CommandCall& call) {
  return [responder = call.responder](Result<void> result) {
    if (result)
      responder.resolve(nullptr);
    else
      responder.reject(result.error());
  };
}

// The notification text may come at the top level or inside `options`.
std::string notification_field(const CommandCall& call, const char* field) {
  const nlohmann::json* json = args::json_object(call);
  if (!json) return {};
  auto options = json->find("options");
  // The top level goes first: {"title": "A", "options": {"title": "B"}} gives A. A field that is
  // not a string is passed over and `options` is tried next, but an empty string counts as found
  // and ends the search.
  for (const nlohmann::json* holder : {json, options != json->end() ? &*options : nullptr}) {
    if (!holder || !holder->is_object()) continue;
    auto found = holder->find(field);
    if (found != holder->end() && found->is_string()) return found->get<std::string>();
  }
  return {};
}

bool deep_link_command(Shell& shell, std::string_view command, CommandCall& call) {
  if (command != "get_current") return false;
  const auto& current = shell.deep_links().current();
  // With no current link the page gets null, not an empty value.
  call.responder.resolve(current.empty() ? nlohmann::json(nullptr) : nlohmann::json(current));
  return true;
}

// Permission is reported as granted without asking anything; only `notify` and `show` reach the
// notifier, and they are answered through the callback with its result.
bool notification_command(Shell& shell, std::string_view command, CommandCall& call) {
  if (command == "is_permission_granted") {
    call.responder.resolve(true);
  } else if (command == "request_permission" || command == "permission_state") {
    call.responder.resolve("granted");
  } else if (command == "notify" || command == "show") {
    const auto& config = shell.config();
    std::string title = notification_field(call, "title");
    // A missing and an empty title look the same here, and both fall back to the product name. The
    // body has no such fallback and may be empty.
    if (title.empty()) title = config.product_name;
    send_notification(config.product_name, config.identifier, title,
                      notification_field(call, "body"), answer_null(call));
  } else {
    return false;
  }
  return true;
}

// `purpose` "sign-in" marks a sign-in page from the server, which is held to web addresses.
bool for_sign_in(const CommandCall& call) {
  const auto* json = std::get_if<nlohmann::json>(&call.args);
  if (!json || !json->is_object()) return false;
  auto found = json->find("purpose");
  // The match is exact. A missing purpose, another type or another word gives false, and then only
  // the general opener check applies.
  return found != json->end() && found->is_string() && *found == "sign-in";
}

bool opener_command(std::string_view command, CommandCall& call) {
  if (command != "open_url") return false;
  auto url = args::string(call, "url");
  if (!url) {
    call.responder.reject(url.error());
    return true;
  }
  // The purpose can only add a check, not lift one: each URL must pass `opener_allows`, and one
  // for sign-in must pass `sign_in_url_allowed` too. A refusal is answered here, before the system
  // opener is involved.
  if (!opener_allows(*url) || (for_sign_in(call) && !sign_in_url_allowed(*url))) {
    call.responder.reject(opener_refusal(*url));
    return true;
  }
  open_with_system(*url, answer_null(call));
  return true;
}

bool os_command(Shell& shell, std::string_view command, CommandCall& call) {
  const OsInfo& os = shell.os();
  if (command == "platform") {
    call.responder.resolve(os.platform);
  } else if (command == "os_type") {
    call.responder.resolve(os.os_type);
  } else if (command == "family") {
    call.responder.resolve(os.family);
  } else if (command == "arch") {
    call.responder.resolve(os.arch);
  } else if (command == "version") {
    call.responder.resolve(os.version);
  } else if (command == "locale") {
    // An unknown locale goes out as null; the other values are sent as they are, even when empty.
    call.responder.resolve(os.locale.empty() ? nlohmann::json(nullptr) : nlohmann::json(os.locale));
  } else if (command == "exe_extension") {
    call.responder.resolve(os.exe_extension);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Each family is tied to a facility, and `&&` stops before the handler when that facility is off.
// A disabled facility therefore gives the same false as an unknown command, with the responder
// untouched.
bool system_command(Shell& shell, std::string_view family, std::string_view command,
                    CommandCall& call) {
  if (family == "deep-link")
    return shell.enabled(Facility::deep_link) && deep_link_command(shell, command, call);
  if (family == "notification")
    return shell.enabled(Facility::notification) && notification_command(shell, command, call);
  if (family == "opener") return shell.enabled(Facility::opener) && opener_command(command, call);
  if (family == "os") return shell.enabled(Facility::os) && os_command(shell, command, call);
  if (family == "process" && command == "restart" && shell.enabled(Facility::process)) {
    // Answered before the window goes: the page learns that the restart is under way.
    call.responder.resolve(nullptr);
    shell.request_restart();
    return true;
  }
  if (family == "updater")
    return shell.enabled(Facility::updater) && updater_command(shell, command, call);
  return false;
}

}  // namespace vexo::shell

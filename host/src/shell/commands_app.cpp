// plugin:app|… and plugin:event|…
#include "command/args.hpp"
#include "shell/shell.hpp"
#include "shell/shell_commands.hpp"

namespace vexo::shell {

// False means the name is not one of these and the responder was not touched, so the caller can
// still pass the call on or refuse it.
bool app_command(Shell& shell, std::string_view command, CommandCall& call) {
  const auto& config = shell.config();
  if (command == "name") {
    call.responder.resolve(config.product_name);
  } else if (command == "version" || command == "app_shell_version") {
    call.responder.resolve(config.version);
  } else if (command == "identifier") {
    call.responder.resolve(config.identifier);
  } else if (command == "bundle_type") {
    call.responder.resolve(nullptr);  // a plain executable, no bundle
  } else if (command == "supports_multiple_windows") {
    call.responder.resolve(false);
  } else {
    return false;
  }
  return true;
}

// True means the command was recognised and answered, even when its arguments were refused:
// `return reject(...), true` does both in one statement. False leaves the call unanswered.
bool event_command(Shell& shell, std::string_view command, CommandCall& call) {
  if (command == "listen") {
    auto event = args::string(call, "event");
    if (!event) return call.responder.reject(event.error()), true;
    if (!valid_event_name(*event))
      return call.responder.reject("invalid event name `" + *event + "`"), true;
    auto handler = args::value(call, "handler");
    if (!handler) return call.responder.reject(handler.error()), true;
    // `call.channels` may be empty, or may give no channel for this value. Both end as a null
    // `channel`, and the call is refused before a listener is added.
    auto channel = call.channels ? call.channels(**handler) : nullptr;
    if (!channel)
      return call.responder.reject(args::invalid_args(call.name, "handler", "expected a channel")),
             true;
    call.responder.resolve(shell.events().listen(*event, std::move(channel)));
  } else if (command == "unlisten") {
    auto event = args::string(call, "event");
    if (!event) return call.responder.reject(event.error()), true;
    auto id = args::u32(call, "eventId");
    if (!id) return call.responder.reject(id.error()), true;
    shell.events().unlisten(*event, *id);
    call.responder.resolve(nullptr);
  } else if (command == "emit" || command == "emit_to") {
    if (command == "emit_to") {
      // The only target there is: the window `main` (by label, or as {kind, label}).
      auto target = args::value(call, "target");
      if (!target) return call.responder.reject(target.error()), true;
      const nlohmann::json& to = **target;
      // A string is the label itself; an object counts by its `label` when that is a string. All
      // other shapes, such as {"label": 3} or a number, leave the label empty.
      auto named = to.is_object() ? to.find("label") : to.end();
      std::string label = to.is_string()                            ? to.get<std::string>()
                          : named != to.end() && named->is_string() ? named->get<std::string>()
                                                                    : std::string();
      // A target that does not match is not an error: the call resolves with null and nothing is
      // emitted, before the event name is even looked at.
      if (label != shell.window().label()) return call.responder.resolve(nullptr), true;
    }
    auto event = args::string(call, "event");
    if (!event) return call.responder.reject(event.error()), true;
    if (!valid_event_name(*event))
      return call.responder.reject("invalid event name `" + *event + "`"), true;
    // The payload is read where it lies; only the messages to listeners carry copies.
    static const nlohmann::json kNoPayload = nullptr;
    // Points either at the static null or into the arguments held by `call`, so it must not be
    // kept beyond this call. A payload left out is emitted as null.
    const nlohmann::json* payload = &kNoPayload;
    if (const nlohmann::json* json = args::json_object(call)) {
      auto found = json->find("payload");
      if (found != json->end()) payload = &*found;
    }
    shell.events().emit(*event, *payload);
    call.responder.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace vexo::shell

// plugin:updater|check and plugin:updater|download_and_install: the page finds an update and
// has it installed; the events of a download reach the page's channel in order.
#include <cstdlib>

#include "command/args.hpp"
#include "net/net.hpp"
#include "shell/shell.hpp"
#include "shell/shell_commands.hpp"
#include "shell/updater/install_target.hpp"
#include "shell/updater/updater.hpp"

namespace vexo::shell {

namespace {

// One table for the whole process, made on first use. `check` stores what it found there and
// `install` looks it up by id in a later call, so both must go through this function.
UpdateHandles& handles() {
  static UpdateHandles table;
  return table;
}

// Built afresh for each check and each install. Only the first configured endpoint is used, and an
// empty list is an error, which makes `front()` valid below.
Result<UpdaterSettings> settings_of(Shell& shell) {
  const auto& config = shell.config();
  if (config.plugins.updater_endpoints.empty()) return fail("no update endpoint is configured");
  return UpdaterSettings{config.plugins.updater_endpoints.front(), config.plugins.updater_pubkey,
                         config.version, update_target(shell.os().arch)};
}

// The page's own time-out for a check, in milliseconds; the default when it sets none.
std::chrono::milliseconds check_timeout(const CommandCall& call) {
  const auto* json = std::get_if<nlohmann::json>(&call.args);
  if (json && json->is_object()) {
    auto found = json->find("timeout");
    // Accepts 1 to 600000 inclusive and drops the fraction: 1500.7 gives 1500 ms, while 0.5,
    // 700000 or a string give the default. The range is tested before the cast, so the value fits
    // the integer.
    if (found != json->end() && found->is_number() && found->get<double>() >= 1 &&
        found->get<double>() <= 600000)
      return std::chrono::milliseconds(std::int64_t(found->get<double>()));
  }
  return kCheckTimeout;
}

nlohmann::json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

void check(Shell& shell, CommandCall& call) {
  auto settings = settings_of(shell);
  if (!settings) return call.responder.reject(settings.error());
  if (!shell.net().client) return call.responder.reject("the network stack is not available");
  check_for_update(*shell.net().client, *settings, check_timeout(call),
                   [responder = call.responder](Result<std::optional<FoundUpdate>> found) {
                     // Three outcomes: a failed check rejects, no update resolves with null, and a
                     // found update is described to the page.
                     if (!found) return responder.reject(found.error());
                     if (!*found) return responder.resolve(nullptr);
                     const FoundUpdate& update = **found;
                     nlohmann::json answer = {{"currentVersion", update.current_version},
                                              {"version", update.version},
                                              {"date", optional_json(update.date)},
                                              {"body", optional_json(update.notes)},
                                              {"rawJson", update.raw}};
                     // The update moves into the table only after `answer` has copied its fields,
                     // because `update` refers into `found`. The page hands this `rid` back to
                     // start the install.
                     answer["rid"] = handles().add(std::move(found->value()));
                     responder.resolve(std::move(answer));
                   });
}

void install(Shell& shell, CommandCall& call) {
  auto rid = args::u32(call, "rid");
  if (!rid) return call.responder.reject(rid.error());
  auto channel_arg = args::value(call, "onEvent");
  if (!channel_arg) return call.responder.reject(channel_arg.error());
  auto channel = call.channels ? call.channels(**channel_arg) : nullptr;
  if (!channel)
    return call.responder.reject(args::invalid_args(call.name, "onEvent", "expected a channel"));
  // The entry is removed only after a successful install, so a failed one leaves the id in place
  // for another try.
  auto update = handles().find(*rid);
  if (!update) return call.responder.reject("no update with id " + std::to_string(*rid));
  auto settings = settings_of(shell);
  if (!settings) return call.responder.reject(settings.error());
  // `getenv` gives null when the variable is not set; that goes on as it is, and an error from
  // `installed_artefact` becomes the answer.
  auto installed = installed_artefact(std::getenv("APPIMAGE"));
  if (!installed) return call.responder.reject(installed.error());
  if (!shell.net().client) return call.responder.reject("the network stack is not available");
  // Comes after all the checks that can refuse, because from here the install counts as running
  // until the callback calls `end_install`. An early return added below this point would leave
  // later installs refused.
  if (!handles().begin_install())
    return call.responder.reject("an update is already being installed");

  InstallEvents events;
  // The channel is captured by value, since these callbacks may run after `install` has returned.
  // A download of unknown size reports `contentLength` as null.
  events.started = [channel](std::optional<std::uint64_t> length) {
    channel->send(nlohmann::json{{"event", "started"},
                                 {"contentLength", length ? nlohmann::json(*length) : nullptr}}
                      .dump());
  };
  events.progress = [channel](std::size_t length) {
    channel->send(nlohmann::json{{"event", "progress"}, {"chunkLength", length}}.dump());
  };
  events.finished = [channel] { channel->send(R"({"event":"finished"})"); };
  download_and_install(*shell.net().client, *settings, std::move(update).value(),
                       std::move(installed).value(), std::move(events),
                       [responder = call.responder, id = *rid](Result<void> result) {
                         // Done first and for failure as well as success, so that the page can
                         // start another install as soon as it has its answer.
                         handles().end_install();
                         if (!result) return responder.reject(result.error());
                         handles().remove(id);
                         responder.resolve(nullptr);
                       });
}

}  // namespace

// True means only that the command was taken; the answer may still come later, from the callback
// of the check or the install.
bool updater_command(Shell& shell, std::string_view command, CommandCall& call) {
  if (command == "check")
    check(shell, call);
  else if (command == "download_and_install")
    install(shell, call);
  else
    return false;
  return true;
}

}  // namespace vexo::shell

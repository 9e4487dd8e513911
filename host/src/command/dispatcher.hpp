#pragma once
// The single entry through which the page reaches the application's own commands.
#include <optional>
#include <string>
#include <string_view>

#include "command/command_call.hpp"

namespace vexo {
struct Net;

enum class CommandId {
  ws_send,
  ws_close,
  net_fetch,
  net_upload,
  ws_connect,
  secure_get,
  secure_set,
  push_token,
  net_set_dns,
  net_resolve,
  net_download,
  secure_delete,
  net_dns_status,
  push_supported,
};

// The command a name stands for; nothing for any other byte string (matching is exact:
// case and length count).
std::optional<CommandId> match_command(std::string_view name);

// Immediate commands are answered inside dispatch_command on the caller's thread; the
// others run as detached tasks on the async runtime.
bool is_immediate(CommandId id);

// True when the name is one of the fourteen commands: the call has been or will be
// answered through its responder. False leaves the call untouched; the shell then rejects
// it with reject_unknown_command().
bool dispatch_command(Net& net, CommandCall&& call);

std::string command_not_found(const std::string& name);

// The rejection of a call whose handling threw: "command <name> failed: <reason>".
std::string command_failed(const std::string& name, const std::string& reason);

// Answers a call that dispatch_command did not take: "Command <name> not found".
void reject_unknown_command(const CommandCall& call);

}  // namespace vexo

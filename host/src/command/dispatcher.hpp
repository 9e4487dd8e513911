#pragma once
// The single entry through which the page reaches the application's own commands.
#include "command/command_call.hpp"

namespace vexo {
struct Net;

// True when the name is one of the fourteen commands: the call has been or will be
// answered through its responder. False leaves the call untouched; the shell then rejects
// it with command_not_found().
bool dispatch_command(Net& net, CommandCall&& call);

std::string command_not_found(const std::string& name);

}  // namespace vexo

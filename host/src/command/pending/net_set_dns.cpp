// Stand-in until the command's own body lands; its owner deletes this file.
#include "command/command_bodies.hpp"

namespace vexo::commands {
void net_set_dns(Net&, CommandCall& call) {
  call.responder.reject("command net_set_dns is not available in this build");
}
}  // namespace vexo::commands

// Stand-in until the command's own body lands; its owner deletes this file.
#include "command/command_bodies.hpp"

namespace vexo::commands {
void ws_send(Net&, CommandCall& call) {
  call.responder.reject("command ws_send is not available in this build");
}
}  // namespace vexo::commands

// Stand-in until the command's own body lands; its owner deletes this file.
#include "command/command_bodies.hpp"

namespace vexo::commands {
void ws_connect(Net&, CommandCall& call) {
  call.responder.reject("command ws_connect is not available in this build");
}
}  // namespace vexo::commands

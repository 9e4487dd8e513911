// Stand-in until the command's own body lands; its owner deletes this file.
#include "command/command_bodies.hpp"

namespace vexo::commands {
void net_download(Net&, CommandCall& call) {
  call.responder.reject("command net_download is not available in this build");
}
}  // namespace vexo::commands

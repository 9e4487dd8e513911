// Stand-in until the command's own body lands; its owner deletes this file.
#include "command/command_bodies.hpp"

namespace vexo::commands {
void push_supported(CommandCall& call) {
  call.responder.reject("command push_supported is not available in this build");
}
}  // namespace vexo::commands

// Stand-in until the command's own body lands; its owner deletes this file.
#include "command/command_bodies.hpp"

namespace vexo::commands {
void secure_set(CommandCall& call) {
  call.responder.reject("command secure_set is not available in this build");
}
}  // namespace vexo::commands

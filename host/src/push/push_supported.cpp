// This build obtains no push tokens, so the page never registers for push.
#include "command/command_bodies.hpp"

namespace vexo::commands {

void push_supported(CommandCall& call) { call.responder.resolve(false); }

}  // namespace vexo::commands

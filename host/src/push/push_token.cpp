// Accepts and checks the server's push configuration but yields no token: this build
// has no push delivery.
#include "command/args.hpp"
#include "command/command_bodies.hpp"
#include "push/push_config.hpp"

namespace vexo::commands {

void push_token(CommandCall& call) {
  auto value = args::value(call, "config");
  if (!value) return call.responder.reject(value.error());
  auto config = read_push_config(**value);
  if (!config)
    return call.responder.reject(args::invalid_args(call.name, "config", config.error()));
  call.responder.resolve(nullptr);
}

}  // namespace vexo::commands

#pragma once
#include "command/dispatcher.hpp"
#include "shell/app_hooks.hpp"
#include "shell/shell.hpp"

namespace vexo {

// What the program plugs into the shell. The product runs with the defaults; a test build
// may wrap them (host/tests/fault_host).
struct RunHooks {
  shell::CommandHandler commands = dispatch_command;
  shell::SingleInstanceCallback later_launch = shell::single_instance_callback;
};

// Reopens closed standard streams on /dev/null and ignores SIGPIPE, so a write to a
// closed connection is an error in the writer, never the end of the process.
void prepare_process();

// Start-up: TLS, Net, the shell and its event loop. Returns only when the loop does.
void run(RunHooks hooks = {});

}  // namespace vexo

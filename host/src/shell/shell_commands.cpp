/*
 * Sends a granted shell command to the handler of its family, with system_command taking the
 * families not named here, and rejects the call when that handler does not know the command.
 */
#include "shell/shell_commands.hpp"

#include "shell/shell.hpp"

namespace vexo::shell {

std::string not_available(std::string_view command) {
  return "Command " + std::string(command) + " is not available in this build";
}

void run_shell_command(Shell& shell, std::string_view family_command, CommandCall& call) {
  auto bar = family_command.find('|');
  // "app|exit" gives the family "app" and the command "exit". Without a bar, find returns npos and
  // npos + 1 wraps to 0, so both become the whole text.
  std::string_view family = family_command.substr(0, bar);
  std::string_view command = family_command.substr(bar + 1);
  bool handled = false;
  if (family == "app")
    handled = app_command(shell, command, call);
  else if (family == "event")
    handled = event_command(shell, command, call);
  else if (family == "window" || family == "webview")
    handled = window_command(shell, family, command, call);
  else
    handled = system_command(shell, family, command, call);
  if (!handled) call.responder.reject(not_available(call.name));
}

}  // namespace vexo::shell

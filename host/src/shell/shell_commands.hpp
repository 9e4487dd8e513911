#pragma once
// The shell's own commands the grant lets the page call, by "family|command". Each handler
// runs on the main thread and answers its call exactly once (possibly later).
#include <string>
#include <string_view>

#include "command/command_call.hpp"

namespace vexo::shell {

class Shell;

// Runs a granted shell command; one without a body here answers a clear text.
void run_shell_command(Shell& shell, std::string_view family_command, CommandCall& call);

std::string not_available(std::string_view command);

// Family handlers (shell/commands_*.cpp); each returns false when it has no such command.
bool app_command(Shell& shell, std::string_view command, CommandCall& call);
bool event_command(Shell& shell, std::string_view command, CommandCall& call);
bool window_command(Shell& shell, std::string_view family, std::string_view command,
                    CommandCall& call);
bool system_command(Shell& shell, std::string_view family, std::string_view command,
                    CommandCall& call);
bool updater_command(Shell& shell, std::string_view command, CommandCall& call);

}  // namespace vexo::shell

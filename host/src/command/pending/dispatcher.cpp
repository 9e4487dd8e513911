// Stand-in until the dispatcher lands; its owner deletes this file.
#include "command/dispatcher.hpp"

namespace vexo {
bool dispatch_command(Net&, CommandCall&&) { return false; }
std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }
}  // namespace vexo

#pragma once
// The operating system's resolver, asked on the runtime's blocking pool.
#include <functional>
#include <string>

#include "net/doh/resolve_host.hpp"

namespace vexo {

// `done` runs exactly once, on a runtime worker: the addresses in the resolver's order
// (duplicates kept), "system lookup for <name> failed: <reason>", or
// "no addresses for <name>".
void system_lookup(const std::string& name, ResolveDone done);

}  // namespace vexo

/*
 * Matches a call's name to a command and runs its body, either at once on the caller's thread or
 * as a task on the runtime. Both paths go through run_guarded, so a body that throws still gets
 * its call rejected. A new command needs an entry in the name table and a case in run_body, and
 * one in is_immediate if it must not be spawned.
 */
#include "command/dispatcher.hpp"

#include <array>

#include "command/command_bodies.hpp"
#include "fault/contain.hpp"
#include "runtime/runtime.hpp"

namespace vexo {

namespace {

struct Candidate {
  std::string_view name;
  CommandId id;
};

// Candidates by byte length; within a length, the order in which they are compared.
// Names are 7 to 14 bytes long, so a name outside that range costs no comparison at all.
constexpr std::size_t kShortest = 7;
constexpr std::size_t kLongest = 14;
// Must be at least the size of the fullest row, now the five names of 10 bytes.
constexpr std::size_t kMaxPerLength = 5;

// Slots past count hold an empty name and a zero id, which is a real command's id, so a search
// must stop at count.
struct LengthRow {
  std::array<Candidate, kMaxPerLength> candidates;
  std::size_t count;
};

// Row i holds the names of kShortest + i bytes: "net_upload" has 10 bytes and sits in row 3. A
// name put in the wrong row compiles but is never matched.
constexpr std::array<LengthRow, kLongest - kShortest + 1> kByLength{{
    {{{{"ws_send", CommandId::ws_send}}}, 1},
    {{{{"ws_close", CommandId::ws_close}}}, 1},
    {{{{"net_fetch", CommandId::net_fetch}}}, 1},
    {{{{"net_upload", CommandId::net_upload},
       {"ws_connect", CommandId::ws_connect},
       {"secure_get", CommandId::secure_get},
       {"secure_set", CommandId::secure_set},
       {"push_token", CommandId::push_token}}},
     5},
    {{{{"net_set_dns", CommandId::net_set_dns}, {"net_resolve", CommandId::net_resolve}}}, 2},
    {{{{"net_download", CommandId::net_download}}}, 1},
    {{{{"secure_delete", CommandId::secure_delete}}}, 1},
    {{{{"net_dns_status", CommandId::net_dns_status},
       {"push_supported", CommandId::push_supported}}},
     2},
}};

void run_body(CommandId id, Net& net, CommandCall& call) {
  switch (id) {
    case CommandId::ws_send:
      return commands::ws_send(net, call);
    case CommandId::ws_close:
      return commands::ws_close(net, call);
    case CommandId::net_set_dns:
      return commands::net_set_dns(net, call);
    case CommandId::net_dns_status:
      return commands::net_dns_status(net, call);
    case CommandId::push_supported:
      return commands::push_supported(call);
    case CommandId::net_fetch:
      return commands::net_fetch(net, call);
    case CommandId::net_upload:
      return commands::net_upload(net, call);
    case CommandId::net_download:
      return commands::net_download(net, call);
    case CommandId::ws_connect:
      return commands::ws_connect(net, call);
    case CommandId::net_resolve:
      return commands::net_resolve(net, call);
    case CommandId::secure_get:
      return commands::secure_get(call);
    case CommandId::secure_set:
      return commands::secure_set(call);
    case CommandId::secure_delete:
      return commands::secure_delete(call);
    case CommandId::push_token:
      return commands::push_token(call);
  }
}

// A body that throws must still answer its call, and an exception must never leave a
// runtime worker (it would end the process from a thread nobody watches). A body that
// answered before it threw keeps its answer: the second one is dropped.
void run_guarded(CommandId id, Net& net, CommandCall& call) {
  if (auto failure = contain("command " + call.name, [&] { run_body(id, net, call); }))
    call.responder.reject(command_failed(call.name, *failure));
}

}  // namespace

std::optional<CommandId> match_command(std::string_view name) {
  // This has to come before the subtraction below: a 3-byte name would wrap around to a huge
  // index.
  if (name.size() < kShortest || name.size() > kLongest) return std::nullopt;
  const LengthRow& row = kByLength[name.size() - kShortest];
  for (std::size_t i = 0; i < row.count; ++i)
    if (row.candidates[i].name == name) return row.candidates[i].id;
  return std::nullopt;
}

bool is_immediate(CommandId id) {
  switch (id) {
    case CommandId::ws_send:
    case CommandId::ws_close:
    case CommandId::net_set_dns:
    case CommandId::net_dns_status:
    case CommandId::push_supported:
      return true;
    // A command not listed above is spawned.
    default:
      return false;
  }
}

bool dispatch_command(Net& net, CommandCall&& call) {
  // The name is matched before anything is moved, so a false return leaves the caller's call whole
  // for reject_unknown_command().
  auto id = match_command(call.name);
  if (!id) return false;
  if (is_immediate(*id)) {
    run_guarded(*id, net, call);
    return true;
  }
  // The task owns the call but only refers to net, so net must outlive every spawned command. The
  // lambda is mutable because a body takes the call by non-const reference.
  runtime().spawn(
      [id = *id, &net, call = std::move(call)]() mutable { run_guarded(id, net, call); });
  return true;
}

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

std::string command_failed(const std::string& name, const std::string& reason) {
  return "command " + name + " failed: " + reason;
}

void reject_unknown_command(const CommandCall& call) {
  call.responder.reject(command_not_found(call.name));
}

}  // namespace vexo

#pragma once
// The bodies of the application's fourteen commands. The dispatcher recognises the name;
// a body takes its own arguments (command/args.hpp), does its work and answers exactly
// once through call.responder. Spawned bodies run on the async runtime and may answer
// later from any thread; immediate bodies run on the main thread and never wait.
#include "command/command_call.hpp"

namespace vexo {
struct Net;
}

namespace vexo::commands {

// Spawned.
void net_fetch(Net& net, CommandCall& call);     // net/http
void net_upload(Net& net, CommandCall& call);    // net/http
void net_download(Net& net, CommandCall& call);  // net/http
void ws_connect(Net& net, CommandCall& call);    // net/ws
void net_resolve(Net& net, CommandCall& call);   // net/doh
void secure_get(CommandCall& call);              // secure
void secure_set(CommandCall& call);              // secure
void secure_delete(CommandCall& call);           // secure
void push_token(CommandCall& call);              // push

// Immediate.
void ws_send(Net& net, CommandCall& call);         // command (the socket table)
void ws_close(Net& net, CommandCall& call);        // command (the socket table)
void net_set_dns(Net& net, CommandCall& call);     // net/doh
void net_dns_status(Net& net, CommandCall& call);  // net/doh
void push_supported(CommandCall& call);            // push

}  // namespace vexo::commands

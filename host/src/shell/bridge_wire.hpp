#pragma once
// What the host and its web-process extension say to each other about large bytes, which
// cross as sealed memory files beside the engine's messages instead of through the ipc://
// scheme, whose answers the engine reads 8 KiB at a time. Plain constants: the extension
// builds against the web-process API and cannot see the host's headers.
//
// The page's bridge calls the extension's functions (`call`, `take`), which exist only in the
// main frame of the app origin; each sends one user message to the host and gives the page
// the reply.
//   call  (s command, s origin, s headers as JSON, t body size, h body)  body -1: none
//   post  (s command, s origin, s headers as JSON, s arguments as JSON)
//   take  (s origin, s headers as JSON, s ticket)
//   reply (u status, s content type, ay inline body, t shared size, h shared body)
// The host hands channel and event messages to the page the same way, without a reply:
//   deliver (s page name, u channel, s message)
// which the extension passes to the bridge's delivery function in the app origin's main frame.
// The origin is the calling frame's, as the extension sees it; the headers carry the launch
// key and the page's name as on the scheme. A byte answer of a scheme call that said it can
// take one (x-vexo-shared) comes back as a ticket, which the bridge takes. A post is a call
// whose arguments travel in the message itself, for the few small calls whose latency matters
// (the bridge says which): the message skips the engine's request and response objects and its
// loader.
#include <cstddef>
#include <string_view>

namespace vexo::shell::wire {

inline constexpr const char* kCallMessage = "vexo-bridge.call";
inline constexpr const char* kTakeMessage = "vexo-bridge.take";
inline constexpr const char* kPostMessage = "vexo-bridge.post";
inline constexpr const char* kReadyMessage = "vexo-bridge.ready";
inline constexpr const char* kDeliverMessage = "vexo-bridge.deliver";
inline constexpr const char* kCallFormat = "(sssth)";
inline constexpr const char* kTakeFormat = "(sss)";
inline constexpr const char* kPostFormat = "(ssss)";
inline constexpr const char* kDeliverFormat = "(sus)";
inline constexpr const char* kReplyFormat = "(usayth)";
// The same, for building and reading it with the inline body as one value.
inline constexpr const char* kReplyValues = "(us@ayth)";

inline constexpr std::string_view kPageOrigin = "vexo://localhost";
inline constexpr std::string_view kAcceptsHeader = "x-vexo-shared";
inline constexpr std::string_view kTicketType = "application/vnd.vexo.shared-ticket";
inline constexpr std::string_view kBytesType = "application/octet-stream";

// The largest body either side maps or copies; the same cap the scheme puts on a call body.
inline constexpr std::size_t kMaxBody = 160u * 1024 * 1024;

// Bodies and byte answers from this size on cross as shared memory; smaller ones stay on the
// scheme, where a call costs less than a message and a memory file.
inline constexpr std::size_t kSharedFrom = 64 * 1024;

// The global the extension leaves for the bridge, which takes it away before the page runs.
inline constexpr const char* kPageGlobal = "__VEXO_SHARED__";

// The bridge's delivery function, on the page's window.
inline constexpr const char* kDeliverGlobal = "__VEXO_IPC_DELIVER__";

}  // namespace vexo::shell::wire

/*
 * Runs one transfer command by name and waits up to 30 seconds for its recorded answer; any name
 * other than net_upload goes to net_download.
 */
#pragma once
// Driving net_upload and net_download without a window, answers awaited.
#include <optional>
#include <string>

#include "command/command_bodies.hpp"
#include "support/call_recorder.hpp"

namespace vexo::testing {

inline std::optional<RecordedAnswer> run_transfer(Net& net, const std::string& name,
                                                  CommandArgs args) {
  CallRecorder recorder;
  CommandCall call = recorder.call(name, std::move(args));
  if (name == "net_upload")
    commands::net_upload(net, call);
  else
    commands::net_download(net, call);
  // Lets go of this function's own call first, so the wait does not run with it still held here.
  call = CommandCall{};
  return recorder.wait(std::chrono::seconds(30));
}

inline RawBody raw_body(std::string bytes,
                        std::vector<std::pair<std::string, std::string>> headers) {
  return RawBody{std::move(bytes), std::move(headers)};
}

}  // namespace vexo::testing

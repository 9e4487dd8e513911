// The single-instance message reader on anything a peer may write. A message it takes is
// written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "shell/single_instance_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo::shell;
  auto message = decode_launch_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  auto again = decode_launch_message(encode_launch_message(*message));
  vexo::fuzz::check(again.has_value(), "a message written back reads again");
  vexo::fuzz::check(again->cwd == message->cwd && again->args == message->args,
                    "a message written back reads the same");
  return 0;
}

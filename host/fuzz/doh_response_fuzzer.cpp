// The DNS-over-HTTPS answer reader on any body a resolver may send.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/doh/doh_response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto response =
      vexo::read_doh_response(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!response) vexo::fuzz::check(!response.error().empty(), "a refusal says why");
  return 0;
}

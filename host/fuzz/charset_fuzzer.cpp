// The charset decoders as net_fetch uses them: the input is a content-type value, a line
// break, then the body. The text is always well-formed UTF-8, and so is the answer's JSON,
// which is byte for byte what the JSON library writes for the same members.
// Each decoder is also driven directly, chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/http/fetch_answer.hpp"
#include "net/http/text/encoding.hpp"
#include "net/http/text/mime_charset.hpp"

using vexo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string_view content_type = input.substr(0, line_end);
  const std::string_view body =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  vexo::HttpReply reply;
  reply.status = 200;
  reply.headers = {{"content-type", std::string(content_type)}};
  reply.body = std::string(body);
  check(vexo::fuzz::is_utf8(vexo::answer_body_text(reply.headers, reply.body)),
        "a body decodes to UTF-8");
  const std::string json = vexo::fetch_answer_json(reply);
  check(!nlohmann::json::parse(json, nullptr, false).is_discarded(), "the answer is JSON");
  nlohmann::ordered_json expected;
  expected["status"] = reply.status;
  expected["headers"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : vexo::answer_header_map(reply.headers))
    expected["headers"][name] = value;
  expected["body"] = vexo::answer_body_text(reply.headers, reply.body);
  check(json == expected.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
        "the answer is written as the JSON library writes the same members");

  if (auto charset = vexo::mime_charset(content_type)) (void)vexo::encoding_for_label(*charset);
  (void)vexo::encoding_for_label(content_type);

  if (!input.empty()) {
    constexpr int kEncodings = int(vexo::Encoding::x_user_defined) + 1;
    const auto encoding = vexo::Encoding(static_cast<unsigned char>(input[0]) % kEncodings);
    check(vexo::fuzz::is_utf8(vexo::decode_text(input.substr(1), encoding)),
          "every decoder writes UTF-8");
  }
  return 0;
}

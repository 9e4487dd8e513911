/*
 * Turns either form of an upload call into one UploadPlan, the variant's alternative choosing the
 * reader. The raw form takes its fields from headers, while the JSON form must be read and its
 * base64 decoded before a plan is built. In both, an absent method leaves the plan's default in
 * place.
 */
#include "net/http/upload_plan.hpp"

#include "net/http/http_token.hpp"
#include "net/http/json_upload.hpp"
#include "net/http/transfer_base64.hpp"
#include "overloaded.hpp"

namespace vexo {
namespace {

// A call header is used only when every byte is TAB or printable ASCII.
std::optional<std::string> header_text(const RawBody& raw, std::string_view name) {
  const std::string* value = raw.header(name);
  if (!value || !is_plain_header_text(*value)) return std::nullopt;
  return *value;
}

Result<UploadPlan> raw_plan(RawBody& raw) {
  auto url = header_text(raw, "x-vexo-url");
  // A URL header with bytes outside the accepted set gives this error too, since header_text does
  // not tell it from an absent one. An unusable method or content type is passed over without an
  // error.
  if (!url) return fail("missing x-vexo-url header");
  UploadPlan plan;
  plan.url = std::move(*url);
  if (auto method = header_text(raw, "x-vexo-method")) plan.method = std::move(*method);
  plan.content_type = header_text(raw, "x-vexo-content-type");
  plan.bytes = std::move(raw.bytes);
  return plan;
}

Result<UploadPlan> json_plan(const nlohmann::json& value) {
  auto upload = read_json_upload(value);
  if (!upload) return fail(upload.error());
  auto bytes = decode_padded_base64(upload->data);
  if (!bytes) return fail(bytes.error());
  UploadPlan plan;
  plan.url = std::move(upload->url);
  if (upload->method) plan.method = std::move(*upload->method);
  plan.content_type = std::move(upload->content_type);
  plan.bytes = std::move(bytes).value();
  return plan;
}

}  // namespace

Result<UploadPlan> read_upload_plan(CommandArgs& args) {
  return std::visit(overloaded{
                        [](RawBody& raw) { return raw_plan(raw); },
                        [](nlohmann::json& json) { return json_plan(json); },
                    },
                    args);
}

}  // namespace vexo

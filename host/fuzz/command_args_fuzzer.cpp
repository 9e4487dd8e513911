// The bridge's argument reader on any call body, then every command's arguments read from
// what it made, the way each command's body reads them: the same readers in the same order,
// without the work a body goes on to do (nothing here touches the network or the keychain).
//
// Input: the first byte chooses the form. Even: the rest is a JSON body. Odd: the rest is a
// raw byte body, led by the x-vexo-url, x-vexo-method and x-vexo-content-type headers, each
// ended by a NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command/args.hpp"
#include "fuzz_check.hpp"
#include "net/doh/dns_mode.hpp"
#include "net/http/fetch_request.hpp"
#include "net/http/http_token.hpp"
#include "net/http/parse_http_url.hpp"
#include "net/http/upload_plan.hpp"
#include "net/ws/ws_url.hpp"
#include "push/push_config.hpp"
#include "secure/validate_key.hpp"
#include "shell/event_bus.hpp"
#include "shell/ipc_call.hpp"
#include "shell/page_link.hpp"
#include "shell/window_coordinate.hpp"

namespace {

using namespace vexo;
using nlohmann::json;

CommandCall call_of(const char* name, const CommandArgs& args) {
  CommandCall call;
  call.name = name;
  call.args = args;
  return call;
}

void check_refusal(const std::string& error, const char* name) {
  // Every argument refusal names the command it belongs to.
  if (error.starts_with("invalid args `"))
    fuzz::check(error.find(std::string("for command `") + name + "`") != std::string::npos,
                "an argument refusal names its command");
}

template <class T>
bool ok(const Result<T>& result, const char* name) {
  if (!result) check_refusal(result.error(), name);
  return result.ok();
}

void http_target(const std::string& url, const std::string& method) {
  (void)parse_http_url(url);
  (void)parse_http_method(method);
}

void read_every_command(const CommandArgs& args) {
  {  // ws_send
    auto call = call_of("ws_send", args);
    if (ok(args::u32(call, "id"), "ws_send")) (void)ok(args::string(call, "data"), "ws_send");
  }
  {  // ws_close
    auto call = call_of("ws_close", args);
    (void)ok(args::u32(call, "id"), "ws_close");
  }
  {  // net_set_dns
    auto call = call_of("net_set_dns", args);
    if (auto value = args::value(call, "mode"); ok(value, "net_set_dns"))
      if (auto mode = read_dns_mode(**value); mode && mode->kind == DnsMode::Kind::custom)
        (void)parse_http_url(mode->url);
  }
  {  // net_fetch
    auto call = call_of("net_fetch", args);
    if (auto value = args::value(call, "request"); ok(value, "net_fetch"))
      if (auto request = read_fetch_request(**value)) http_target(request->url, request->method);
  }
  {  // net_upload, either form
    CommandArgs copy = args;
    if (auto plan = read_upload_plan(copy)) http_target(plan->url, plan->method);
  }
  {  // net_download
    auto call = call_of("net_download", args);
    if (auto url = args::string(call, "url"); ok(url, "net_download")) (void)parse_http_url(*url);
  }
  {  // ws_connect
    auto call = call_of("ws_connect", args);
    if (auto url = args::string(call, "url"); ok(url, "ws_connect")) {
      if (auto channel = args::value(call, "onEvent"); ok(channel, "ws_connect"))
        (void)shell::channel_id_from_json(**channel);
      (void)parse_ws_url(*url);
    }
  }
  {  // net_resolve
    auto call = call_of("net_resolve", args);
    (void)ok(args::string(call, "host"), "net_resolve");
  }
  for (const char* name : {"secure_get", "secure_set", "secure_delete"}) {
    auto call = call_of(name, args);
    if (auto key = args::string(call, "key"); ok(key, name)) {
      if (std::string_view(name) == "secure_set") (void)ok(args::string(call, "value"), name);
      (void)secure::validate_key(*key);
    }
  }
  {  // push_token
    auto call = call_of("push_token", args);
    if (auto value = args::value(call, "config"); ok(value, "push_token"))
      (void)read_push_config(**value);
  }
  {  // plugin:event|listen, unlisten, emit: the listener's message carries a copy of the payload
    auto call = call_of("plugin:event|emit", args);
    if (auto event = args::string(call, "event"); ok(event, "plugin:event|emit")) {
      (void)shell::valid_event_name(*event);
      if (auto handler = args::value(call, "handler"); handler.ok())
        (void)shell::channel_id_from_json(**handler);
      (void)args::u32(call, "eventId");
      if (const json* object = args::json_object(call)) {
        auto payload = object->find("payload");
        if (payload != object->end()) {
          json message = {{"event", *event}, {"id", 1}, {"payload", *payload}};
          (void)message.dump(-1, ' ', false, json::error_handler_t::replace);
        }
      }
    }
  }
  {  // plugin:window|monitor_from_point
    auto call = call_of("plugin:window|monitor_from_point", args);
    if (ok(shell::read_coordinate(call, "x"), "plugin:window|monitor_from_point"))
      (void)shell::read_coordinate(call, "y");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool raw = data[0] & 1;
  shell::Headers headers;
  if (raw) {
    for (const char* name : {"x-vexo-url", "x-vexo-method", "x-vexo-content-type"}) {
      const std::size_t end = rest.find('\0');
      if (end == std::string_view::npos) break;
      headers.emplace_back(name, std::string(rest.substr(0, end)));
      rest.remove_prefix(end + 1);
    }
  }
  auto args = shell::command_args(raw ? "application/octet-stream" : "application/json",
                                  std::string(rest), headers);
  if (!args) return 0;
  read_every_command(*args);
  return 0;
}

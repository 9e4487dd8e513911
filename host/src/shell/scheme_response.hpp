#pragma once
// Answers one request of a custom scheme (main thread).
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::shell {

struct SchemeAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer answer);
void fail_scheme_request(WebKitURISchemeRequest* request, int code, const std::string& message);

}  // namespace vexo::shell

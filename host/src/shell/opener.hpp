#pragma once
// Opening URLs with the system's handler, within the opener's scope (mailto, tel, http and
// https, matched on the parsed scheme). The URL is handed to GIO as data: no shell and no
// command line is ever built from it.
#include <functional>
#include <string>

#include "result.hpp"

namespace vexo::shell {

bool opener_allows(const std::string& url);
// A sign-in page handed over by the server: https only, or http on this machine (loopback
// development servers), so a server cannot make the system open any other kind of link.
bool sign_in_url_allowed(const std::string& url);
std::string opener_refusal(const std::string& url);

// Main thread; `done` runs on the main thread once the launch succeeded or failed.
void open_with_system(const std::string& url, std::function<void(Result<void>)> done);

}  // namespace vexo::shell

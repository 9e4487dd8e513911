#pragma once
#include <webkit2/webkit2.h>

namespace vexo::shell {

// ipc://localhost/<command>: the page's command calls. Checked in order: the launch key,
// the caller being the main frame of the app origin, then the grant for shell commands or
// the dispatcher for the application's own.
void handle_ipc_request(WebKitURISchemeRequest* request, gpointer shell);

}  // namespace vexo::shell

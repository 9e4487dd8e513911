#pragma once
#include <webkit2/webkit2.h>

namespace vexo::shell {

// vexo://localhost/<path>: the embedded page. Decompression runs off the main thread.
void handle_asset_request(WebKitURISchemeRequest* request, gpointer shell);

}  // namespace vexo::shell

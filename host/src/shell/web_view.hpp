#pragma once
// The web view of the window `main` and its context: persistent website data under the
// application identifier, the app origin vexo://localhost (secure, CORS-enabled) serving the
// embedded page, the bridge origin ipc://localhost, the injected scripts, and the policies
// that keep the main frame on the app origin and decide permission requests; the web process
// is sandboxed and renders as engine_setup.hpp chooses.
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "result.hpp"
#include "shell/engine_setup.hpp"
#include "shell/gobject_ptr.hpp"

namespace vexo::shell {

class Shell;

inline constexpr const char* kAppScheme = "vexo";
inline constexpr const char* kBridgeScheme = "ipc";
inline constexpr const char* kAppStartUri = "vexo://localhost/";

struct WebViewParts {
  GObjectPtr<WebKitWebContext> context;
  WebKitWebView* view = nullptr;  // floating until the window takes it
};

Result<WebViewParts> create_web_view(Shell& shell, bool automation, Rendering rendering);

// The script that puts the launch values (the key, the OS values, and the size from which bytes
// cross as shared memory, 0 for never) on the page just before the bridge reads them.
std::string launch_values_script(const std::string& key_hex, const nlohmann::json& os,
                                 std::size_t large_bytes_from = 0);

}  // namespace vexo::shell

#pragma once
// Full collections of the web process's script heap, paced by the messages the host hands to
// the page (shell/collection_pacer.hpp says why and when).
#include <webkit2/webkit-web-extension.h>

namespace vexo::extension {

// Called after each message handed to the page's bridge, on the web process's main thread.
void note_delivery(WebKitWebExtension* extension, WebKitWebPage* page);

}  // namespace vexo::extension

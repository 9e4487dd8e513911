#pragma once
// For the start-up benchmark, without the automation mode: when the environment variable
// VEXO_STARTUP_REPORT is set, the view's first document, once it has painted, has one line
// written to standard output,
//   vexo-startup {"timeOrigin":<ms since the epoch>,"firstContentfulPaint":<ms or null>}
// where timeOrigin is when its navigation began and firstContentfulPaint is counted from
// there (null when nothing contentful painted within 15 s). Unset, nothing is connected.
#include <webkit2/webkit2.h>

namespace vexo::shell {

void report_startup_when_asked(WebKitWebView* view);

}  // namespace vexo::shell

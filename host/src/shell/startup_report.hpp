#pragma once
// For the start-up benchmark, without the automation mode: when the environment variable
// VEXO_STARTUP_REPORT is set, the view's first document, once it has painted, has one line
// written to standard output,
//   vexo-startup {"timeOrigin":<ms since the epoch>,"firstContentfulPaint":<ms or null>,
//                 "element":<ms or null>}
// where timeOrigin is when its navigation began and the times are counted from there:
// firstContentfulPaint as the engine's paint timing reports it (null when nothing contentful
// painted within 15 s), element when the first element matching the CSS selector in
// VEXO_STARTUP_REPORT_ELEMENT had been painted (the frame it joined was drawn; null when no
// such element came within 30 s, or when the variable is unset). Unset, nothing is connected.
#include <webkit2/webkit2.h>

namespace vexo::shell {

void report_startup_when_asked(WebKitWebView* view);

}  // namespace vexo::shell

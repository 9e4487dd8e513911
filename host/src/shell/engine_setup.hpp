#pragma once
// How the engine renders and how its web process is confined; shared by the host and the
// start-up benchmark's minimal program, so both run with the same engine settings.
//
// Rendering: with a GPU render node, GTK and WebKit composite with GL on the GPU. Without
// one, GL would mean a software GL renderer in both the host and the web process (shader
// compilation in the first frame, its own heap), which paints the same pixels later and with
// more memory than the engine's plain software path, so GL and compositing are turned off.
//
// Confinement: the web process renders other people's messages and media, so it runs in
// WebKit's bubblewrap sandbox.
#include <webkit2/webkit2.h>

namespace vexo::shell {

enum class Rendering { gpu, software };

// A GPU is present when a DRM render node (/dev/dri/renderD*) exists. VEXO_RENDERING=gpu or
// =software overrides that (a GPU whose driver misbehaves; comparing the two).
Rendering rendering_for_this_machine();

// Before GTK starts: without a GPU, GDK draws without GL. A GDK_GL the user set is kept.
void prepare_rendering(Rendering rendering);

// The view's settings: without a GPU, the engine does not composite with GL.
void apply_rendering(WebKitSettings* settings, Rendering rendering);

// Before the context starts its first web process.
void confine_web_process(WebKitWebContext* context);

}  // namespace vexo::shell

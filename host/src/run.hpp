#pragma once

namespace vexo {

// Reopens closed standard streams on /dev/null and ignores SIGPIPE, so a write to a
// closed connection is an error in the writer, never the end of the process.
void prepare_process();

// Start-up: TLS, Net, the shell and its event loop. Returns only when the loop does.
void run();

}  // namespace vexo

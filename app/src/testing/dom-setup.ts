import { configure } from "@testing-library/react";

// The suites run beside the other workspaces' workers and, in CI, beside the host's build: a
// screen that renders after its data arrives can take longer than the library's one second there.
// Only waits that end in a failure get slower.
configure({ asyncUtilTimeout: 5000 });

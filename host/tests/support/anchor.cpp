// Anchor for the test-support library: loopback servers and fixtures shared by the
// test suites and the benchmarks live beside this file.

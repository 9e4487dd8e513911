/*
 * Prepares the process first, then runs it and returns zero.
 */
#include "run.hpp"

int main() {
  vexo::prepare_process();
  vexo::run();
  return 0;
}

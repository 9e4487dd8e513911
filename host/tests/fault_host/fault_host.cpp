// The desktop host with faults on call, for the native suites that prove nothing crossing
// the bridge ends the process. Everything else is the product's own start-up.
//   fault_throw           the command's handling throws on the main thread
//   fault_throw_spawned   a task of the command throws on the async runtime
//   fault_throw_task      a task on the main queue throws; the call is answered by the next
// A later launch with --fault-hand-over makes the single-instance callback throw.
#include <algorithm>
#include <stdexcept>

#include "run.hpp"
#include "runtime/runtime.hpp"
#include "shell/main_queue.hpp"

namespace {

bool faulty_commands(vexo::Net& net, vexo::CommandCall&& call) {
  if (call.name == "fault_throw") throw std::runtime_error("injected fault");
  if (call.name == "fault_throw_spawned") {
    vexo::runtime().spawn([call = std::move(call)] {
      (void)call;
      throw std::runtime_error("injected fault on a worker");
    });
    return true;
  }
  if (call.name == "fault_throw_task") {
    auto& queue = vexo::shell::MainQueue::instance();
    queue.post([] { throw std::runtime_error("injected fault in a main-thread task"); });
    queue.post([responder = call.responder] { responder.resolve("after the fault"); });
    return true;
  }
  return vexo::dispatch_command(net, std::move(call));
}

void faulty_later_launch(vexo::shell::Shell& shell, const std::vector<std::string>& args,
                         const std::string& cwd) {
  if (std::find(args.begin(), args.end(), "--fault-hand-over") != args.end())
    throw std::runtime_error("injected fault in a hand-over");
  vexo::shell::single_instance_callback(shell, args, cwd);
}

}  // namespace

int main() {
  vexo::prepare_process();
  vexo::run({faulty_commands, faulty_later_launch});
  return 0;
}

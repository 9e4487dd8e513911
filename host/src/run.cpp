/*
 * Brings the process up and hands it to the shell's event loop. `run` works in a fixed sequence:
 * TLS, the network object, the builder that takes that object over, the configuration, then the
 * build and the loop. A step that fails ends the process through `fatal`, so the caller never gets
 * an error back.
 */
#include "run.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "command/dispatcher.hpp"
#include "config/app_config.hpp"
#include "config/update_settings.hpp"
#include "net/net.hpp"
#include "net/net_config.hpp"
#include "net/tls/init_tls.hpp"
#include "shell/app_hooks.hpp"
#include "shell/asset_table.hpp"
#include "shell/shell.hpp"

namespace vexo {

void prepare_process() {
  // `open` returns the lowest free descriptor, so going upwards fills each gap in place: with 0
  // and 2 closed, the two opens return 0 and 2 and `dup2` is not needed. Left closed, these
  // numbers would go to later files or sockets, and text meant for stderr would end up in them.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened != -1 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // `_Exit` runs no atexit handlers or static destructors and need not flush stdio, hence the
  // flush before it.
  std::_Exit(EXIT_FAILURE);
}

constexpr std::size_t kConfigStack = 8u * 1024 * 1024;

struct ConfigTask {
  const shell::AssetTable* assets = nullptr;
  std::unique_ptr<config::AppConfig> result;
};

void* build_config(void* data) {
  auto* task = static_cast<ConfigTask*>(data);
  task->result = config::build_app_config(*task->assets);
  return nullptr;
}

// The configuration is built on its own thread with a large stack, and `run` waits for it.
std::unique_ptr<config::AppConfig> configuration_on_large_stack(const shell::AssetTable& assets) {
  ConfigTask task{&assets, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kConfigStack);
  pthread_t thread{};
  // pthread calls return their error number instead of setting errno, so `error` carries the first
  // failure to `strerror` below.
  if (error == 0) error = pthread_create(&thread, &attributes, build_config, &task);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_setname_np(thread, "vexo-config");
  // The thread writes into `task` on this stack frame, so the join has to come before the result
  // is read or the function returns.
  pthread_join(thread, nullptr);
  if (!task.result) fatal("the built-in configuration could not be built");
  return std::move(task.result);
}

}  // namespace

void run(RunHooks hooks) {
  if (auto tls = init_tls(); !tls) fatal("failed to initialise network stack: " + tls.error());
  NetConfig net_config = NetConfig::product();
  // A development build also trusts the authority of the development server's certificate.
  if (auto root = config::update_build_settings().trust_root_pem; !root.empty())
    net_config.extra_root_pems.emplace_back(root);
  auto net = Net::create(net_config);
  if (!net) fatal("failed to initialise network stack: " + net.error());

  shell::ShellBuilder builder;
  builder.single_instance(std::move(hooks.later_launch))
      .enable(shell::Facility::updater)
      .enable(shell::Facility::process)
      .enable(shell::Facility::deep_link)
      .enable(shell::Facility::notification)
      .enable(shell::Facility::opener)
      .enable(shell::Facility::os)
      .manage(std::move(net).value())
      .permission_handler(shell::permission_handler)
      .invoke_handler(std::move(hooks.commands))
      .setup(shell::app_setup);

  auto config = configuration_on_large_stack(shell::embedded_asset_table());
  auto built = builder.build(std::move(config), shell::current_launch());
  if (!built) fatal("error while running vexo chat: " + built.error());
  // A build can succeed and still hold no shell, so this is a normal return, not a failure.
  if (!built->shell) return;  // a running instance took this launch
  built->shell->run();
}

}  // namespace vexo

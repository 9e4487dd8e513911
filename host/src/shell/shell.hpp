#pragma once
// Our window shell over GTK 3 and WebKitGTK: the window `main` showing the embedded page,
// the asset protocol, the command bridge with its checks, shell events and the shell's own
// commands, the permission hook, single instance, deep links and process restart.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command/command_call.hpp"
#include "config/app_config.hpp"
#include "result.hpp"
#include "shell/app_hooks.hpp"
#include "shell/deep_links.hpp"
#include "shell/event_bus.hpp"
#include "shell/large_bytes.hpp"
#include "shell/launch_key.hpp"
#include "shell/main_window.hpp"
#include "shell/os_info.hpp"
#include "shell/page_link.hpp"
#include "shell/single_instance.hpp"

namespace vexo {
struct Net;
}

namespace vexo::shell {

enum class Facility { single_instance, updater, process, deep_link, notification, opener, os };
enum class WindowRequest { unminimize, show, focus };

using SingleInstanceCallback =
    std::function<void(Shell&, const std::vector<std::string>& args, const std::string& cwd)>;
using PermissionHandler = std::function<PermissionResponse(std::uint8_t kind)>;
using CommandHandler = std::function<bool(Net&, CommandCall&&)>;
using SetupHook = std::function<bool(Shell&)>;

struct LaunchOptions {
  std::vector<std::string> args;  // without the program name
  std::string cwd;
  bool automation = false;  // let WebKitWebDriver drive the window (tests only)
};

// The process's arguments and working directory, and whether --automation is among them.
LaunchOptions current_launch();

class Shell {
 public:
  struct Parts;
  explicit Shell(std::unique_ptr<Parts> parts);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the GTK main loop until the window closes; relaunches first when asked to restart.
  void run();

  // Main thread.
  const config::AppConfig& config() const;
  const OsInfo& os() const;
  MainWindow& window();
  EventBus& events();
  DeepLinks& deep_links();
  bool enabled(Facility facility) const;
  void request_restart();

  // Any thread.
  void post_to_window(const std::string& label, WindowRequest request);
  // A later launch's hand-over: runs the single-instance callback and sends its deep links
  // to the page. Does nothing once the shell is gone.
  static void receive_launch(LaunchMessage message);

  // The WebKit side calls these (main thread).
  void begin_new_page();
  WebKitWebView* web_view() const;
  const LaunchKey& key() const;
  std::shared_ptr<PageLink> page_link() const;
  Net& net();
  void route(CommandCall&& call);
  PermissionResponse ask_permission(std::uint8_t kind) const;
  const std::string& launch_script() const;
  const std::vector<std::string>& launch_script_hashes() const;
  LargeBytes& large_bytes();

 private:
  void route_checked(CommandCall&& call);
  std::unique_ptr<Parts> parts_;
};

class ShellBuilder {
 public:
  ShellBuilder();

  ShellBuilder& single_instance(SingleInstanceCallback callback);
  ShellBuilder& enable(Facility facility);
  // The managed state: registered once; a second registration ends the process.
  ShellBuilder& manage(std::unique_ptr<Net> net);
  ShellBuilder& permission_handler(PermissionHandler handler);
  ShellBuilder& invoke_handler(CommandHandler handler);
  ShellBuilder& setup(SetupHook hook);

  struct Built {
    std::unique_ptr<Shell> shell;  // null when a running instance took this launch
  };
  // Claims the single instance, opens the display and creates the window `main`.
  Result<Built> build(std::unique_ptr<config::AppConfig> config, LaunchOptions launch);

 private:
  Result<LaunchKey> key_;
  std::set<Facility> facilities_;
  SingleInstanceCallback single_instance_;
  std::unique_ptr<Net> net_;
  PermissionHandler permission_;
  CommandHandler invoke_;
  SetupHook setup_;
};

}  // namespace vexo::shell

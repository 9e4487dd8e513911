/*
 * Builds the application window from a ShellBuilder's settings, runs it and answers the page's
 * commands. build() claims the single instance, opens GTK, fills a Parts record, wraps it in a
 * Shell and only then creates the web view and loads the page. Commands enter through route(),
 * pass the grant check and end in the shell's own commands or the application's handler. Later
 * launches and window requests find the shell under live_mutex, so they come to nothing once it is
 * gone. run() blocks until the window closes and may then start the program again.
 */
#include "shell/shell.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#include "command/dispatcher.hpp"
#include "config/grant.hpp"
#include "fault/contain.hpp"
#include "net/net.hpp"
#include "runtime/runtime.hpp"
#include "shell/asset_table.hpp"
#include "shell/bridge_messages.hpp"
#include "shell/csp_header.hpp"
#include "shell/engine_setup.hpp"
#include "shell/main_queue.hpp"
#include "shell/restart.hpp"
#include "shell/shell_commands.hpp"
#include "shell/web_view.hpp"

namespace vexo::shell {

namespace {

// The shell that is running, for work that arrives from other threads (later launches).
// Cleared before the shell goes away, under the same lock the callers take.
std::mutex live_mutex;
Shell* live_shell = nullptr;

// The lock is held while `f` runs, so the destructor waits for it. `f` must not destroy the shell
// or call this again, as the mutex is not recursive.
template <class F>
void with_live_shell(F&& f) {
  std::lock_guard lock(live_mutex);
  if (live_shell) f(*live_shell);
}

}  // namespace

// Lives on the heap, so the raw pointers that build() takes to it stay good when its owner moves
// into the Shell.
struct Shell::Parts {
  std::unique_ptr<config::AppConfig> config;
  LaunchKey key = LaunchKey::from_hex("");
  LaunchOptions launch;
  std::set<Facility> facilities;
  SingleInstanceCallback single_instance_callback;
  std::unique_ptr<Net> net;
  PermissionHandler permission;
  CommandHandler invoke;
  OsInfo os;
  std::string launch_script;
  std::vector<std::string> launch_hashes;
  std::shared_ptr<PageLink> page;
  EventBus events;
  DeepLinks deep_links{{}};
  std::unique_ptr<SingleInstance> single_instance;
  std::unique_ptr<MainWindow> window;
  WebViewParts web;
  LargeBytes large;
  // Set by request_restart() and read by run() after the main loop has ended.
  bool restart = false;
};

LaunchOptions current_launch() {
  LaunchOptions launch;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  bool first = true;
  // Arguments are separated by NUL bytes. With "app", NUL, "--automation", NUL, the first round
  // ends at 3 and is skipped as the program name, the second takes 4 to 16, and start becomes 17,
  // the size. An unreadable file gives no arguments.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) launch.args.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  for (const auto& arg : launch.args)
    if (arg == "--automation") launch.automation = true;
  GCharPtr cwd(g_get_current_dir());
  launch.cwd = cwd ? cwd.get() : "";
  return launch;
}

// Other threads can reach the shell from here on, so `parts` must already hold the window, the
// page link and the callback.
Shell::Shell(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  std::lock_guard lock(live_mutex);
  live_shell = this;
}

// Unregisters first, so later launches stop finding the shell, then closes the link so that queued
// messages are dropped. The window goes while the other parts still exist, because its closed
// handler points into them.
Shell::~Shell() {
  {
    std::lock_guard lock(live_mutex);
    live_shell = nullptr;
  }
  if (parts_->single_instance) parts_->single_instance->release();
  parts_->page->close();
  parts_->window.reset();
}

const config::AppConfig& Shell::config() const { return *parts_->config; }
const OsInfo& Shell::os() const { return parts_->os; }
MainWindow& Shell::window() { return *parts_->window; }
EventBus& Shell::events() { return parts_->events; }
DeepLinks& Shell::deep_links() { return parts_->deep_links; }
bool Shell::enabled(Facility facility) const { return parts_->facilities.contains(facility); }
WebKitWebView* Shell::web_view() const { return parts_->web.view; }
const LaunchKey& Shell::key() const { return parts_->key; }
std::shared_ptr<PageLink> Shell::page_link() const { return parts_->page; }
Net& Shell::net() { return *parts_->net; }
const std::string& Shell::launch_script() const { return parts_->launch_script; }
const std::vector<std::string>& Shell::launch_script_hashes() const {
  return parts_->launch_hashes;
}

LargeBytes& Shell::large_bytes() { return parts_->large; }

PermissionResponse Shell::ask_permission(std::uint8_t kind) const {
  // Without a handler the answer is the default, which allow_capture treats as a denial.
  return parts_->permission ? parts_->permission(kind) : PermissionResponse::prompt_default;
}

void Shell::begin_new_page() {
  // The generation moves first, so the old document's channels already read as not alive when its
  // listeners and held bytes are dropped.
  parts_->page->begin_new_page();
  parts_->events.clear();
  parts_->large.held->clear();
}

void Shell::route(CommandCall&& call) {
  // Whatever a command's handling throws stops here and rejects that one call; the next
  // call is answered as usual.
  std::string name = call.name;
  // Copied because the call itself is moved away and may be gone when something throws.
  Responder responder = call.responder;
  if (auto failure = contain("command " + name, [&] { route_checked(std::move(call)); }))
    responder.reject(command_failed(name, *failure));
}

void Shell::route_checked(CommandCall&& call) {
  // The caller was already checked to be the main frame of the app origin.
  config::GrantContext context{parts_->window->label(), true};
  switch (config::check_grant(call.name, context)) {
    case config::GrantVerdict::refused:
      call.responder.reject(config::not_allowed_by_acl(call.name));
      return;
    case config::GrantVerdict::allowed: {
      // Relies on allowed names starting with "plugin:"; the seven characters are cut and the rest
      // names the command.
      std::string family_command = call.name.substr(std::string_view("plugin:").size());
      run_shell_command(*this, family_command, call);
      return;
    }
    case config::GrantVerdict::not_a_plugin:
      break;
  }
  std::string name = call.name;
  Responder responder = call.responder;
  // The handler returns false for a name it does not know. The copies above still allow an answer
  // after the call was moved into it.
  if (!parts_->invoke || !parts_->invoke(*parts_->net, std::move(call)))
    responder.reject(command_not_found(name));
}

void Shell::post_to_window(const std::string& label, WindowRequest request) {
  MainQueue::instance().post([label, request] {
    with_live_shell([&](Shell& shell) {
      MainWindow& window = shell.window();
      // Checked when the task runs, not when it was posted: the window may have closed in between,
      // and a label that does not match drops the request.
      if (!window.exists() || window.label() != label) return;
      switch (request) {
        case WindowRequest::unminimize:
          window.unminimize();
          break;
        case WindowRequest::show:
          window.show();
          break;
        case WindowRequest::focus:
          window.focus();
          break;
      }
    });
  });
}

void Shell::receive_launch(LaunchMessage message) {
  // On the async runtime, where the application's callback runs.
  with_live_shell([&](Shell& shell) {
    if (shell.parts_->single_instance_callback)
      shell.parts_->single_instance_callback(shell, message.args, message.cwd);
  });
  // On Linux a link arrives as an argument of a later launch.
  MainQueue::instance().post([args = std::move(message.args)] {
    // Looks the shell up anew, as it may have gone before the main loop got here.
    with_live_shell([&](Shell& shell) {
      if (!shell.enabled(Facility::deep_link)) return;
      auto urls = shell.deep_links().receive(args);
      // A later launch without links sends no event; several links travel in one.
      if (!urls.empty()) shell.events().emit(kDeepLinkEvent, urls);
    });
  });
}

void Shell::request_restart() {
  // The name must be free before the new process starts, or it would hand its launch to
  // this dying one and exit.
  if (parts_->single_instance) parts_->single_instance->release();
  // Must be set before closing, since the closed handler quits the main loop and run() then reads
  // the flag.
  parts_->restart = true;
  parts_->window->close();
}

void Shell::run() {
  parts_->window->show_initially();
  gtk_main();
  // An ordinary exit leaves the clean-up to the destructor.
  if (!parts_->restart) return;
  // The window and its web processes are gone first, so the new process finds the
  // website data free.
  parts_->page->close();
  parts_->window.reset();
  auto started =
      relaunch(relaunch_arguments(parts_->launch.args, parts_->config->plugins.deep_link_schemes),
               parts_->launch.cwd);
  // Only reported, as the window is already gone and run() returns either way.
  if (!started) std::fprintf(stderr, "vexo chat: restart failed: %s\n", started.error().c_str());
}

// Generating the key can fail; the error is kept and returned by build().
ShellBuilder::ShellBuilder() : key_(LaunchKey::generate()) {}

ShellBuilder& ShellBuilder::single_instance(SingleInstanceCallback callback) {
  single_instance_ = std::move(callback);
  // Registering a callback also switches the facility on, with no separate enable() needed.
  facilities_.insert(Facility::single_instance);
  return *this;
}

ShellBuilder& ShellBuilder::enable(Facility facility) {
  facilities_.insert(facility);
  return *this;
}

ShellBuilder& ShellBuilder::manage(std::unique_ptr<Net> net) {
  if (net_) {
    std::fputs("state for this type is already being managed\n", stderr);
    std::fflush(stderr);
    // Ends at once without running destructors or exit handlers, hence the explicit flush.
    std::_Exit(1);
  }
  net_ = std::move(net);
  return *this;
}

ShellBuilder& ShellBuilder::permission_handler(PermissionHandler handler) {
  permission_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(CommandHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

// Past the display check the builder's members are moved out, so one builder yields one shell. A
// failure after the Shell exists destroys it on return, which also unregisters it.
Result<ShellBuilder::Built> ShellBuilder::build(std::unique_ptr<config::AppConfig> config,
                                                LaunchOptions launch) {
  if (!key_) return fail(key_.error());
  if (!net_) return fail("no managed network state");
  if (!config || !config->assets) return fail("no configuration");

  auto parts = std::make_unique<Shell::Parts>();
  parts->deep_links = DeepLinks(config->plugins.deep_link_schemes);
  if (facilities_.contains(Facility::deep_link)) parts->deep_links.receive(launch.args);

  // A later launch hands over before anything is shown.
  std::unique_ptr<SingleInstance> listener;
  if (facilities_.contains(Facility::single_instance)) {
    auto role = SingleInstance::claim(
        single_instance_socket_path(config->identifier), {launch.cwd, launch.args}, runtime().io(),
        [](LaunchMessage message) { Shell::receive_launch(std::move(message)); }, listener);
    if (!role) {
      // Not fatal: the program goes on without the single instance.
      std::fprintf(stderr, "vexo chat: single instance unavailable: %s\n", role.error().c_str());
    } else if (*role == SingleInstance::Role::handed_over) {
      return Built{};
    }
  }

  const Rendering rendering = rendering_for_this_machine();
  prepare_rendering(rendering);
  // Unlike gtk_init, this returns false instead of ending the process when there is no display.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

  parts->config = std::move(config);
  parts->key = std::move(key_).value();
  parts->launch = std::move(launch);
  parts->facilities = facilities_;
  parts->single_instance_callback = std::move(single_instance_);
  parts->net = std::move(net_);
  parts->permission = std::move(permission_);
  parts->invoke = std::move(invoke_);
  parts->os = read_os_info();
  parts->large = choose_large_bytes();
  // Needs the key, the system values and the large-bytes choice set above. The hash covers this
  // exact text, so the script must not change afterwards.
  parts->launch_script =
      launch_values_script(parts->key.hex(), parts->os.page_values(), parts->large.from());
  parts->launch_hashes = {sha256_source(parts->launch_script)};
  parts->single_instance = std::move(listener);
  parts->window = std::make_unique<MainWindow>(parts->config->window, default_window_icon_rgba());
  Shell::Parts* raw_parts = parts.get();
  parts->page =
      std::make_shared<PageLink>(MainQueue::instance(), [raw_parts](const std::string& script) {
        // The view is null before create_web_view has succeeded and after the window closed;
        // scripts are dropped then.
        if (raw_parts->web.view)
          webkit_web_view_evaluate_javascript(raw_parts->web.view, script.c_str(),
                                              gssize(script.size()), nullptr, nullptr, nullptr,
                                              nullptr, nullptr);
      });
  // Read now because `parts` is moved from on the next line.
  bool automation = parts->launch.automation;

  auto shell = std::make_unique<Shell>(std::move(parts));
  // Possible only now that the Shell exists. When this returns false, the link falls back to the
  // script route set above.
  raw_parts->page->hand_over_with([shell = shell.get(), raw_parts](const std::string& page,
                                                                   std::uint32_t channel,
                                                                   const std::string& message) {
    return hand_over_through_extension(*shell, raw_parts->web.view, page, channel, message);
  });
  auto web = create_web_view(*shell, automation, rendering);
  if (!web) return fail(web.error());
  raw_parts->web = std::move(web).value();
  raw_parts->window->set_content(GTK_WIDGET(raw_parts->web.view));
  // Clears the view before anything else so that no script reaches a closed window, then closes
  // the link, and last ends the loop that run() waits in.
  raw_parts->window->on_closed([raw_parts] {
    raw_parts->web.view = nullptr;
    raw_parts->page->close();
    gtk_main_quit();
  });
  // Runs before the page is loaded, so what the hook sets up is in place for the first script; a
  // false result means nothing is loaded.
  if (setup_ && !setup_(*shell)) return fail("the set-up hook failed");

  std::string start = std::string(kAppStartUri);
  // "index.html" is what the bare start address stands for; another value such as "login.html" is
  // appended to it.
  if (raw_parts->config->window.url != "index.html") start += raw_parts->config->window.url;
  webkit_web_view_load_uri(raw_parts->web.view, start.c_str());
  return Built{std::move(shell)};
}

}  // namespace vexo::shell

/*
 * Builds the web view that shows the application's page, and answers the engine's questions about
 * navigation, downloads, permissions and automation. create_web_view first prepares the context
 * with its storage, URI schemes and signal handlers, then the scripts and settings, and creates
 * the view from them last. From then on control arrives through the static callbacks, most of
 * which get the Shell as their user data. That Shell is passed as a plain pointer, so it must
 * outlive the context and the view.
 */
#include "shell/web_view.hpp"

#include <libsoup/soup.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "config/grant.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/asset_table.hpp"
#include "shell/bridge_messages.hpp"
#include "shell/download_target.hpp"
#include "shell/ipc_call.hpp"
#include "shell/ipc_scheme.hpp"
#include "shell/opener.hpp"
#include "shell/permission_decision.hpp"
#include "shell/shell.hpp"
#include "shell/startup_report.hpp"

namespace vexo::shell {

namespace {

std::string data_dir(const char* base, const std::string& identifier) {
  return std::string(base) + "/" + identifier;
}

// The script runs before the page's own scripts, in the top frame alone, and only on addresses
// matching the allow list, so a foreign document or a subframe does not receive it. The manager
// keeps its own reference, which is why ours is dropped at the end.
void add_script(WebKitUserContentManager* manager, const std::string& source) {
  // The engine reads this list up to the null pointer, so that entry must stay last.
  static const char* const kAllow[] = {"vexo://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// An object URL the page made (blob:vexo://localhost/<id>): what the page saves as a file
// through an anchor with a download attribute.
bool is_app_object_url(std::string_view uri) {
  return uri.starts_with("blob:") && on_app_origin(uri.substr(5));
}

// Returning TRUE means the decision was made here; FALSE leaves it to the engine's default.
// Responses are dealt with first, since their decision object has a different type from that of
// navigations and new windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The window shows only the app: a document from anywhere else (an object URL the page
    // navigated to) never replaces it. An anchor's download attribute makes the engine save
    // such a URL as a file without asking here.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri =
        webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    // Subresources, subframes and the app's own documents take the engine's default; only a
    // foreign document about to fill the main frame is stopped.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) || !uri ||
        on_app_origin(uri))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  bool stays = on_app_origin(target) || target.starts_with("about:");
  // A request for a new window is never granted, even for an app address: it falls through to the
  // refusal below. Object URLs pass at this stage so that they can be saved; if one arrives as a
  // main-frame document instead, the response branch above stops it.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (stays || is_app_object_url(target))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The window never leaves the app; links elsewhere go to the system's handler, within
  // the opener's scope.
  webkit_policy_decision_ignore(decision);
  // An app or about: address refused as a new window is not handed to the system, hence the test
  // of `stays`. The outcome of opening is dropped, because nothing here waits for it.
  if (!stays && opener_allows(target)) open_with_system(target, [](Result<void>) {});
  return TRUE;
}

// A file the page saves goes to the download folder under a safe, unused name. The engine
// does not overwrite: should the name be taken after all by the time it writes, the download
// fails rather than replacing that file.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const auto folder = download_folder();
  std::error_code error;
  // With an error code given, a failure to create the folder does not throw through the engine's C
  // callback.
  std::filesystem::create_directories(folder, error);
  auto path = free_download_path(
      folder, safe_download_name(suggested ? suggested : ""), [](const auto& candidate) {
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a taken name. On a read error the type is not `not_found`, which also means taken.
        std::error_code unknown;
        // A name whose state cannot be read counts as taken.
        return std::filesystem::symlink_status(candidate, unknown).type() !=
               std::filesystem::file_type::not_found;
      });
  GCharPtr uri(path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// A download asks for its destination after this signal, so connecting here is early enough to
// name the file.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// Starts from a refusal: only camera, microphone and display requests can turn it into consent,
// and any other kind, such as geolocation or notifications, is denied. The request is answered
// before returning, so TRUE is right in both cases.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  bool allow = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    CaptureRequest capture;
    capture.audio = webkit_user_media_permission_is_for_audio_device(media);
    capture.video = webkit_user_media_permission_is_for_video_device(media);
    capture.display = webkit_user_media_permission_is_for_display_device(media);
    // A view with no address yet counts as foreign.
    capture.from_app_main_frame = uri && on_app_origin(uri);
    // allow_capture is given the means to ask, so the decision can depend on the shell's answer
    // for a kind of device.
    allow =
        allow_capture(capture, [shell](std::uint8_t kind) { return shell->ask_permission(kind); });
  }
  if (allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

// Committed comes before finished within a load. At commit the new document has replaced the old
// one, so that is when the shell is told to begin a new page.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Shell*>(data)->begin_new_page();
  if (event == WEBKIT_LOAD_FINISHED) large_bytes_page_loaded(*static_cast<Shell*>(data));
}

// Loads the start address, not the one the page was at when its process ended.
gboolean on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  // A crashed or killed web process leaves a blank window; the page starts again.
  webkit_web_view_load_uri(view, kAppStartUri);
  return TRUE;
}

// Returning null tells the engine that no new view is made, so window.open gets no window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_view_close(WebKitWebView*, gpointer data) { static_cast<Shell*>(data)->window().close(); }

// Automation gets the view that already exists instead of a new one. The engine requires such a
// view to have been built with is-controlled-by-automation set, which create_web_view does when
// `automation` is true.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->config().product_name.c_str());
  webkit_application_info_set_version(info, 0, 3, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), shell);
}

}  // namespace

std::string launch_values_script(const std::string& key_hex, const nlohmann::json& os,
                                 std::size_t large_bytes_from) {
  nlohmann::json values = {{"key", key_hex}, {"os", os}, {"sharedFrom", large_bytes_from}};
  return "Object.defineProperty(window,\"__VEXO_LAUNCH__\",{value:" +
         values.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
         ",configurable:true});";
}

// The order matters: the context must be complete before the view is created from it. The objects
// held in local variables are released on return, while the view and the context keep the
// references they need.
Result<WebViewParts> create_web_view(Shell& shell, bool automation, Rendering rendering) {
  const auto& config = shell.config();
  std::string data = data_dir(g_get_user_data_dir(), config.identifier);
  std::string cache = data_dir(g_get_user_cache_dir(), config.identifier);
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  WebViewParts parts;
  parts.context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  WebKitWebContext* context = parts.context.get();
  // Sandbox settings have to be in place before the first web process starts, so this comes ahead
  // of any view.
  confine_web_process(context);
  set_up_large_bytes(shell, context);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }

  webkit_web_context_register_uri_scheme(context, kAppScheme, &handle_asset_request, &shell,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, kBridgeScheme, &handle_ipc_request, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the schemes secure lets the page count as a secure context, which camera and
  // microphone access needs. CORS lets the page on one scheme send requests to the other, which is
  // a different origin.
  for (const char* scheme : {kAppScheme, kBridgeScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  auto content = adopt(webkit_user_content_manager_new());
  // Scripts run in the order they are added, so the launch values must go in ahead of the scripts
  // that read them.
  add_script(content.get(), shell.launch_script());
  for (const auto& script : injected_scripts())
    add_script(content.get(), std::string(script.source));

  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_webrtc(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  apply_rendering(settings.get(), rendering);
  // Only for automated runs, where no camera or microphone exists.
  if (automation) webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);

  // The page's sounds start without a gesture, so that an incoming call rings in a window
  // nobody has touched yet.
  auto policies =
      adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // The context, content manager, automation flag and policies can be set only while the view is
  // being constructed, hence g_object_new with properties in place of setters afterwards.
  parts.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                   content.get(), "settings", settings.get(), "is-controlled-by-automation",
                   automation ? TRUE : FALSE, "website-policies", policies.get(), nullptr));
  g_signal_connect(parts.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(parts.view, "permission-request", G_CALLBACK(on_permission_request), &shell);
  g_signal_connect(parts.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(parts.view, "web-process-terminated", G_CALLBACK(on_process_terminated), &shell);
  g_signal_connect(parts.view, "create", G_CALLBACK(on_create), &shell);
  listen_for_large_bytes(shell, parts.view);
  g_signal_connect(parts.view, "close", G_CALLBACK(on_view_close), &shell);
  report_startup_when_asked(parts.view);
  return parts;
}

}  // namespace vexo::shell

/*
 * Sends a notification in two asynchronous steps: connect to the session bus, then call Notify on
 * it. One heap-allocated Pending travels through both as the callback data, and whichever callback
 * holds it takes ownership at once, so it is freed on every path. Each path ends in a single call
 * to done, with success or an error text.
 */
#include "shell/notifier.hpp"

#include <gio/gio.h>

#include <memory>

#include "shell/gobject_ptr.hpp"
#include "shell/notification_text.hpp"

namespace vexo::shell {

namespace {

// Holds copies, because the caller's strings may be gone when the callbacks run.
struct Pending {
  std::string app_name;
  std::string icon;
  std::string title;
  std::string body;
  std::function<void(Result<void>)> done;
};

std::string message_of(GError* error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

void notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
  GErrorPtr error(raw);
  if (!reply) {
    pending->done(fail(message_of(error.get(), "the notification could not be shown")));
    return;
  }
  // The reply carries the notification's id, which is not kept; its arrival alone means success.
  g_variant_unref(reply);
  pending->done({});
}

void connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_finish(result, &raw));
  GErrorPtr error(raw);
  if (!bus) {
    pending->done(fail(message_of(error.get(), "no session bus")));
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(pending->icon.c_str()));
  std::string body = escape_notification_markup(pending->body);
  const gchar* const no_actions[] = {nullptr};
  // The 0 replaces no earlier notification and -1 leaves the expiry to the service. Building the
  // tuple consumes hints, and the call below takes the floating tuple, so neither is freed here.
  GVariant* parameters =
      g_variant_new("(susss^asa{sv}i)", pending->app_name.c_str(), 0u, pending->icon.c_str(),
                    pending->title.c_str(), body.c_str(), no_actions, &hints, -1);
  GDBusConnection* connection = bus.get();
  // Ownership passes to notified through release(). After 10000 ms without a reply the call fails,
  // and done receives that error.
  g_dbus_connection_call(connection, "org.freedesktop.Notifications",
                         "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                         "Notify", parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000,
                         nullptr, notified, pending.release());
}

}  // namespace

void send_notification(const std::string& app_name, const std::string& icon,
                       const std::string& title, const std::string& body,
                       std::function<void(Result<void>)> done) {
  auto pending = std::make_unique<Pending>(Pending{app_name, icon, title, body, std::move(done)});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, pending.release());
}

}  // namespace vexo::shell

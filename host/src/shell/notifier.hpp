#pragma once
// Notifications through the desktop notification service (org.freedesktop.Notifications on
// the session bus), sent asynchronously.
#include <functional>
#include <string>

#include "result.hpp"

namespace vexo::shell {

// Main thread; `done` runs on the main thread with the service's answer.
void send_notification(const std::string& app_name, const std::string& icon,
                       const std::string& title, const std::string& body,
                       std::function<void(Result<void>)> done);

}  // namespace vexo::shell

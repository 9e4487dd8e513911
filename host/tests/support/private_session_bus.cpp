/*
 * Starts a dbus-daemon of its own in a temporary directory and ends it together with the object.
 * start() writes the configuration, launches the daemon and reads back its address and pid. A
 * positive pid_ marks the object that owns both process and directory.
 */
#include "support/private_session_bus.hpp"

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <utility>

namespace vexo::testing {

std::optional<PrivateSessionBus> PrivateSessionBus::start() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char dir_template[] = "/tmp/vexo-private-bus.XXXXXX";
  if (!mkdtemp(dir_template)) return std::nullopt;
  PrivateSessionBus bus;
  bus.directory_ = dir_template;
  std::string config = bus.directory_ + "/bus.conf";
  FILE* f = std::fopen(config.c_str(), "w");
  if (!f) return std::nullopt;
  std::fprintf(f,
               "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>",
               bus.directory_.c_str());
  std::fclose(f);
  // With --fork the launched command returns while the daemon runs on, so pclose does not wait for
  // the daemon's whole life.
  std::string launch =
      "dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1 2>/dev/null";
  FILE* out = popen(launch.c_str(), "r");
  if (!out) return std::nullopt;
  char address[512] = {0};
  char pid[32] = {0};
  bool read = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
  pclose(out);
  if (!read) return std::nullopt;
  bus.address_ = address;
  // Cuts the newline that fgets keeps.
  bus.address_.erase(bus.address_.find_last_not_of('\n') + 1);
  bus.pid_ = std::atoi(pid);
  return bus;
}

// Setting the source's pid to 0 keeps its destructor from stopping the daemon or removing the
// directory.
PrivateSessionBus::PrivateSessionBus(PrivateSessionBus&& other) noexcept
    : address_(std::move(other.address_)),
      directory_(std::move(other.directory_)),
      pid_(std::exchange(other.pid_, 0)) {}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  if (!directory_.empty() && pid_ > 0) {
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

}  // namespace vexo::testing

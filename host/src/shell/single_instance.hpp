#pragma once
// One running instance per user: the first launch listens on a stream socket in the user's
// runtime directory; a later launch hands over its working directory and arguments there and
// exits. Both ends check that the peer runs as the same user, so nobody else can take the
// hand-over or inject arguments.
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <functional>
#include <memory>
#include <string>

#include "result.hpp"
#include "shell/single_instance_message.hpp"

namespace vexo::shell {

// "$XDG_RUNTIME_DIR/<identifier>_si.sock" (GLib's per-user fallback when the variable is unset).
std::string single_instance_socket_path(std::string_view identifier);

class SingleInstance {
 public:
  using Handler = std::function<void(LaunchMessage)>;  // runs on the async runtime

  enum class Role { primary, handed_over };

  // Becomes the listening instance, or hands `ours` to the instance already listening.
  static Result<Role> claim(const std::string& socket_path, const LaunchMessage& ours,
                            boost::asio::io_context& io, Handler handler,
                            std::unique_ptr<SingleInstance>& listener);

  class Key {
    friend class SingleInstance;
    Key() = default;
  };
  struct Listener;
  SingleInstance(Key, std::string path, std::shared_ptr<Listener> listener);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Frees the socket's name, so that a new process of ours becomes the primary instance
  // instead of handing over to this one. Safe from any thread; later calls do nothing.
  void release();

 private:
  std::string path_;
  std::shared_ptr<Listener> listener_;
  bool released_ = false;
};

}  // namespace vexo::shell

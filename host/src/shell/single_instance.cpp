/*
 * Makes the first launch the listener on a Unix socket and lets a later one hand over its message.
 * claim() takes a file lock, tries to connect and hand over, and when that fails replaces the
 * socket file and starts a Listener. The Listener accepts one connection after another, reads one
 * line from it, answers "ok" and gives the decoded message to the handler. Its pending operations
 * share ownership of it, so it can outlive the SingleInstance until release() has closed the
 * acceptor.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>

#include "fault/contain.hpp"

namespace vexo::shell {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

namespace {

// Limits each wait for the reply, not the whole exchange; a reply that comes in pieces can take
// longer.
constexpr int kHandOverTimeoutMs = 5000;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Owns one descriptor and closes it at the end of the scope; -1 stands for none. release() gives
// the descriptor up without closing it, for when another object has taken it over.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The user id comes from the kernel, not from anything the peer sends. A failed query counts as a
// foreign peer.
bool peer_is_us(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == getuid();
}

bool fill_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating zero needs room too: with Linux's 108 bytes of sun_path, 107 characters fit
  // and 108 are refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Writes everything, then waits for the running instance's "ok".
bool hand_over(int fd, const std::string& message) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which would by
    // default end this process. send may take only part of the message, so the loop goes on from
    // what was sent.
    ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  // Stops at a newline or once 16 bytes are in, so a peer that never ends its line cannot keep
  // this launch reading. An "ok" and its newline arriving separately are still joined.
  while (reply.find('\n') == std::string::npos && reply.size() < 16) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, kHandOverTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[16];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  return reply.starts_with("ok\n");
}

}  // namespace

std::string single_instance_socket_path(std::string_view identifier) {
  const char* dir = g_getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as unset; otherwise the socket would land in the root
  // folder.
  std::string base = dir && *dir ? dir : g_get_user_runtime_dir();
  return base + "/" + std::string(identifier) + "_si.sock";
}

struct SingleInstance::Listener : std::enable_shared_from_this<SingleInstance::Listener> {
  // Everything of the listener runs on one strand: accepts, reads and the close in release().
  Listener(asio::io_context& io, Handler handler)
      : acceptor(asio::make_strand(io)), handler(std::move(handler)) {}

  // Waits for one connection and starts the next wait from its callback. The Listener must already
  // be owned by a shared_ptr here, or shared_from_this() throws.
  void accept() {
    acceptor.async_accept(
        [self = shared_from_this()](boost::system::error_code error, local::socket socket) {
          // An accept may have completed just before the close, with its callback still queued. It
          // then carries no operation_aborted, and the closed acceptor is what ends the chain.
          if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
          // One bad hand-over must not stop the listener from taking the next.
          if (!error)
            (void)contain("a single-instance hand-over", [&] { self->serve(std::move(socket)); });
          self->accept();
        });
  }

  void serve(local::socket socket) {
    if (!peer_is_us(socket.native_handle())) return;  // closed without an answer
    // Keeps the socket and the buffer in place until the last read or write callback is gone; the
    // socket closes with it. A line that fills the buffer without a newline ends the read with an
    // error, and the connection is dropped unanswered.
    struct Connection {
      explicit Connection(local::socket s) : socket(std::move(s)) {}
      local::socket socket;
      asio::streambuf buffer{kMaxLaunchMessage};
    };
    auto connection = std::make_shared<Connection>(std::move(socket));
    asio::async_read_until(
        connection->socket, connection->buffer, '\n',
        [self = shared_from_this(), connection](boost::system::error_code error, std::size_t n) {
          if (error) return;
          (void)contain("a single-instance hand-over", [&] {
            // n counts up to and including the newline. The buffer may hold further bytes after
            // it, which are ignored.
            std::string line(asio::buffers_begin(connection->buffer.data()),
                             asio::buffers_begin(connection->buffer.data()) + n);
            auto message = decode_launch_message(line);
            if (!message) return;
            // Static because asio::buffer only refers to the text, and the write may finish after
            // this callback has returned. The answer says that the message was decoded, not that
            // the handler has dealt with it.
            static const std::string kOk = "ok\n";
            asio::async_write(connection->socket, asio::buffer(kOk),
                              [connection](boost::system::error_code, std::size_t) {});
            self->handler(std::move(*message));
          });
        });
  }

  local::acceptor acceptor;
  Handler handler;
};

SingleInstance::SingleInstance(Key, std::string path, std::shared_ptr<Listener> listener)
    : path_(std::move(path)), listener_(std::move(listener)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
  if (released_) return;
  released_ = true;
  ::unlink(path_.c_str());
  // Closing happens on the runtime, where the acceptor lives.
  auto listener = listener_;
  // The posted task holds the listener itself, so the acceptor still exists if the SingleInstance
  // is destroyed before the task runs.
  asio::post(listener->acceptor.get_executor(), [listener] {
    boost::system::error_code ignored;
    listener->acceptor.close(ignored);
  });
}

Result<SingleInstance::Role> SingleInstance::claim(const std::string& socket_path,
                                                   const LaunchMessage& ours, asio::io_context& io,
                                                   Handler handler,
                                                   std::unique_ptr<SingleInstance>& listener) {
  sockaddr_un address{};
  if (!fill_address(socket_path, address))
    return fail("single-instance socket path is too long: " + socket_path);

  // Two launches at the same moment must not both become primary.
  Fd lock(::open((socket_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return fail(errno_text("cannot open the single-instance lock"));
  // The lock is held until claim() returns, when closing the descriptor drops it. Of two launches
  // at once, the second waits here until the first has its socket listening, then finds it and
  // hands over.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(errno_text("cannot take the single-instance lock"));
  }

  {
    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return fail(errno_text("cannot create a socket"));
    // A failed connect is normal: there is no socket file yet, or a process that has ended left
    // one behind. Neither is an error; this launch goes on to become primary.
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // Only an instance of our own user gets our arguments; anything else is stale or
      // foreign and is replaced below.
      if (peer_is_us(client.get()) && hand_over(client.get(), encode_launch_message(ours)))
        return Role::handed_over;
    }
  }

  ::unlink(socket_path.c_str());
  // bind refuses a name that already exists, so the old socket file has to be gone by now.
  Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (server.get() < 0) return fail(errno_text("cannot create a socket"));
  // The socket file takes its mode from the umask during bind: 0777 without 0077 leaves 0700,
  // which keeps other users from connecting. The umask belongs to the whole process, so it is put
  // back at once.
  mode_t previous = ::umask(0077);
  int bound = ::bind(server.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (bound != 0) return fail(errno_text("cannot bind the single-instance socket"));
  if (::listen(server.get(), 8) != 0)
    return fail(errno_text("cannot listen on the single-instance socket"));

  auto state = std::make_shared<Listener>(io, std::move(handler));
  boost::system::error_code error;
  // Until assign succeeds, server still owns the descriptor and closes it on the error path. After
  // that the acceptor owns it, and server must let go or it would be closed twice.
  state->acceptor.assign(local(), server.get(), error);
  if (error) return fail("cannot watch the single-instance socket: " + error.message());
  server.release();
  state->accept();
  listener = std::make_unique<SingleInstance>(Key{}, socket_path, std::move(state));
  return Role::primary;
}

}  // namespace vexo::shell

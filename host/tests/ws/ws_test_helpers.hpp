/*
 * Runs one socket command at a time and waits for its answer, so a test body reads top to bottom,
 * while a scripted loopback peer records its own side of the conversation. The script fills a
 * PeerLog from the server side; the test shares that log and blocks on it until texts arrive or
 * the script ends. One mutex guards the whole log. Wait for done before reading the close reason,
 * failure or request, since those are set only at the end.
 */
#pragma once
// What the socket tests share: the page's ws_send and ws_close through their command
// bodies, and a thread-safe record of what a loopback peer saw.
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/command_bodies.hpp"
#include "support/call_recorder.hpp"
#include "support/ws_test_server.hpp"

namespace vexo::testing {

inline RecordedAnswer call_ws_send(Net& net, std::uint32_t id, const std::string& data) {
  CallRecorder recorder;
  auto call = recorder.call("ws_send", nlohmann::json{{"id", id}, {"data", data}});
  commands::ws_send(net, call);
  return *recorder.wait();
}

inline RecordedAnswer call_ws_close(Net& net, std::uint32_t id) {
  CallRecorder recorder;
  auto call = recorder.call("ws_close", nlohmann::json{{"id", id}});
  commands::ws_close(net, call);
  return *recorder.wait();
}

// The answer is a snapshot: the lock is released on return, so a socket can come or go right
// after.
inline bool has_socket(Net& net, std::uint32_t id) {
  std::lock_guard lock(net.sockets_mutex);
  return net.sockets.count(id) != 0;
}

// What the server side of one connection saw, filled in by its script.
class PeerLog {
 public:
  void text(std::string t) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(t));
    changed_.notify_all();
  }
  // Called when the script is done with the peer.
  void finish(const WsPeer& peer) {
    // Everything is copied under one lock together with done_, so a waiter released by wait_done
    // sees the complete result and needs nothing more from the peer.
    std::lock_guard lock(mutex_);
    close_ = peer.peer_close;
    failure_ = peer.failure;
    request_ = peer.request();
    alpn_ = peer.alpn_offered;
    server_name_ = peer.server_name;
    done_ = true;
    changed_.notify_all();
  }
  bool wait_done(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a finish that came first is not missed; false
    // means the time ran out.
    return changed_.wait_for(lock, timeout, [&] { return done_; });
  }
  bool wait_texts(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return texts_.size() >= n; });
  }

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  std::optional<boost::beast::websocket::close_reason> close() const {
    std::lock_guard lock(mutex_);
    return close_;
  }
  std::string failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  boost::beast::http::request<boost::beast::http::string_body> request() const {
    std::lock_guard lock(mutex_);
    return request_;
  }
  std::string alpn() const {
    std::lock_guard lock(mutex_);
    return alpn_;
  }
  std::string server_name() const {
    std::lock_guard lock(mutex_);
    return server_name_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
  std::optional<boost::beast::websocket::close_reason> close_;
  std::string failure_;
  boost::beast::http::request<boost::beast::http::string_body> request_;
  std::string alpn_;
  std::string server_name_;
  bool done_ = false;
};

// A script that accepts, records every text until the client closes, then reports.
inline WsTestServer::Script recording_script(std::shared_ptr<PeerLog> log) {
  // The shared_ptr lives in the closure, not in the coroutine frame, so the script object must
  // outlive the running coroutine. A failed accept skips the loop but still reaches finish, which
  // releases wait_done.
  return [log](WsPeer& peer) -> boost::asio::awaitable<void> {
    if (co_await peer.accept()) {
      while (auto text = co_await peer.read_text()) log->text(std::move(*text));
    }
    log->finish(peer);
  };
}

}  // namespace vexo::testing

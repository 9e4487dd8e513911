/*
 * Looks a name up with the operating system's getaddrinfo and converts the result to Asio
 * addresses. The blocking call runs through spawn_blocking, and its result is then handed to a
 * second task that calls done.
 */
#include "net/doh/system_lookup.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/runtime.hpp"

namespace vexo {
namespace {

struct AddrinfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

Result<ResolvedAddresses> lookup_blocking(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address rather than one per socket type
  addrinfo* raw = nullptr;
  int rc = getaddrinfo(name.c_str(), "0", &hints, &raw);
  // Takes ownership before any return, so the list is freed on each path; a null pointer never
  // reaches the deleter.
  std::unique_ptr<addrinfo, AddrinfoFree> found(raw);
  if (rc != 0) {
    // EAI_SYSTEM means the cause is in errno; other codes have their own text.
    std::string reason = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return fail("system lookup for " + name + " failed: " + reason);
  }
  ResolvedAddresses addrs;
  for (addrinfo* ai = found.get(); ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET) {
      auto* sin = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
      boost::asio::ip::address_v4::bytes_type bytes;
      // The bytes are already in network order, which is the order Asio's bytes_type takes.
      std::memcpy(bytes.data(), &sin->sin_addr, 4);
      addrs.emplace_back(boost::asio::ip::address_v4(bytes));
    } else if (ai->ai_family == AF_INET6) {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
      boost::asio::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), &sin6->sin6_addr, 16);
      addrs.emplace_back(boost::asio::ip::address_v6(bytes));
    }
  }
  // Entries of other families were skipped, so a successful call could still leave nothing; this
  // keeps a successful answer from being empty.
  if (addrs.empty()) return fail("no addresses for " + name);
  return addrs;
}

}  // namespace

void system_lookup(const std::string& name, ResolveDone done) {
  runtime().spawn_blocking([name, done = std::move(done)]() mutable {
    auto result = lookup_blocking(name);
    // Hops back to a runtime worker, so done does not occupy the thread used for blocking work.
    // Both lambdas are mutable because they move their captures out.
    runtime().spawn([done = std::move(done), result = std::move(result)]() mutable {
      done(std::move(result));
    });
  });
}

}  // namespace vexo

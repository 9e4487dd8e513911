#pragma once
// The resolver hook of Net.client: every host the client reaches directly is looked up
// through resolve_host over the shared DNS state.
#include <memory>
#include <string>

#include "net/doh/resolve_host.hpp"

namespace vexo {

class DohResolver {
 public:
  explicit DohResolver(std::shared_ptr<DohState> state) : state_(std::move(state)) {}

  // The lookup owns its own reference to the state and its own copy of the name.
  void resolve(const std::string& host, ResolveDone done) const {
    resolve_host(state_, std::string(host), std::move(done));
  }
  void operator()(const std::string& host, ResolveDone done) const {
    resolve(host, std::move(done));
  }

 private:
  std::shared_ptr<DohState> state_;
};

}  // namespace vexo

#pragma once
// An overload set of lambdas for std::visit: every alternative of the variant needs its own
// case, so a new alternative is a compile error at each visit instead of a wrong branch at
// run time.
namespace vexo {

template <class... Cases>
struct overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
overloaded(Cases...) -> overloaded<Cases...>;

}  // namespace vexo

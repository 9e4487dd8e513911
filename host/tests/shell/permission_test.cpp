/*
 * Page permission requests are decided in two layers. permission_handler maps a numeric kind to a
 * response, and allow_capture turns one microphone, camera or screen request into a series of such
 * questions and combines the answers into a single yes or no.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/app_hooks.hpp"
#include "shell/permission_decision.hpp"

namespace vexo::shell {
namespace {

TEST(PermissionHandler, AnswersByKindAlone) {
  using R = PermissionResponse;
  const std::pair<int, R> table[] = {
      {0, R::allow},          {1, R::allow},           {2, R::prompt_default},
      {3, R::prompt_default}, {4, R::prompt_default},  {5, R::allow},
      {6, R::prompt_default}, {15, R::prompt_default}, {255, R::prompt_default},
  };
  for (const auto& [kind, response] : table)
    EXPECT_EQ(permission_handler(std::uint8_t(kind)), response) << kind;
}

struct CaptureCase {
  const char* name;
  CaptureRequest request;
  bool allowed;
  // The kinds allow_capture must ask about, in order; empty means it decides without asking.
  std::vector<std::uint8_t> asked;
};

TEST(CaptureDecision, AsksPerDeviceAndGrantsOnlyTheAppsMainFrame) {
  const CaptureCase cases[] = {
      {"microphone", {true, false, false, true}, true, {0}},
      {"camera", {false, true, false, true}, true, {1}},
      {"both, microphone first", {true, true, false, true}, true, {0, 1}},
      {"screen capture falls back to the default, a denial",
       {false, false, true, true},
       false,
       {15}},
      {"another origin or frame", {true, true, false, false}, false, {}},
      {"nothing asked for", {false, false, false, true}, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> asked;
    // Each kind is recorded before it is answered, so a refusal that consulted the handler can be
    // told from one that never did.
    bool allowed = allow_capture(c.request, [&](std::uint8_t kind) {
      asked.push_back(kind);
      return permission_handler(kind);
    });
    EXPECT_EQ(allowed, c.allowed) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

TEST(CaptureDecision, EitherDenialRefusesACombinedRequest) {
  // Refusing each device in turn shows that one allowed device cannot carry the other, whichever
  // is asked first.
  for (std::uint8_t refused : {std::uint8_t(0), std::uint8_t(1)}) {
    bool allowed = allow_capture({true, true, false, true}, [&](std::uint8_t kind) {
      return kind == refused ? PermissionResponse::deny : PermissionResponse::allow;
    });
    EXPECT_FALSE(allowed) << int(refused);
  }
}

}  // namespace
}  // namespace vexo::shell

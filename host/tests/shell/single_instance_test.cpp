/*
 * The first launch to claim a socket path becomes the primary and listens there; a later claim
 * sends its working directory and arguments to that listener and reports handed_over. The fixture
 * gives each test its own directory and collects what the handler receives under a mutex, so a
 * test claims, waits for a count and then looks at received. Other tests cover taking over a free
 * or dead socket, surviving bad input or a throwing handler, and the limits of the message format.
 */
#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "runtime/runtime.hpp"

namespace vexo::shell {
namespace {

struct SingleInstanceTest : testing::Test {
  Runtime runtime{2, 1};
  std::filesystem::path dir;
  std::string path;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LaunchMessage> received;

  void SetUp() override {
    char pattern[] = "/tmp/vexo-si-XXXXXX";
    // mkdtemp fills in the pattern and creates the directory, so tests running at the same time
    // never share a socket.
    dir = mkdtemp(pattern);
    path = (dir / "chat.vexo.app_si.sock").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  SingleInstance::Handler handler() {
    return [this](LaunchMessage message) {
      std::lock_guard lock(mutex);
      received.push_back(std::move(message));
      changed.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The count is checked before the first wait, so a message that arrived early is not missed;
    // false means five seconds passed without enough of them.
    return changed.wait_for(lock, std::chrono::seconds(5),
                            [&] { return received.size() >= count; });
  }
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheFirst) {
  std::unique_ptr<SingleInstance> first;
  auto role = SingleInstance::claim(path, {"/", {}}, runtime.io(), handler(), first);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::primary);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);  // nobody else may even connect

  std::unique_ptr<SingleInstance> second;
  auto later = SingleInstance::claim(path, {"/home/u", {"--x", "zurodere://join/t"}}, runtime.io(),
                                     handler(), second);
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(*later, SingleInstance::Role::handed_over);
  // Only a primary gets an instance; a launch that handed over has nothing to keep alive.
  EXPECT_EQ(second, nullptr);
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(received[0].cwd, "/home/u");
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"--x", "zurodere://join/t"}));
}

TEST_F(SingleInstanceTest, AReleasedOrStaleSocketIsTakenOver) {
  std::unique_ptr<SingleInstance> first;
  ASSERT_TRUE(SingleInstance::claim(path, {"/", {}}, runtime.io(), handler(), first).ok());
  // The path is given up while the object still exists, so the next claim must not find a listener
  // there.
  first->release();
  std::unique_ptr<SingleInstance> next;
  auto role = SingleInstance::claim(path, {"/", {}}, runtime.io(), handler(), next);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::primary);

  // A socket file nobody listens on (a crashed instance) does not keep a launch out.
  next.reset();
  // Binding creates the socket file and closing the descriptor does not remove it. Since listen is
  // never called, connecting to it is refused, as it would be after a crash. The reset above has
  // to come first, because bind fails on a path that exists.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  std::unique_ptr<SingleInstance> after_crash;
  role = SingleInstance::claim(path, {"/", {}}, runtime.io(), handler(), after_crash);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::primary);
  // None of the claims took a dead socket for a living primary and handed its arguments over.
  EXPECT_TRUE(received.empty());
}

TEST_F(SingleInstanceTest, GarbageFromAPeerIsIgnored) {
  std::unique_ptr<SingleInstance> first;
  ASSERT_TRUE(SingleInstance::claim(path, {"/", {}}, runtime.io(), handler(), first).ok());
  int peer = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Valid JSON, but cwd is a number and args is absent, so it must fail in decoding rather than in
  // parsing.
  const char junk[] = "{\"cwd\": 3}\n";
  // The length leaves out the terminating zero, and MSG_NOSIGNAL turns a closed connection into an
  // error instead of a signal that would end the test process.
  ASSERT_GT(send(peer, junk, sizeof junk - 1, MSG_NOSIGNAL), 0);
  close(peer);

  std::unique_ptr<SingleInstance> second;
  // A proper hand-over after the junk shows that the listener is still accepting, and its being
  // the first entry shows that the junk never reached the handler.
  ASSERT_TRUE(SingleInstance::claim(path, {"/ok", {}}, runtime.io(), handler(), second).ok());
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, "/ok");
}

TEST_F(SingleInstanceTest, AHandOverWhoseHandlingThrowsLeavesTheListenerTakingTheNext) {
  std::unique_ptr<SingleInstance> first;
  auto throwing_once = [this, inner = handler()](LaunchMessage message) {
    // Thrown before inner runs, so the faulty message is never recorded and /next becomes
    // received[0].
    if (message.cwd == "/fault") throw std::runtime_error("hand-over handler");
    inner(std::move(message));
  };
  ASSERT_TRUE(SingleInstance::claim(path, {"/", {}}, runtime.io(), throwing_once, first).ok());
  testing::internal::CaptureStderr();
  std::unique_ptr<SingleInstance> faulty, next;
  auto role = SingleInstance::claim(path, {"/fault", {}}, runtime.io(), handler(), faulty);
  ASSERT_TRUE(role.ok()) << role.error();
  // The sender still counts as handed over: a failure in the primary's handler is not reported
  // back as a failed claim.
  EXPECT_EQ(*role, SingleInstance::Role::handed_over);
  role = SingleInstance::claim(path, {"/next", {"x"}}, runtime.io(), handler(), next);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::handed_over);
  ASSERT_TRUE(wait_for(1));
  EXPECT_EQ(received[0].cwd, "/next");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("failed: hand-over handler"),
            std::string::npos);
}

TEST(LaunchMessage, RoundTripsAndRefusesMalformedOrOversizedInput) {
  LaunchMessage message{"/tmp/a dir", {"zurodere://c/x", "--flag", "\xd0\xbf"}};
  auto decoded = decode_launch_message(encode_launch_message(message));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->cwd, message.cwd);
  EXPECT_EQ(decoded->args, message.args);

  for (const char* bad : {"", "[]", "{\"cwd\":\"/\"}", "{\"cwd\":\"/\",\"args\":[1]}",
                          "{\"cwd\":1,\"args\":[]}", "not json"})
    EXPECT_FALSE(decode_launch_message(bad).has_value()) << bad;
  // The letters alone fill the limit and the JSON around them goes past it, so the case holds
  // whatever value the constant has.
  std::string huge = "{\"cwd\":\"" + std::string(kMaxLaunchMessage, 'a') + "\",\"args\":[]}";
  EXPECT_FALSE(decode_launch_message(huge).has_value());
  // Within the size bound but nested without end, in a member nobody reads.
  std::string deep = "{\"cwd\":\"/\",\"args\":[],\"x\":" + std::string(100000, '[') +
                     std::string(100000, ']') + "}";
  EXPECT_FALSE(decode_launch_message(deep).has_value());
  // An unknown member with shallow nesting is accepted, so the refusal above comes from the depth
  // and not from the extra member.
  EXPECT_TRUE(decode_launch_message("{\"cwd\":\"/\",\"args\":[],\"x\":[[1]]}").has_value());
}

TEST(SocketPath, LivesInTheUsersRuntimeDirectory) {
  // The last argument overwrites an existing value, and the change stays in force for the rest of
  // the process.
  setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(single_instance_socket_path("chat.vexo.app"), "/run/user/1234/chat.vexo.app_si.sock");
}

}  // namespace
}  // namespace vexo::shell

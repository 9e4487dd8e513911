// Where HttpClient connects: through the resolver hook only, at pinned addresses, or by
// name through a proxy; and the reply options the transfer commands build on.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "net/doh/doh_state.hpp"
#include "net/http/http_client.hpp"
#include "net/http/http_url.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"

namespace vexo::testing {
namespace {

using std::chrono::milliseconds;

// Turns the callback interface into a blocking call. The callback must come once at most, because
// a second `set_value` on the promise would throw.
Result<HttpReply> send_and_wait(HttpClient& client, HttpRequestSpec spec) {
  // Shared, so that the callback can be copied and still finds a live promise if it comes after
  // this function has given up waiting.
  auto promise = std::make_shared<std::promise<Result<HttpReply>>>();
  auto future = promise->get_future();
  client.send(std::move(spec),
              [promise](Result<HttpReply> reply) { promise->set_value(std::move(reply)); });
  if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
    return fail("no answer within 15 s");
  return future.get();
}

HttpRequestSpec get(const std::string& url) {
  HttpRequestSpec spec;
  spec.method = "GET";
  auto parsed = http_url::check(url);
  // An unusable URL is reported but does not stop the test here, since a fatal assertion cannot be
  // used in a function that returns a value; the spec then goes out without its URL.
  EXPECT_TRUE(parsed.ok()) << url;
  if (parsed) spec.url = std::move(parsed).value();
  return spec;
}

// A resolver hook that answers from a table and counts what it was asked.
struct TableResolver {
  // Fill this before the client starts: the hook copies the table without taking the mutex.
  std::map<std::string, std::string> addresses;
  milliseconds delay{0};
  std::mutex mutex;
  std::vector<std::string> asked;

  // The hook captures this object, so the resolver must outlive the client that holds it. The
  // tests declare it before the client for that reason.
  HostResolver hook() {
    return [this](const std::string& host, ResolveDone done) {
      {
        // The hook may be called on a thread other than the test's, so the list is guarded here
        // and handed out as a copy by `questions()`. The lock ends before the lookup thread
        // starts.
        std::lock_guard lock(mutex);
        asked.push_back(host);
      }
      // The thread outlives the test when the client gives up first, so it takes copies
      // rather than reaching back into this resolver.
      std::thread([addresses = addresses, delay = delay, host, done = std::move(done)] {
        std::this_thread::sleep_for(delay);
        auto found = addresses.find(host);
        // An unknown name is answered with an error, never by silence, so the client can fail at
        // once rather than wait for its time-out.
        if (found == addresses.end()) return done(fail("no such host " + host));
        done(ResolvedAddresses{boost::asio::ip::make_address(found->second)});
      }).detach();
    };
  }
  std::vector<std::string> questions() {
    std::lock_guard lock(mutex);
    return asked;
  }
};

std::shared_ptr<HttpClient> make_client(HttpClientOptions options) {
  make_test_net();  // initialises the libraries
  // A test that brings its own configuration keeps it; the others share the test defaults.
  if (!options.config) options.config = std::make_shared<const NetConfig>(test_net_config());
  auto client = HttpClient::create(std::move(options));
  EXPECT_TRUE(client.ok());
  return client ? std::move(client).value() : nullptr;
}

TEST(HttpClientRouting, NamesAreReachedOnlyAtTheResolversAddresses) {
  // Echoes the Host header, which lets the test see the name the client sent although it connected
  // to 127.0.0.1.
  HttpTestServer server(
      [](const HttpTestRequest& request) { return http_reply(200, {}, request.header("host")); });
  TableResolver resolver;
  resolver.addresses["made-up.vexo.test"] = "127.0.0.1";
  HttpClientOptions options;
  options.resolver = resolver.hook();
  auto client = make_client(std::move(options));

  const std::string port = std::to_string(server.port());
  auto reply = send_and_wait(*client, get("http://made-up.vexo.test:" + port + "/"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->body, "made-up.vexo.test:" + port);

  // A name the resolver cannot answer fails closed: curl never looks it up itself.
  const std::string unknown = "http://localhost:" + port + "/";
  // localhost is chosen because the system could resolve it and the server does listen there: a
  // lookup behind the resolver's back would succeed and be noticed.
  auto refused = send_and_wait(*client, get(unknown));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "error sending request for url (" + unknown + ")");
  // The one connection belongs to the first request.
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(resolver.questions(), (std::vector<std::string>{"made-up.vexo.test", "localhost"}));
}

TEST(HttpClientRouting, RedirectTargetsAreResolvedToo) {
  // The redirect needs the server's own port, which is known only after construction. It is stored
  // before the first request goes out, and it is atomic because the handler may run on another
  // thread.
  std::atomic<int> port{0};
  HttpTestServer server([&](const HttpTestRequest& request) {
    if (request.target == "/start")
      return http_reply(302,
                        {{"Location", "http://second.vexo.test:" + std::to_string(port) + "/end"}});
    return http_reply(200, {}, "arrived");
  });
  port = server.port();
  TableResolver resolver;
  resolver.addresses["first.vexo.test"] = "127.0.0.1";
  resolver.addresses["second.vexo.test"] = "127.0.0.1";
  HttpClientOptions options;
  options.resolver = resolver.hook();
  auto client = make_client(std::move(options));
  auto reply = send_and_wait(
      *client, get("http://first.vexo.test:" + std::to_string(server.port()) + "/start"));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->body, "arrived");
  // Both names lead to the same address and port, yet the second is asked for too: an open
  // connection to that address does not stand in for resolving the new name.
  EXPECT_EQ(resolver.questions(),
            (std::vector<std::string>{"first.vexo.test", "second.vexo.test"}));
}

TEST(HttpClientRouting, ResolutionTimeCountsAgainstTheTimeOut) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200); });
  TableResolver resolver;
  resolver.addresses["slow.vexo.test"] = "127.0.0.1";
  // The resolver takes 1500 ms against a time-out of 200 ms, so the request is over well before
  // there is an address to connect to.
  resolver.delay = milliseconds(1500);
  HttpClientOptions options;
  options.resolver = resolver.hook();
  auto client = make_client(std::move(options));
  auto spec = get("http://slow.vexo.test:" + std::to_string(server.port()) + "/");
  spec.timeout = milliseconds(200);
  auto started = std::chrono::steady_clock::now();
  auto reply = send_and_wait(*client, std::move(spec));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "error sending request for url (http://slow.vexo.test:" +
                               std::to_string(server.port()) + "/)");
  // The bound lies below the resolver's 1500 ms, so passing means that the client did not wait for
  // the lookup to finish; the second above the time-out is slack for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1200));
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpClientRouting, DohClientReachesThePinnedAddressWhateverTheSystemSays) {
  // localhost is pinned to 127.0.0.2, where the system resolver would never send it; a
  // made-up name is pinned where the system resolver knows nothing at all.
  HttpTestServer pinned([](const HttpTestRequest&) { return http_reply(200, {}, "pinned"); },
                        {.address = "127.0.0.2"});
  for (std::string host : {"localhost", "doh.vexo.test"}) {
    SCOPED_TRACE(host);
    NetConfig config = test_net_config();
    config.doh_host = host;
    config.doh_addresses = {"127.0.0.2"};
    // The pin covers the name together with this port, so the URL requested below has to use the
    // same one.
    config.doh_port = pinned.port();
    auto net = make_test_net(config);
    // Takes the resolver's own client straight from the Net, so the pinning is tested without any
    // DNS exchange.
    auto reply = send_and_wait(*net->dns->doh_client,
                               get("http://" + host + ":" + std::to_string(pinned.port()) + "/"));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->body, "pinned");
  }
}

TEST(HttpClientRouting, ProxiedTargetsGoByNameWithoutTheResolver) {
  // A proxy receives the full URL as its request target, so echoing it shows that the request took
  // the proxy's way and that the name went along unresolved.
  HttpTestServer proxy([](const HttpTestRequest& request) {
    return http_reply(200, {}, "proxied " + request.target);
  });
  HttpTestServer direct([](const HttpTestRequest&) { return http_reply(200, {}, "direct"); });
  TableResolver resolver;  // knows no names at all
  HttpClientOptions options;
  options.resolver = resolver.hook();
  // The rules read their variables through this function, which keeps the test independent of the
  // proxy settings in the real environment.
  options.proxies = ProxyRules::from([&](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "http_proxy") return proxy.url("");
    if (std::string(name) == "no_proxy") return "127.0.0.1";
    return std::nullopt;
  });
  auto client = make_client(std::move(options));

  auto proxied = send_and_wait(*client, get("http://target.vexo.test/path?q=1"));
  ASSERT_TRUE(proxied.ok()) << proxied.error();
  EXPECT_EQ(proxied->body, "proxied http://target.vexo.test/path?q=1");
  auto excepted = send_and_wait(*client, get(direct.url("/")));
  ASSERT_TRUE(excepted.ok()) << excepted.error();
  EXPECT_EQ(excepted->body, "direct");
  EXPECT_TRUE(resolver.questions().empty());
}

TEST(HttpClientReplies, HeadOnlyAndBodyLimit) {
  HttpTestServer server([](const HttpTestRequest& request) {
    return http_reply(request.target == "/missing" ? 404 : 200, {{"X-Kind", "file"}},
                      std::string(100000, 'b'));
  });
  HttpClientOptions options;
  auto client = make_client(std::move(options));

  // The head decides whether the body is read at all.
  for (std::string path : {"/missing", "/file"}) {
    SCOPED_TRACE(path);
    auto spec = get(server.url(path));
    // The predicate sees the status before the body is read. For the 404 it declines, and the
    // reply is still a success with its headers and an empty body.
    spec.read_body = [](int status) { return status >= 200 && status < 300; };
    auto reply = send_and_wait(*client, std::move(spec));
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->body.size(), path == "/file" ? 100000u : 0u);
    ASSERT_FALSE(reply->headers.empty());
    // Header names arrive in lower case, whatever the server sent.
    EXPECT_EQ(reply->headers[0], (std::pair<std::string, std::string>{"x-kind", "file"}));
  }

  auto limited = get(server.url("/file"));
  // The body of 100000 bytes goes far past this limit. The whole request then fails; the caller is
  // not handed the first 1000 bytes as if they were the file.
  limited.max_body_bytes = 1000;
  auto reply = send_and_wait(*client, std::move(limited));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "request or response body error for url (" + server.url("/file") + ")");
}

TEST(HttpClientReplies, RepeatedHeadersKeepTheirOrder) {
  HttpTestServer server([](const HttpTestRequest&) {
    // The unrelated header between the two cookies checks that repeated names stay separate
    // entries in order of arrival, neither merged nor overwritten.
    return http_reply(200, {{"Set-Cookie", "a=1"}, {"X-Other", "x"}, {"Set-Cookie", "b=2"}});
  });
  auto client = make_client(HttpClientOptions{});
  auto reply = send_and_wait(*client, get(server.url()));
  ASSERT_TRUE(reply.ok()) << reply.error();
  std::vector<std::string> cookies;
  for (const auto& [name, value] : reply->headers)
    if (name == "set-cookie") cookies.push_back(value);
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));
}

std::string current_thread_name() {
  // Linux limits a thread name to 16 bytes with its terminator, so this is ample.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(HttpClientReplies, SmallAnswersAndFailuresComeOnTheNetworkThreadWhenAsked) {
  HttpTestServer server([](const HttpTestRequest& request) {
    return http_reply(200, {}, std::string(request.target == "/large" ? 1000 : 10, 'x'));
  });
  auto client = make_client(HttpClientOptions{});
  struct Case {
    std::string url;
    std::optional<std::size_t> quick;
    bool ok;
    std::string thread;
  };
  // The limit is inclusive: 10 bytes against 10 still answer on `vx-http`, while 1000 against 100
  // move to `vx-runtime`. A failure has no body to weigh and stays on the network thread. Without
  // a limit even a small answer goes to the runtime. The refused case relies on nothing listening
  // on port 9.
  const Case cases[] = {
      {server.url("/small"), 100, true, "vx-http"},
      {server.url("/exactly"), 10, true, "vx-http"},
      {server.url("/large"), 100, true, "vx-runtime"},
      {"http://127.0.0.1:9/refused", 100, false, "vx-http"},
      {server.url("/small"), std::nullopt, true, "vx-runtime"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto spec = get(c.url);
    spec.quick_answer_bytes = c.quick;
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    client->send(std::move(spec), [promise](Result<HttpReply> reply) {
      // The name is read inside the callback, because the thread running it is what the test
      // measures.
      promise->set_value({reply.ok(), current_thread_name()});
    });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    auto [ok, thread] = future.get();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(thread, c.thread);
  }
}

TEST(HttpClientReplies, AnAnswerThatThrowsOnTheNetworkThreadLeavesTheClientServing) {
  HttpTestServer server([](const HttpTestRequest&) { return http_reply(200, {}, "ok"); });
  auto client = make_client(HttpClientOptions{});
  auto throwing = get(server.url());
  throwing.quick_answer_bytes = 100;
  auto thrown = std::make_shared<std::promise<void>>();
  client->send(std::move(throwing), [thrown](Result<HttpReply>) {
    // Signals first and throws afterwards, so the test knows that the fault has been reached
    // before it sends the next request.
    thrown->set_value();
    throw std::runtime_error("a fault in the answer");
  });
  ASSERT_EQ(thrown->get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);

  auto next = get(server.url());
  // The second answer is also asked for on the network thread, so receiving it proves that the
  // thread itself survived the exception.
  next.quick_answer_bytes = 100;
  auto reply = send_and_wait(*client, std::move(next));
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->body, "ok");
}

TEST(HttpClientLifetime, DestroyingAClientAnswersWhatIsInFlight) {
  HttpTestServer server([](const HttpTestRequest&) {
    HttpTestReply reply = http_reply(200);
    // Holds the reply back for 3 seconds, longer than the test waits in total, so the answer seen
    // below cannot come from the server.
    reply.parts[0].delay = milliseconds(3000);
    return reply;
  });
  auto client = make_client(HttpClientOptions{});
  auto promise = std::make_shared<std::promise<Result<HttpReply>>>();
  auto future = promise->get_future();
  client->send(get(server.url("/held")),
               [promise](Result<HttpReply> r) { promise->set_value(std::move(r)); });
  // Gives the request time to get under way before the client is destroyed.
  std::this_thread::sleep_for(milliseconds(200));
  client.reset();
  // The server would need about 2.8 seconds more, so an answer within 2 comes from the client's
  // destruction. A callback dropped without being called would also make the future ready, but
  // `get()` would then throw `broken_promise`.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  auto reply = future.get();
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "error sending request for url (" + server.url("/held") + ")");
}

}  // namespace
}  // namespace vexo::testing

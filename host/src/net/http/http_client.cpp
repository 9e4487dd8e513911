#include "net/http/http_client.hpp"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fault/contain.hpp"
#include "net/http/body_buffer.hpp"
#include "net/http/curl_handles.hpp"
#include "net/http/http_error.hpp"
#include "net/http/http_token.hpp"
#include "net/http/http_url.hpp"
#include "net/net_config.hpp"
#include "net/tls/tls_config.hpp"
#include "runtime/runtime.hpp"

namespace vexo {

using Clock = std::chrono::steady_clock;

namespace {

// curl takes time-outs as a long of milliseconds where 0 means "none"; beyond about 24
// days a limit cannot be told from none, and larger values risk overflow in its clock
// arithmetic.
constexpr std::chrono::milliseconds kLongestTimeout{0x7FFFFFFF};

// Without a body limit, an announced length is trusted only this far up front; a longer body
// still grows to its full size as it arrives.
constexpr std::size_t kLargestUnlimitedPresize = std::size_t(64) << 20;

// Each read from the connection takes up to this much: curl's 16 KiB default costs a
// callback and a trip through the multi loop per 16 KiB, which a large body feels.
constexpr long kReceiveBuffer = 256 * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_ip_literal(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return true;
  boost::system::error_code ec;
  boost::asio::ip::make_address_v4(std::string(host), ec);
  return !ec;
}

std::string resolve_entry(const std::string& host, std::uint16_t port,
                          const std::vector<std::string>& addresses) {
  std::string entry = host + ":" + std::to_string(port) + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i) entry += ',';
    entry += addresses[i];
  }
  return entry;
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// One request from send() to its answer, across redirects. Fields are touched by one
// thread at a time: the sender, then the resolver's callback, then the network thread,
// each handing over through the client's queue.
struct Exchange {
  HttpRequestSpec spec;
  HttpClient::Done done;
  Clock::time_point deadline;
  int redirects = 0;
  std::atomic<bool> finished{false};

  // The current attempt.
  std::string href;
  std::string proxy;
  bool allow_resolver = false;  // curl may look the host up itself (proxy, literal, no hook)
  std::vector<std::string> resolve_entries;
  CurlList resolve_list;
  CurlList header_list;
  CurlEasy easy;
  int head_status = 0;
  bool head_done = false;  // the final (non-1xx) answer head is complete
  bool has_location = false;
  bool stopped_after_head = false;
  bool body_too_large = false;
  bool streaming = false;  // the final body is being read and its pieces are told
  HttpReply reply;

  void reset_attempt() {
    proxy.clear();
    allow_resolver = false;
    resolve_entries.clear();
    resolve_list.reset();
    header_list.reset();
    easy.reset();
    head_status = 0;
    head_done = has_location = stopped_after_head = body_too_large = streaming = false;
    reply = HttpReply{};
  }

  void finish(Result<HttpReply> result) {
    if (finished.exchange(true)) return;
    runtime().spawn([done = std::move(done), result = std::move(result)]() mutable {
      done(std::move(result));
    });
  }
  void fail(HttpErrorKind kind) { finish(Error{http_error_text(kind, href)}); }

  // The same, from the network thread: a small answer or a failure is handed over here
  // when the request allows it. What `done` throws stops here, as a worker would stop it.
  void finish_on_network_thread(Result<HttpReply> result) {
    const auto& quick = spec.quick_answer_bytes;
    if (!quick || (result && result->body.size() > *quick)) return finish(std::move(result));
    if (finished.exchange(true)) return;
    auto answer = std::move(done);
    (void)contain("the answer of an HTTP request", [&] { answer(std::move(result)); });
  }
  void fail_on_network_thread(HttpErrorKind kind) {
    finish_on_network_thread(Error{http_error_text(kind, href)});
  }
};

struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
  HttpClientOptions options;
  CurlMulti multi;
  std::thread thread;

  std::mutex mutex;
  std::deque<std::shared_ptr<Exchange>> incoming;
  bool stopping = false;

  // Network thread only.
  std::unordered_map<CURL*, std::shared_ptr<Exchange>> running;
  // Handles of finished transfers, their options cleared, for the next ones: making a
  // handle and freeing it again took a sixth of what a small request costs this thread.
  std::vector<CurlEasy> spare;

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    if (multi) curl_multi_wakeup(multi.get());
    if (thread.joinable()) thread.join();
  }

  void submit(std::shared_ptr<Exchange> exchange) {
    {
      std::lock_guard lock(mutex);
      if (!stopping) {
        incoming.push_back(std::move(exchange));
        exchange = nullptr;
      }
    }
    if (exchange) return exchange->fail(HttpErrorKind::request);
    curl_multi_wakeup(multi.get());
  }

  // Picks the route of the current URL and, when the client resolves itself, looks the
  // host up before handing the exchange to the network thread.
  void attempt(const std::shared_ptr<Exchange>& exchange) {
    exchange->reset_attempt();
    const Url& url = exchange->spec.url;
    exchange->href = url.href();
    const std::string host = url.host.value_or("");
    const std::uint16_t port = http_url::port_of(url);

    if (options.pinned && !options.pinned->addresses.empty())
      exchange->resolve_entries.push_back(
          resolve_entry(options.pinned->host, options.pinned->port, options.pinned->addresses));

    exchange->proxy = options.proxies.proxy_for(url.scheme, host);
    if (!exchange->proxy.empty() || !options.resolver || is_ip_literal(host)) {
      // Through a proxy the target goes by name and the proxy's own host is curl's to
      // find; an IP literal is taken as it is (curl still announces a "lookup" for it,
      // answered without any query).
      exchange->allow_resolver = true;
      return submit(exchange);
    }

    auto left = exchange->deadline - Clock::now();
    if (left <= Clock::duration::zero()) return exchange->fail(HttpErrorKind::request);
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto timer = std::make_shared<boost::asio::steady_timer>(runtime().io(), left);
    timer->async_wait([exchange, gate](const boost::system::error_code& ec) {
      if (ec || gate->exchange(true)) return;
      exchange->fail(HttpErrorKind::request);
    });
    std::weak_ptr<Impl> weak = weak_from_this();
    options.resolver(host, [weak, exchange, gate, timer, host,
                            port](Result<ResolvedAddresses> addresses) {
      if (gate->exchange(true)) return;
      timer->cancel();
      // A failed lookup is a failure to send; the resolver's own text stays inside.
      if (!addresses || addresses->empty()) return exchange->fail(HttpErrorKind::request);
      auto self = weak.lock();
      if (!self) return exchange->fail(HttpErrorKind::request);
      std::vector<std::string> texts;
      for (const auto& address : *addresses)
        texts.push_back(address.is_v6() ? "[" + address.to_string() + "]" : address.to_string());
      exchange->resolve_entries.push_back(resolve_entry(host, port, texts));
      // curl may look the name up without its trailing dot.
      if (host.size() > 1 && host.back() == '.')
        exchange->resolve_entries.push_back(
            resolve_entry(host.substr(0, host.size() - 1), port, texts));
      self->submit(exchange);
    });
  }

  void run() {
    std::string thread_name = ("vx-" + options.name).substr(0, 15);
    pthread_setname_np(pthread_self(), thread_name.c_str());
    for (;;) {
      std::deque<std::shared_ptr<Exchange>> batch;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        batch.swap(incoming);
      }
      for (auto& exchange : batch) start(exchange);
      int still_running = 0;
      curl_multi_perform(multi.get(), &still_running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE) complete(message->easy_handle, message->data.result);
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    // The client is going away: nothing in flight will be answered by the server.
    for (auto& [easy, exchange] : running) {
      curl_multi_remove_handle(multi.get(), easy);
      exchange->fail(HttpErrorKind::request);
    }
    running.clear();
    std::lock_guard lock(mutex);
    for (auto& exchange : incoming) exchange->fail(HttpErrorKind::request);
    incoming.clear();
  }

  void start(const std::shared_ptr<Exchange>& exchange) {
    auto left = exchange->deadline - Clock::now();
    if (left <= Clock::duration::zero()) return exchange->fail(HttpErrorKind::request);
    auto timeout_ms = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left),
                                 std::chrono::milliseconds(1), kLongestTimeout);

    exchange->easy = take_handle();
    CURL* easy = exchange->easy.get();
    if (!easy) return exchange->fail(HttpErrorKind::builder);
    Exchange* raw = exchange.get();
    const HttpRequestSpec& spec = exchange->spec;

    curl_easy_setopt(easy, CURLOPT_PRIVATE, raw);
    curl_easy_setopt(easy, CURLOPT_URL, exchange->href.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeout_ms.count()));
    if (options.connect_timeout)
      curl_easy_setopt(
          easy, CURLOPT_CONNECTTIMEOUT_MS,
          long(std::clamp(*options.connect_timeout, std::chrono::milliseconds(1), kLongestTimeout)
                   .count()));

    // TLS: only the roots of the configuration, never curl's default bundle or path.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Impl::on_ssl_ctx);
    // A handle used again keeps the TLS sessions of its earlier transfers; every transfer
    // starts without them, as on a new handle, and verifies its peer in full.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, options.config.get());

    // An empty proxy keeps curl from reading the environment on its own.
    curl_easy_setopt(easy, CURLOPT_PROXY, exchange->proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    for (const auto& entry : exchange->resolve_entries)
      exchange->resolve_list.append(entry.c_str());
    if (exchange->resolve_list)
      curl_easy_setopt(easy, CURLOPT_RESOLVE, exchange->resolve_list.get());
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &Impl::on_resolver_start);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, raw);

    bool has_content_type = false, has_expect = false;
    for (const auto& [name, value] : spec.headers) {
      std::string line = lower(name);
      if (line == "content-type") has_content_type = true;
      if (line == "expect") has_expect = true;
      // "name:" alone would tell curl to drop the header; "name;" sends it empty.
      line += value.empty() ? ";" : ": " + value;
      exchange->header_list.append(line.c_str());
    }
    if (!has_expect) exchange->header_list.append("Expect:");

    const std::string& method = spec.method;
    if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (spec.body || method == "POST" || method == "PUT" || method == "PATCH") {
      // curl reads the bytes in place: they live in the exchange until it completes.
      if (!exchange->spec.body) exchange->spec.body.emplace();
      const std::string& body = *exchange->spec.body;
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
      // curl would label the body as a form; the caller sends its own content-type.
      if (!has_content_type) exchange->header_list.append("Content-Type:");
    } else if (method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange->header_list.get());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, raw);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, raw);

    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
      exchange->easy.reset();
      return exchange->fail(HttpErrorKind::request);
    }
    running.emplace(easy, exchange);
  }

  static constexpr std::size_t kSpareHandles = 64;

  CurlEasy take_handle() {
    if (spare.empty()) return CurlEasy(curl_easy_init());
    CurlEasy handle = std::move(spare.back());
    spare.pop_back();
    return handle;
  }

  // Of a handle out of the multi handle: its options go back to their defaults, so that
  // nothing of this transfer (callbacks, lists, the exchange) reaches the next one.
  void give_back(CurlEasy handle) {
    if (!handle || spare.size() >= kSpareHandles) return;
    curl_easy_reset(handle.get());
    spare.push_back(std::move(handle));
  }

  void complete(CURL* easy, CURLcode code) {
    auto found = running.find(easy);
    if (found == running.end()) return;
    std::shared_ptr<Exchange> exchange = std::move(found->second);
    running.erase(found);
    curl_multi_remove_handle(multi.get(), easy);

    char* redirect_url = nullptr;
    std::string next;
    if (code == CURLE_OK &&
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect_url) == CURLE_OK && redirect_url)
      next = redirect_url;
    give_back(std::move(exchange->easy));

    if (code != CURLE_OK && !(exchange->stopped_after_head && code == CURLE_WRITE_ERROR)) {
      if (code == CURLE_URL_MALFORMAT)
        return exchange->fail_on_network_thread(HttpErrorKind::builder);
      if (exchange->body_too_large && exchange->spec.body_limit_text)
        return exchange->finish_on_network_thread(Error{*exchange->spec.body_limit_text});
      if (exchange->body_too_large || exchange->head_done)
        return exchange->fail_on_network_thread(HttpErrorKind::body);
      return exchange->fail_on_network_thread(HttpErrorKind::request);
    }

    if (is_redirect(exchange->head_status) && exchange->has_location && !next.empty()) {
      auto target = http_url::check(next);
      if (target) {
        if (exchange->redirects >= options.max_redirects)
          return exchange->fail_on_network_thread(HttpErrorKind::redirect);
        follow(*exchange, std::move(target).value());
        return attempt(exchange);
      }
    }

    HttpReply reply = std::move(exchange->reply);
    reply.status = exchange->head_status;
    reply.url = exchange->href;
    exchange->finish_on_network_thread(std::move(reply));
  }

  // Prepares the exchange for its next hop the way browsers do: 301 and 302 turn a POST
  // into a GET, 303 turns everything but HEAD into a GET (dropping the body and its
  // headers); credentials never travel to another origin.
  static void follow(Exchange& exchange, Url target) {
    HttpRequestSpec& spec = exchange.spec;
    const int status = exchange.head_status;
    const bool to_get = (status == 303 && spec.method != "HEAD") ||
                        ((status == 301 || status == 302) && spec.method == "POST");
    const bool other_origin = target.scheme != spec.url.scheme || target.host != spec.url.host ||
                              http_url::port_of(target) != http_url::port_of(spec.url);
    std::erase_if(spec.headers, [&](const auto& header) {
      std::string name = lower(header.first);
      if (to_get && (name == "content-type" || name == "content-length" ||
                     name == "content-encoding" || name == "transfer-encoding"))
        return true;
      return other_origin && (name == "authorization" || name == "cookie" ||
                              name == "proxy-authorization" || name == "www-authenticate");
    });
    if (to_get) {
      spec.method = "GET";
      spec.body.reset();
    }
    spec.url = std::move(target);
    ++exchange.redirects;
  }

  static int on_resolver_start(void*, void*, void* user) {
    // Any lookup curl starts itself is refused unless this attempt allows one.
    return static_cast<Exchange*>(user)->allow_resolver ? 0 : 1;
  }

  static CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
    auto* config = static_cast<const NetConfig*>(user);
    if (!config) return CURLE_SSL_CERTPROBLEM;
    auto applied = http_tls_config(static_cast<SSL_CTX*>(ssl_ctx), *config);
    return applied ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t total = size * count;
    std::string_view line(data, total);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (line.starts_with("HTTP/")) {
      // A new head: an interim (1xx) answer's headers are not the answer's.
      exchange->reply.headers.clear();
      exchange->has_location = false;
      exchange->head_status = 0;
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        int status = 0;
        std::size_t i = space + 1;
        for (; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
          status = status * 10 + (line[i] - '0');
        exchange->head_status = status;
      }
      return total;
    }
    if (line.empty()) {
      if (exchange->head_status >= 200) {
        exchange->head_done = true;
        // A redirect's own body is not the answer: the final one decides.
        const bool redirecting = is_redirect(exchange->head_status) && exchange->has_location;
        if (!redirecting && exchange->spec.read_body &&
            !exchange->spec.read_body(exchange->head_status))
          exchange->stopped_after_head = true;
        if (!redirecting && !exchange->stopped_after_head && !room_for_announced_body(*exchange))
          return 0;  // ends the transfer: the body could not be held
        if (!redirecting && !exchange->stopped_after_head && exchange->spec.on_head) {
          exchange->streaming = true;
          exchange->spec.on_head(exchange->head_status, exchange->reply.headers);
        }
      }
      return total;
    }
    if (exchange->head_done) return total;  // trailers are not part of the answer head
    auto& headers = exchange->reply.headers;
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      // An obsolete folded continuation of the previous value.
      headers.back().second += ' ';
      headers.back().second += trim_ows(line);
      return total;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return total;
    std::string name = lower(line.substr(0, colon));
    if (!is_http_token(name)) return total;
    if (name == "location") exchange->has_location = true;
    headers.emplace_back(std::move(name), std::string(trim_ows(line.substr(colon + 1))));
    return total;
  }

  // Makes room for the length the final head announces; false for a length over the
  // request's limit, which fails the exchange with the limit's text before any body is read.
  // Room that cannot be had up front is left to the body's own growth.
  static bool room_for_announced_body(Exchange& exchange) {
    const int status = exchange.head_status;
    if (exchange.spec.method == "HEAD" || status == 204 || status == 304) return true;
    auto length = http_body::announced_length(exchange.reply.headers);
    if (!length) return true;
    const auto& limit = exchange.spec.max_body_bytes;
    if (limit && *length > *limit) {
      exchange.body_too_large = true;
      return false;
    }
    http_body::presize(exchange.reply.body,
                       std::min(*length, limit.value_or(kLargestUnlimitedPresize)));
    return true;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t total = size * count;
    if (exchange->stopped_after_head) return 0;  // ends the transfer: the head is all we want
    auto& body = exchange->reply.body;
    if (exchange->spec.max_body_bytes && body.size() + total > *exchange->spec.max_body_bytes) {
      exchange->body_too_large = true;
      return 0;
    }
    // No memory for the body: the exchange fails with the client's body error.
    if (!http_body::append(body, std::string_view(data, total))) return 0;
    if (exchange->streaming && exchange->spec.on_body_chunk) exchange->spec.on_body_chunk(total);
    return total;
  }
};

HttpClient::HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpClient::~HttpClient() = default;

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  if (!options.config) return fail("HTTP client built without a network configuration");
  auto impl = std::make_shared<Impl>();
  impl->options = std::move(options);
  impl->multi.reset(curl_multi_init());
  if (!impl->multi) return fail("curl_multi_init failed");
  curl_multi_setopt(impl->multi.get(), CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
  try {
    impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  } catch (const std::system_error& error) {
    return fail(std::string("cannot start the HTTP client's thread: ") + error.what());
  }
  return std::make_shared<HttpClient>(std::move(impl));
}

void HttpClient::send(HttpRequestSpec request, Done done) {
  auto exchange = std::make_shared<Exchange>();
  exchange->done = std::move(done);
  auto timeout = std::min(request.timeout.value_or(impl_->options.request_timeout),
                          std::chrono::duration_cast<std::chrono::milliseconds>(kLongestTimeout));
  exchange->deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  exchange->spec = std::move(request);
  exchange->href = exchange->spec.url.href();

  for (const auto& [name, value] : exchange->spec.headers)
    if (!is_http_token(name) || !is_valid_header_value(value))
      return exchange->fail(HttpErrorKind::builder);
  if (!is_http_token(exchange->spec.method) || !exchange->spec.url.host)
    return exchange->fail(HttpErrorKind::builder);
  impl_->attempt(exchange);
}

}  // namespace vexo

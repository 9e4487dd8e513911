// The updater against a loopback HTTPS server with the test authority: finding an update in
// the manifest, and installing a download only once its signature verifies.
#include "shell/updater/updater.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

#include "net/http/http_client.hpp"
#include "support/http_test_net.hpp"
#include "support/http_test_server.hpp"
#include "support/minisign_signer.hpp"
#include "support/pattern_bytes.hpp"

namespace vexo::shell {
namespace {

namespace fs = std::filesystem;
using testing::HttpTestReply;
using testing::HttpTestRequest;
using testing::HttpTestServer;
using testing::MinisignSigner;
using testing::pattern_bytes;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the update server answers; tests change it between calls.
struct Served {
  // Guards the fields below: the server's handler reads them while a test may be changing them.
  std::mutex mutex;
  std::string manifest;
  int manifest_status = 200;
  HttpTestReply artefact;
};

// Sets up a client, an HTTPS server, a signing key and a directory with an installed "old
// program". A test first serves a manifest and, for an installation, an artefact, then calls check
// or install, which block until the updater has answered.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest()
      : net_(testing::make_test_net()),
        server_(
            [this](const HttpTestRequest& request) {
              // Held until the reply is built, so a request sees the status and body of one
              // setting and not a mix.
              std::lock_guard lock(served_.mutex);
              if (request.target == "/download/latest.json")
                return testing::http_reply(served_.manifest_status,
                                           {{"Content-Type", "application/json"}},
                                           served_.manifest);
              if (request.target == "/artefact") return served_.artefact;
              return testing::http_reply(404);
            },
            {.tls = true}) {
    std::string pattern = (fs::temp_directory_path() / "vexo-updater-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    installed_ = dir_ / "vexo-chat.AppImage";
    std::ofstream(installed_, std::ios::binary) << "old program";
    // Mode 0700, which a replacement has to carry over.
    fs::permissions(installed_, fs::perms::owner_all);
  }
  ~UpdaterTest() override { fs::remove_all(dir_); }

  // The running version is 0.3.0, so a manifest needs a higher one to count as an update. The key
  // is that of signer_, so only its signatures verify.
  UpdaterSettings settings() const {
    return {server_.url("/download/latest.json"), signer_.public_key_base64(), "0.3.0",
            "linux-x86_64"};
  }

  // Serves a manifest with a single entry that points at the artefact of this server. Passing
  // another target gives a manifest without an entry for this system. The status goes back to 200,
  // which undoes an error status set earlier.
  void serve_manifest(const std::string& version, const std::string& signature,
                      const std::string& target = "linux-x86_64") {
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Исправления"},
        {"pubDate", "2025-06-01T12:00:00Z"},
        {"platforms",
         {{target,
           {{"url", server_.url("/artefact")}, {"signature", testing::base64(signature)}}}}}};
    std::lock_guard lock(served_.mutex);
    served_.manifest = manifest.dump();
    served_.manifest_status = 200;
  }

  void serve_artefact(HttpTestReply reply) {
    std::lock_guard lock(served_.mutex);
    served_.artefact = std::move(reply);
  }

  // Turns the callback into a blocking call. The promise lives in this frame, which is kept alive
  // by the wait until the answer is in.
  Result<std::optional<FoundUpdate>> check(std::chrono::milliseconds timeout = kCheckTimeout) {
    std::promise<Result<std::optional<FoundUpdate>>> answer;
    check_for_update(
        *net_->client, settings(), timeout,
        [&](Result<std::optional<FoundUpdate>> result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  }

  struct Installed {
    Result<void> result;
    std::vector<std::string> events;  // "started <length>", "progress <length>", "finished"
  };

  // Runs a whole installation and collects its events in order. An empty path stands for the
  // program of the fixture.
  Installed install(FoundUpdate update, const std::string& installed = "") {
    // Shared by the hooks, so the list stays valid even if a copy of a hook outlives this call.
    // The pair is built in place because a mutex cannot be moved.
    auto events = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
    auto note = [events](std::string text) {
      std::lock_guard lock(events->first);
      events->second.push_back(std::move(text));
    };
    InstallEvents hooks;
    hooks.started = [note](std::optional<std::uint64_t> length) {
      // A response without a known length is noted as "started ?".
      note("started " + (length ? std::to_string(*length) : std::string("?")));
    };
    hooks.progress = [note](std::size_t length) { note("progress " + std::to_string(length)); };
    hooks.finished = [note] { note("finished"); };
    std::promise<Result<void>> answer;
    download_and_install(*net_->client, settings(), std::move(update),
                         installed.empty() ? installed_.string() : installed, hooks,
                         [&](Result<void> result) { answer.set_value(std::move(result)); });
    Result<void> result = answer.get_future().get();
    // Taken only after the answer has arrived: holding it during the wait would block every hook
    // and with it the installation.
    std::lock_guard lock(events->first);
    return {std::move(result), events->second};
  }

  // For tests that need an update to install: the served manifest must offer one, since the result
  // is unwrapped twice, once for success and once for the optional inside.
  FoundUpdate found_update() {
    auto found = check();
    EXPECT_TRUE(found && *found) << (found ? "no update" : found.error());
    return **found;
  }

  // The names are unsorted, which is enough as long as tests expect a single file.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  std::unique_ptr<Net> net_;
  // Declared before server_, so it is built first and destroyed last: the handler of the server
  // uses it for as long as the server exists.
  Served served_;
  HttpTestServer server_;
  MinisignSigner signer_;
  fs::path dir_;
  fs::path installed_;
};

TEST_F(UpdaterTest, ACheckOffersOnlyANewerVersionWithAnEntryForThisSystem) {
  serve_manifest("0.4.0", signer_.sign("x"));
  auto found = check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  const FoundUpdate& update = **found;
  EXPECT_EQ(update.version, "0.4.0");
  EXPECT_EQ(update.current_version, "0.3.0");
  EXPECT_EQ(update.notes, "Исправления");
  EXPECT_EQ(update.date, "2025-06-01T12:00:00Z");
  EXPECT_EQ(update.artefact.url.href(), server_.url("/artefact"));
  // Compares with a second signing of the same bytes, so the signer has to give the same text each
  // time.
  EXPECT_EQ(update.artefact.signature, signer_.sign("x"));
  EXPECT_EQ(update.raw["version"], "0.4.0");
  const auto request = server_.requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("accept"), "application/json");

  // Not newer by the page's rule: nothing to offer, whatever the entries say.
  for (const char* version : {"0.3.0", "0.3", "0.2.9"}) {
    // The only entry is for Windows, so an updater that looked for its entry before comparing
    // versions would fail here. 0.3 equals the running 0.3.0, and 0.2.9 is older.
    serve_manifest(version, signer_.sign("x"), "windows-x86_64");
    auto same = check();
    ASSERT_TRUE(same) << version << ": " << same.error();
    EXPECT_FALSE(*same) << version;
  }
  {
    // Status 204 with an empty body means that there is no update; it must not be parsed as a
    // broken manifest.
    std::lock_guard lock(served_.mutex);
    served_.manifest_status = 204;
    served_.manifest.clear();
  }
  auto empty = check();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
}

TEST_F(UpdaterTest, ACheckFailsWithAClearText) {
  // Each case changes the server just before its own check. The cases build on each other, so
  // their order matters.
  struct Case {
    std::function<void()> serve;
    std::string error;
  };
  const Case cases[] = {
      {[&] { serve_manifest("0.4.0", signer_.sign("x"), "windows-x86_64"); },
       "the update manifest has no entry for linux-x86_64"},
      {[&] {
         std::lock_guard lock(served_.mutex);
         // Only the body changes; the status is still the 200 set by the case before.
         served_.manifest = "<html>";
       },
       "the update manifest is not valid: not a JSON object"},
      {[&] {
         std::lock_guard lock(served_.mutex);
         // The body is still "<html>" from the case before, so the expected text also shows that
         // the status is judged before the body.
         served_.manifest_status = 503;
       },
       "the update check failed: HTTP 503 Service Unavailable"},
  };
  for (const auto& c : cases) {
    c.serve();
    auto found = check();
    EXPECT_EQ(found ? std::string("no failure") : found.error(), c.error);
  }
}

TEST_F(UpdaterTest, ACheckGivesUpAtItsTimeOut) {
  HttpTestServer stalled(
      [](const HttpTestRequest&) {
        HttpTestReply reply = testing::http_reply(200, {}, "{}");
        // The answer is held back for 5 seconds, far beyond the 300 ms the check is given.
        reply.parts.front().delay = std::chrono::seconds(5);
        return reply;
      },
      {.tls = true});
  UpdaterSettings slow = settings();
  slow.endpoint = stalled.url("/download/latest.json");
  std::promise<Result<std::optional<FoundUpdate>>> answer;
  check_for_update(
      *net_->client, slow, std::chrono::milliseconds(300),
      [&](Result<std::optional<FoundUpdate>> result) { answer.set_value(std::move(result)); });
  auto future = answer.get_future();
  // Waiting 4 seconds stays below the delay of 5, so a result in time can come only from the
  // time-out and not from the late reply.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(4)), std::future_status::ready);
  auto result = future.get();
  EXPECT_EQ(result ? std::string("answered") : result.error(),
            "the update check failed: error sending request for url (" + slow.endpoint + ")");
}

TEST_F(UpdaterTest, AVerifiedDownloadReplacesTheProgramAndReportsItsProgress) {
  // 3 MiB, or 3,145,728 bytes.
  const std::string artefact = pattern_bytes(3u << 20);
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "plain");
    serve_manifest("0.4.0", signer_.sign(artefact, prehashed));
    serve_artefact(testing::http_reply(200, {}, artefact));
    // Puts the old content back for the second round. Opening an existing file keeps its mode, so
    // the mode check below still has its meaning.
    std::ofstream(installed_, std::ios::binary) << "old program";
    auto installed = install(found_update());
    ASSERT_TRUE(installed.result) << installed.result.error();
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of data.
    EXPECT_TRUE(read_file(installed_) == artefact);
    EXPECT_EQ(fs::status(installed_).permissions(), fs::perms::owner_all);
    EXPECT_EQ(files(), std::vector<std::string>{"vexo-chat.AppImage"});

    // At least the start, one piece of progress and the end.
    ASSERT_GE(installed.events.size(), 3u);
    EXPECT_EQ(installed.events.front(), "started " + std::to_string(artefact.size()));
    EXPECT_EQ(installed.events.back(), "finished");
    std::size_t received = 0;
    // Leaves out the first and last event, which are checked above.
    for (std::size_t i = 1; i + 1 < installed.events.size(); ++i) {
      ASSERT_TRUE(installed.events[i].starts_with("progress ")) << installed.events[i];
      // "progress " has 9 characters and the length follows. Each event reports the bytes of one
      // piece and not a running total, so the sum must give the whole size.
      received += std::stoul(installed.events[i].substr(9));
    }
    EXPECT_EQ(received, artefact.size());
  }
}

TEST_F(UpdaterTest, NothingIsWrittenUnlessTheWholeSignedFileArrived) {
  const std::string artefact = pattern_bytes(1u << 20);
  std::string tampered = artefact;
  // Flips one bit in the middle. The size stays right, so only the signature can tell the
  // difference.
  tampered[tampered.size() / 2] ^= 0x01;
  MinisignSigner stranger;
  HttpTestReply truncated;
  truncated.parts.push_back(
      {std::chrono::milliseconds(0),
       testing::http_head(200, {}, artefact.size()) + artefact.substr(0, artefact.size() / 2)});
  truncated.close = true;
  struct Case {
    const char* name;
    std::string signature;
    HttpTestReply reply;
    // Only the start of the text is compared, as the rest may depend on the connection or the key.
    std::string error_start;
    bool whole_download;  // the download itself came in whole; the check after it refused it
  };
  const Case cases[] = {
      {"tampered", signer_.sign(artefact), testing::http_reply(200, {}, tampered),
       "the update's signature does not match the downloaded file", true},
      {"wrong key", stranger.sign(artefact), testing::http_reply(200, {}, artefact),
       "the update is signed with another key", true},
      {"truncated", signer_.sign(artefact), truncated, "the update download failed: ", false},
      {"refused", signer_.sign(artefact), testing::http_reply(404, {}, "gone"),
       "the update download failed: HTTP 404 Not Found", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_manifest("0.4.0", c.signature);
    serve_artefact(c.reply);
    auto installed = install(found_update());
    ASSERT_FALSE(installed.result);
    EXPECT_TRUE(installed.result.error().starts_with(c.error_start)) << installed.result.error();
    // Whatever went wrong, the old program is intact and, by the next line, no partial download
    // lies beside it.
    EXPECT_EQ(read_file(installed_), "old program");
    EXPECT_EQ(files(), std::vector<std::string>{"vexo-chat.AppImage"});
    // "finished" reports the end of the download and comes before the signature check, so the
    // tampered file and the wrong key still produce it once while a broken download does not.
    EXPECT_EQ(std::count(installed.events.begin(), installed.events.end(), "finished"),
              c.whole_download ? 1 : 0);
  }
}

TEST_F(UpdaterTest, APlaceThatCannotBeReplacedIsRefusedBeforeTheDownload) {
  serve_manifest("0.4.0", signer_.sign("new"));
  serve_artefact(testing::http_reply(200, {}, "new"));
  FoundUpdate update = found_update();
  // Taken after the check, so the manifest request is already counted and any further request
  // would come from the installation.
  const auto requests = server_.requests().size();
  auto installed = install(update, (dir_ / "missing" / "vexo-chat").string());
  ASSERT_FALSE(installed.result);
  EXPECT_TRUE(installed.result.error().starts_with("cannot install the update: "))
      << installed.result.error();
  // Not even "started" may be reported, since the target is checked before anything is fetched.
  EXPECT_TRUE(installed.events.empty());
  EXPECT_EQ(server_.requests().size(), requests);

  // A signature file that cannot be read is refused before the download too.
  update.artefact.signature = "not a signature";
  // The default path can be replaced, so this refusal comes from the signature text alone.
  installed = install(update);
  EXPECT_EQ(installed.result.error(), "the update's signature is not a minisign signature");
  EXPECT_EQ(server_.requests().size(), requests);
  EXPECT_EQ(read_file(installed_), "old program");
}

TEST(UpdateHandles, KeepTheLatestChecksAndOneInstallationAtATime) {
  UpdateHandles handles;
  std::vector<std::uint32_t> ids;
  // Ten checks are added and the first two are then gone while the third is still found, so the
  // latest eight are kept.
  for (int i = 0; i < 10; ++i) {
    FoundUpdate update;
    update.version = "0.4." + std::to_string(i);
    ids.push_back(handles.add(std::move(update)));
  }
  EXPECT_FALSE(handles.find(ids[0]));
  EXPECT_FALSE(handles.find(ids[1]));
  ASSERT_TRUE(handles.find(ids[2]));
  EXPECT_EQ(handles.find(ids[9])->version, "0.4.9");
  handles.remove(ids[9]);
  EXPECT_FALSE(handles.find(ids[9]));

  EXPECT_TRUE(handles.begin_install());
  // A second installation is turned away until end_install gives the slot back; it does not wait.
  EXPECT_FALSE(handles.begin_install());
  handles.end_install();
  EXPECT_TRUE(handles.begin_install());
}

}  // namespace
}  // namespace vexo::shell

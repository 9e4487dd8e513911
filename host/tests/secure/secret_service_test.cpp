// The three commands against a real Secret Service on a private session bus (run them
// through scripts/with-test-services). Fixture items are planted and inspected with
// libsecret directly, beside the commands under test.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command/dispatcher.hpp"
#include "net/net.hpp"
#include "secure/application_id.hpp"
#include "secure/glib_ptr.hpp"
#include "secure/keychain.hpp"
#include "support/call_recorder.hpp"

namespace vexo::secure {
namespace {

using nlohmann::json;
using ::vexo::testing::CallRecorder;
using ::vexo::testing::RecordedAnswer;

struct SeenItem {
  std::string path;
  std::string label;
};

// The commands under test run through net_, while service_ is a libsecret connection that the
// fixture opens for itself. Tests write and read with command() and look at the stored items with
// raw_items(), so a mistake common to set and get can still be seen. Every key has to be in used_,
// because TearDown cleans up only what is listed there.
class SecretServiceStore : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                            SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service_) {
      std::string why = error ? error->message : "no service";
      if (error) g_error_free(error);
      // This variable says that the services were meant to be running, so a missing one is a
      // failure; without it the test is only skipped.
      if (std::getenv("VEXO_TEST_SERVICES"))
        FAIL() << "the test services are up but no Secret Service answers: " << why;
      GTEST_SKIP() << "no Secret Service (run through scripts/with-test-services): " << why;
    }
    // The process id and test name keep keys apart when several test processes share one keyring.
    prefix_ = "t" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  void TearDown() override {
    // TearDown also runs after SetUp has skipped or failed, when there is no service to clean.
    if (!service_) return;
    for (const auto& key : used_) {
      // Covers both service names that the tests store under. The ordinary delete goes first and
      // its result is ignored, as the key may be gone already; whatever raw_items still finds is
      // then removed by path.
      for (std::string_view service : {kApplicationId, std::string_view("other.example")}) {
        (void)keychain_delete(keychain_entry(service, key), nullptr);
        // Planted duplicates that keychain_delete refuses as ambiguous go one by one.
        for (auto& item : raw_items(service, key)) delete_path(item.path);
      }
    }
  }

  std::string key(const std::string& suffix) {
    std::string k = prefix_ + "." + suffix;
    used_.push_back(k);
    return k;
  }

  RecordedAnswer command(const std::string& name, json args) {
    CallRecorder recorder;
    EXPECT_TRUE(dispatch_command(net_, recorder.call(name, std::move(args))));
    auto answer = recorder.wait(std::chrono::seconds(20));
    if (!answer) {
      ADD_FAILURE() << name << " was never answered";
      // A made-up rejection lets the caller go on with an ordinary answer object; the failure
      // itself is already recorded.
      return RecordedAnswer{RejectAnswer{"<no answer>"}, {}};
    }
    EXPECT_EQ(recorder.answers(), 1);
    return *answer;
  }

  void expect_null(const RecordedAnswer& answer) {
    ASSERT_TRUE(answer.is_json()) << answer.rejection();
    EXPECT_TRUE(answer.json().is_null()) << answer.json().dump();
  }

  void set(const std::string& k, const std::string& value) {
    expect_null(command("secure_set", json{{"key", k}, {"value", value}}));
  }

  json get(const std::string& k) {
    auto answer = command("secure_get", json{{"key", k}});
    if (!answer.is_json()) {
      ADD_FAILURE() << "secure_get rejected: " << answer.rejection();
      // A string and not null, so that a rejected read cannot pass for a missing key in the
      // is_null() checks.
      return json("<rejected>");
    }
    return answer.json();
  }

  // Every item of (service, account) in any collection, seen without the code under test.
  std::vector<SeenItem> raw_items(std::string_view service, std::string_view account) {
    auto entry = keychain_entry(service, account);
    // The table is made without free functions and keeps bare pointers to the strings of entry, so
    // entry must live until the search is done. The casts only satisfy the untyped parameters.
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(entry.service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                        const_cast<char*>(entry.account.c_str()));
    GError* error = nullptr;
    // SECRET_SEARCH_ALL returns all matches instead of just the first, which the duplicate counts
    // rely on; SECRET_SEARCH_UNLOCK also asks for locked matches to be unlocked.
    ObjectListPtr items(secret_service_search_sync(
        service_.get(), keychain_schema(entry), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error));
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return {};
    }
    std::vector<SeenItem> seen;
    for (GList* at = items.get(); at; at = at->next) {
      auto* item = SECRET_ITEM(at->data);
      // The label is a copy that the caller has to free, whereas the object path belongs to the
      // item and is copied into the result before the list goes away.
      gchar* label = secret_item_get_label(item);
      seen.push_back({g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), label ? label : ""});
      g_free(label);
    }
    return seen;
  }

  // Creates an item the way another program (or a damaged store) might have.
  void plant(const char* collection_alias, std::string_view service, std::string_view account,
             const std::string& bytes, const char* content_type) {
    auto entry = keychain_entry(service, account);
    GError* error = nullptr;
    // An alias that no collection carries gives null without an error, in which case the check
    // below prints "none".
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service_.get(), collection_alias, SECRET_COLLECTION_NONE, nullptr, &error));
    ASSERT_TRUE(collection) << collection_alias << ": " << (error ? error->message : "none");
    GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(entry.service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                        const_cast<char*>(entry.account.c_str()));
    SecretValuePtr value(secret_value_new(bytes.data(), bytes.size(), content_type));
    // Without the replace flag an existing item with the same attributes stays and another is
    // added beside it, as a foreign program might do.
    GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), keychain_schema(entry),
                                                        attributes.get(), "planted", value.get(),
                                                        SECRET_ITEM_CREATE_NONE, nullptr, &error));
    ASSERT_TRUE(item) << (error ? error->message : "none");
  }

  std::string default_collection_path() {
    GError* error = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (!collection) return "<none>";
    return g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
  }

  // Removes one item by its path with a direct D-Bus call, since attributes alone cannot tell
  // duplicates apart. Errors are dropped because this only serves the cleanup.
  void delete_path(const std::string& path) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get())), "org.freedesktop.secrets",
        path.c_str(), "org.freedesktop.Secret.Item", "Delete", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
  }

  Net net_;
  GObjectPtr<SecretService> service_;
  std::string prefix_;
  std::vector<std::string> used_;
};

TEST_F(SecretServiceStore, SetThenGetGivesBackTheText) {
  // The length given for "a\0b" keeps all three bytes; without it the string would end after the
  // a.
  const std::vector<std::pair<const char*, std::string>> values = {
      {"plain", "s3cret"},
      {"empty", ""},
      {"non-ASCII", "пароль 🔑"},
      {"embedded NUL", std::string("a\0b", 3)},
      {"64 KiB", std::string(64 * 1024, 'x')},
  };
  // One key serves all the values, so each set also has to replace the value before it, such as
  // "s3cret" by the empty text.
  auto k = key("v");
  for (const auto& [label, value] : values) {
    SCOPED_TRACE(label);
    set(k, value);
    // An empty text has to come back as "", since null stands for a missing key.
    EXPECT_EQ(get(k), json(value));
  }
}

TEST_F(SecretServiceStore, GetOfAMissingKeyIsNull) { EXPECT_TRUE(get(key("none")).is_null()); }

TEST_F(SecretServiceStore, SetTwiceKeepsTheSecondInOneItem) {
  auto k = key("twice");
  set(k, "first");
  set(k, "second");
  EXPECT_EQ(get(k), "second");
  EXPECT_EQ(raw_items(kApplicationId, k).size(), 1u);
}

TEST_F(SecretServiceStore, DeleteRemovesTheItemAndASecondDeleteSucceeds) {
  auto k = key("gone");
  set(k, "token");
  expect_null(command("secure_delete", json{{"key", k}}));
  EXPECT_TRUE(raw_items(kApplicationId, k).empty()) << "the item must really be gone";
  EXPECT_TRUE(get(k).is_null());
  expect_null(command("secure_delete", json{{"key", k}}));
}

TEST_F(SecretServiceStore, ItemIsAddressedByServiceAndAccountAndLabelledByTheKey) {
  auto k = key("addr");
  set(k, "the-value");
  auto items = raw_items(kApplicationId, k);
  ASSERT_EQ(items.size(), 1u);
  // rfind at position 0 tests for a prefix. The added slash keeps out a collection whose path
  // merely begins with the same characters.
  EXPECT_EQ(items[0].path.rfind(default_collection_path() + "/", 0), 0u)
      << items[0].path << " is not in the default collection";
  EXPECT_NE(items[0].label.find(k), std::string::npos) << items[0].label;
  EXPECT_EQ(items[0].label.find("the-value"), std::string::npos) << "the label shows the value";
}

TEST_F(SecretServiceStore, KeysAndServicesDoNotMix) {
  // These two keys would fall together if the store replaced special characters in names.
  auto a = key("a.b");
  auto b = key("a_b");
  set(a, "dot");
  set(b, "underscore");
  // The same account under another service name: neither reading nor deleting the key may touch
  // it.
  plant(SECRET_COLLECTION_DEFAULT, "other.example", a, "foreign", "text/plain");
  EXPECT_EQ(get(a), "dot");
  EXPECT_EQ(get(b), "underscore");
  expect_null(command("secure_delete", json{{"key", a}}));
  EXPECT_EQ(get(b), "underscore");
  EXPECT_EQ(raw_items("other.example", a).size(), 1u) << "another program's item was touched";
}

TEST_F(SecretServiceStore, TheKeysThePageUsesWork) {
  for (const char* page_key : {"refresh_token", "e2ee_sk", "e2ee_pk"}) {
    SCOPED_TRACE(page_key);
    // These names carry no test prefix, so the test overwrites and deletes whatever the connected
    // keyring holds under them for kApplicationId. They bypass key() and are therefore listed for
    // cleanup by hand.
    used_.push_back(page_key);
    set(page_key, std::string("value of ") + page_key);
    EXPECT_EQ(get(page_key), std::string("value of ") + page_key);
    expect_null(command("secure_delete", json{{"key", page_key}}));
    EXPECT_TRUE(get(page_key).is_null());
  }
}

TEST_F(SecretServiceStore, SecretThatIsNotUtf8IsRefusedAndCanStillBeDeleted) {
  auto k = key("bytes");
  plant(SECRET_COLLECTION_DEFAULT, kApplicationId, k, "\xff\xfe\x00\x01", "text/plain");
  auto answer = command("secure_get", json{{"key", k}});
  ASSERT_TRUE(answer.is_reject());
  EXPECT_EQ(answer.rejection(),
            "Platform secure storage failure: stored data is not UTF-8 encoded");
  // Deleting must not depend on reading the secret as text, or such an item could not be removed
  // through the commands.
  expect_null(command("secure_delete", json{{"key", k}}));
  EXPECT_TRUE(raw_items(kApplicationId, k).empty());
}

TEST_F(SecretServiceStore, TwoMatchingItemsAreAmbiguousForEveryCommand) {
  auto k = key("dup");
  set(k, "mine");
  // The copy goes into the session collection, so it has the same attributes as the item just set
  // but another path.
  plant(SECRET_COLLECTION_SESSION, kApplicationId, k, "copy", "text/plain");
  // A failed assertion inside plant ends only plant, so this check is what stops the test when the
  // duplicate is missing.
  ASSERT_EQ(raw_items(kApplicationId, k).size(), 2u);
  for (auto [name, args] :
       std::vector<std::pair<const char*, json>>{{"secure_get", json{{"key", k}}},
                                                 {"secure_set", json{{"key", k}, {"value", "new"}}},
                                                 {"secure_delete", json{{"key", k}}}}) {
    SCOPED_TRACE(name);
    auto answer = command(name, args);
    ASSERT_TRUE(answer.is_reject());
    // Only the beginning is compared, because the item paths that follow are chosen by the
    // service.
    EXPECT_EQ(answer.rejection().rfind("Entry is matched by 2 credentials: [/org/freedesktop/", 0),
              0u)
        << answer.rejection();
    EXPECT_EQ(answer.rejection().find("mine"), std::string::npos) << "a secret in the text";
  }
  EXPECT_EQ(raw_items(kApplicationId, k).size(), 2u) << "nothing is changed on an ambiguous entry";
}

}  // namespace
}  // namespace vexo::secure

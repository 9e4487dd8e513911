// Small pure pieces of the shell: deep-link arguments, relaunch arguments, OS values, the
// notification body, the security-policy header.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/content_security_policy.hpp"
#include "shell/asset_table.hpp"
#include "shell/csp_header.hpp"
#include "shell/deep_links.hpp"
#include "shell/notification_text.hpp"
#include "shell/os_info.hpp"
#include "shell/page_source_dirs.hpp"
#include "shell/restart.hpp"
#include "shell/web_view.hpp"

namespace vexo::shell {
namespace {

const std::vector<std::string> kSchemes = {"zurodere"};

TEST(DeepLinks, TakesTheArgumentsOfTheSchemeOnly) {
  std::vector<std::string> args = {
      "--automation", "zurodere://join/abc", "ZURODERE:c/x", "https://vexo.test/c/x",
      "zurodere",     "zuroderex://a",       "/tmp/file"};
  // A link needs the scheme followed by a colon, in any letter case, and is passed on as spelled.
  // The bare word has no colon and zuroderex is a different scheme.
  EXPECT_EQ(deep_link_urls(args, kSchemes),
            (std::vector<std::string>{"zurodere://join/abc", "ZURODERE:c/x"}));
  // The exact complement of the list above, in the original order, so a relaunch does not open the
  // same links again.
  EXPECT_EQ(relaunch_arguments(args, kSchemes),
            (std::vector<std::string>{"--automation", "https://vexo.test/c/x", "zurodere",
                                      "zuroderex://a", "/tmp/file"}));

  DeepLinks links(kSchemes);
  // receive returns the links found in this one launch, while current keeps the last set that was
  // not empty.
  EXPECT_TRUE(links.receive({"--x"}).empty());
  EXPECT_TRUE(links.current().empty());
  links.receive({"zurodere://auth?ticket=1"});
  links.receive({"--no-link"});  // a launch without links keeps the last ones
  EXPECT_EQ(links.current(), (std::vector<std::string>{"zurodere://auth?ticket=1"}));
}

TEST(OsValues, LocaleAndVersion) {
  const std::pair<const char*, const char*> locales[] = {{"ru_RU.UTF-8", "ru-RU"},
                                                         {"en_US", "en-US"},
                                                         {"de_DE@euro", "de-DE"},
                                                         {"sr_RS.UTF-8@latin", "sr-RS"},
                                                         {"C", ""},
                                                         {"POSIX", ""},
                                                         {"C.UTF-8", ""},
                                                         {"", ""}};
  // The codeset and modifier are cut off and the underscore becomes a hyphen; the C and POSIX
  // locales name no language, so they give an empty tag.
  for (const auto& [posix, tag] : locales) EXPECT_EQ(bcp47_from_posix_locale(posix), tag) << posix;
  // The value may be quoted or bare, and a system that states no VERSION_ID gives an empty string.
  EXPECT_EQ(os_release_version("NAME=\"Debian\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(os_release_version("VERSION_ID=24.04\n"), "24.04");
  EXPECT_EQ(os_release_version("NAME=Arch\n"), "");
  auto os = read_os_info();
  EXPECT_EQ(os.platform, "linux");
  EXPECT_EQ(os.family, "unix");
  EXPECT_FALSE(os.version.empty());
  // The host name is kept out of what a page can read.
  EXPECT_FALSE(os.page_values().contains("hostname"));
}

TEST(NotificationText, ShowsMarkupAsWritten) {
  // An ampersand must be escaped before the other characters or in the same pass; otherwise the
  // ampersand of a fresh &lt; would be escaped a second time.
  EXPECT_EQ(escape_notification_markup("<b>hi</b> & \"you\""),
            "&lt;b&gt;hi&lt;/b&gt; &amp; &quot;you&quot;");
  EXPECT_EQ(escape_notification_markup("Привет"), "Привет");
}

TEST(CspHeader, CompletesScriptSrcWithTheHashesAndAddsNoNonce) {
  std::string_view injected[] = {"'sha256-a'", "'sha256-b'"};
  std::string launch[] = {"'sha256-c'"};
  std::string_view document[] = {"'sha256-d'"};
  // The hashes are appended to script-src in argument order: injected, launch, then document.
  std::string header = csp_header(config::content_security_policy(), injected, launch, document);
  EXPECT_EQ(header,
            "connect-src 'self' ipc: ipc://localhost https: wss:; default-src 'self'; "
            "font-src 'self' data:; img-src 'self' blob: data:; media-src 'self' blob:; "
            "script-src 'self' 'wasm-unsafe-eval' 'sha256-a' 'sha256-b' 'sha256-c' 'sha256-d'; "
            "style-src 'self' 'unsafe-inline'");
}

TEST(CspHeader, HashesAreTheInjectedScriptsOwn) {
  // SHA-256 of "abc", a published test vector.
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  auto scripts = injected_scripts();
  const auto& table = embedded_asset_table();
  // A script added to the injected set needs this count raised and its own hash in the table.
  ASSERT_EQ(scripts.size(), 3u);
  ASSERT_EQ(table.global_script_hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Opened as binary so that the comparison is byte for byte: one changed byte gives another
    // hash, and the policy would then block the script.
    std::ifstream file(
        std::string(VEXO_SHELL_SCRIPT_DIR) + "/" + std::string(scripts[i].name) + ".js",
        std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(scripts[i].source, text.str()) << scripts[i].name;
    EXPECT_EQ(table.global_script_hashes[i], sha256_source(scripts[i].source)) << scripts[i].name;
    // 32 digest bytes make 44 base64 characters; the opening quote with sha256- adds 8 and the
    // closing quote 1, which gives 53.
    EXPECT_EQ(table.global_script_hashes[i].size(), 53u);
  }
  // 1024 pixels of four bytes each.
  EXPECT_EQ(default_window_icon_rgba().size(), 4096u);
}

TEST(LaunchValues, PutsTheKeyAndOsValuesOnThePageAsData) {
  std::string script =
      launch_values_script("00ff", {{"platform", "linux"}, {"version", "\"12</script>"}});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(script.rfind("Object.defineProperty(window,\"__VEXO_LAUNCH__\",{value:", 0), 0u);
  EXPECT_NE(script.find("\"key\":\"00ff\""), std::string::npos);
  // The quote inside the value stays escaped, so the value cannot end its own string literal.
  EXPECT_NE(script.find("\\\"12</script>"), std::string::npos);
  // Without a shared path the bridge keeps every call on the scheme.
  EXPECT_NE(script.find("\"sharedFrom\":0"), std::string::npos);
  // The third argument sets sharedFrom; left out, as above, it is 0.
  EXPECT_NE(launch_values_script("00ff", {}, 65536).find("\"sharedFrom\":65536"),
            std::string::npos);
}

}  // namespace
}  // namespace vexo::shell

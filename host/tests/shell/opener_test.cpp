/*
 * Two tables of addresses pin two separate gates: sign_in_url_allowed takes https to a named host
 * but plain http only to loopback hosts, while opener_allows also takes http elsewhere, mailto and
 * tel.
 */
#include "shell/opener.hpp"

#include <gtest/gtest.h>

namespace vexo::shell {
namespace {

TEST(Opener, SignInPagesAreWebAddressesOnly) {
  for (const char* url :
       {"https://accounts.example.com/o/oauth2/auth?state=x", "HTTPS://Example.com/",
        "http://127.0.0.1:3000/oauth/google/authorize?state=x", "http://127.8.9.10/",
        "http://localhost:5173/", "http://LOCALHOST/", "http://[::1]:3000/x"})
    EXPECT_TRUE(sign_in_url_allowed(url)) << url;
  for (const char* url :
       {"http://example.com/", "http://127.0.0.1.example.com/", "http://127.0.0.1@evil.example/",
        "http://10.0.0.1/", "http://[::2]/", "http://128.0.0.1/", "file:///etc/passwd",
        "mailto:a@b.c", "tel:+79120000000", "zurodere://auth?ticket=x", "javascript:alert(1)",
        "https:///nohost", "ftp://example.com/", "not a url", ""})
    EXPECT_FALSE(sign_in_url_allowed(url)) << url;
}

TEST(Opener, OrdinaryLinksKeepTheirSchemes) {
  for (const char* url :
       {"http://example.com/", "mailto:a@b.c", "tel:+79120000000", "https://x.y/"})
    EXPECT_TRUE(opener_allows(url)) << url;
  for (const char* url : {"file:///etc/passwd", "zurodere://auth", "javascript:alert(1)"})
    EXPECT_FALSE(opener_allows(url)) << url;
}

}  // namespace
}  // namespace vexo::shell

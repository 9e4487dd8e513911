#include "net/tls/tls_config.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <vector>

#include "net/tls/embedded_roots.hpp"

namespace vexo {
namespace {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;

std::string openssl_error(const std::string& what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return what + ": " + text;
}

// Every certificate of a PEM text, in order; an empty result means none could be read.
std::vector<CertPtr> read_pem_certs(const std::string& pem) {
  std::vector<CertPtr> certs;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                &BIO_free);
  if (!bio) return certs;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    certs.emplace_back(cert);
  ERR_clear_error();  // the end of the text reads as an error
  return certs;
}

// The embedded set is parsed once per process; every configuration then shares the
// parsed certificates (reference-counted by OpenSSL) in a store of its own.
const std::vector<CertPtr>& embedded_roots() {
  static const std::vector<CertPtr> roots = [] {
    std::vector<CertPtr> all;
    for (std::size_t i = 0; i < kEmbeddedRootCount; ++i)
      for (auto& cert : read_pem_certs(kEmbeddedRootPems[i])) all.push_back(std::move(cert));
    return all;
  }();
  return roots;
}

}  // namespace

Result<void> tls_client_config(SSL_CTX* ctx, const NetConfig& config) {
  if (!ctx) return fail("no TLS context");
  const auto& roots = embedded_roots();
  if (roots.empty()) return fail("the embedded root certificates could not be read");

  X509_STORE* store = X509_STORE_new();
  if (!store) return fail(openssl_error("X509_STORE_new"));
  for (const auto& root : roots) X509_STORE_add_cert(store, root.get());
  for (const auto& pem : config.extra_root_pems) {
    auto certs = read_pem_certs(pem);
    if (certs.empty()) {
      X509_STORE_free(store);
      return fail("an extra root certificate could not be read");
    }
    for (const auto& cert : certs) X509_STORE_add_cert(store, cert.get());
  }
  ERR_clear_error();  // a root present twice is reported but harmless
  // Replaces whatever store the context had (a library default, a CA file): only the
  // roots above are trusted.
  SSL_CTX_set_cert_store(ctx, store);

  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION))
    return fail(openssl_error("SSL_CTX_set_min_proto_version"));
  SSL_CTX_set_max_proto_version(ctx, 0);  // the library's newest, TLS 1.3
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_alpn_protos(ctx, nullptr, 0);
  return {};
}

Result<void> http_tls_config(SSL_CTX* ctx, const NetConfig& config) {
  auto base = tls_client_config(ctx, config);
  if (!base) return base;
  static const unsigned char kAlpn[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  if (SSL_CTX_set_alpn_protos(ctx, kAlpn, sizeof kAlpn) != 0)
    return fail(openssl_error("SSL_CTX_set_alpn_protos"));
  return {};
}

}  // namespace vexo

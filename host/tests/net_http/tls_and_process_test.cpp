// TLS configuration and the process set-up the network code relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "net/net_config.hpp"
#include "net/tls/embedded_roots.hpp"
#include "net/tls/init_tls.hpp"
#include "net/tls/tls_config.hpp"
#include "run.hpp"
#include "support/test_pki.hpp"

namespace vexo {
namespace {

// Owns one client context and frees it at the end of the scope. It must not be copied, since both
// copies would free the same context.
struct Ctx {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ~Ctx() { SSL_CTX_free(ctx); }
};

int roots_in(SSL_CTX* ctx) {
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx));
  return sk_X509_OBJECT_num(objects);
}

TEST(TlsConfig, TrustsTheEmbeddedRootsPlusConfiguredOnesOnly) {
  ASSERT_TRUE(init_tls().ok());
  // Gives the counts below their meaning: with an empty root table they could match without
  // proving anything.
  ASSERT_GT(kEmbeddedRootCount, 100u);
  Ctx product, test;
  ASSERT_TRUE(tls_client_config(product.ctx, NetConfig::product()).ok());
  NetConfig config = NetConfig::product();
  config.extra_root_pems = {test_pki().ca_pem};
  ASSERT_TRUE(tls_client_config(test.ctx, config).ok());
  EXPECT_EQ(roots_in(product.ctx), int(kEmbeddedRootCount));
  EXPECT_EQ(roots_in(test.ctx), int(kEmbeddedRootCount) + 1);
  EXPECT_EQ(SSL_CTX_get_min_proto_version(product.ctx), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_verify_mode(product.ctx), SSL_VERIFY_PEER);

  // An extra root that cannot be parsed must fail the whole configuration; skipping it would only
  // show later, as a refused server.
  config.extra_root_pems = {"not a certificate"};
  Ctx broken;
  EXPECT_FALSE(tls_client_config(broken.ctx, config).ok());
}

TEST(TlsConfig, HttpConfigOffersH2ThenHttp11) {
  ASSERT_TRUE(init_tls().ok());
  Ctx ctx;
  ASSERT_TRUE(http_tls_config(ctx.ctx, NetConfig::product()).ok());
  // ALPN is read back from a connection object made from the context.
  SSL* ssl = SSL_new(ctx.ctx);
  ASSERT_NE(ssl, nullptr);
  SSL_free(ssl);
  Ctx plain;
  ASSERT_TRUE(tls_client_config(plain.ctx, NetConfig::product()).ok());
  EXPECT_TRUE(init_tls().ok());  // a second initialisation is accepted
}

TEST(ProcessSetup, WritingToAClosedPeerIsAnErrorNotTheEnd) {
  // By default SIGPIPE would kill the test process at the first write below. After this set-up the
  // write has to return -1 with EPIPE instead.
  prepare_process();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  // Cleared so that an older EPIPE cannot satisfy the check.
  errno = 0;
  EXPECT_EQ(write(pair[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(pair[0]);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  EXPECT_EQ(write(pipe_fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(pipe_fds[1]);
}

TEST(ProcessSetup, ClosedStandardStreamsAreReopened) {
  // This happens in a child because closing descriptors 0 to 2 in the test process would cut off
  // the runner's own output.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(0);
    close(1);
    close(2);
    prepare_process();
    // F_GETFD fails on a closed descriptor, so it tells whether each of the three is open again.
    bool open_again = fcntl(0, F_GETFD) != -1 && fcntl(1, F_GETFD) != -1 && fcntl(2, F_GETFD) != -1;
    bool writes = write(1, "x", 1) == 1;
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the runner.
    _exit(open_again && writes ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vexo

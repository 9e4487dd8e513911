#pragma once
// A throw-away certificate authority made when a test process first asks for it, and a
// server certificate it signed for 127.0.0.1, ::1 and localhost. Tests trust ca_pem
// through a test NetConfig; loopback TLS servers present cert_pem with key_pem.
#include <string>

namespace vexo {

struct TestPki {
  std::string ca_pem;
  std::string cert_pem;  // the leaf only
  std::string key_pem;   // the leaf's private key (PKCS#8)
};

// Made once per process; safe to call from any thread.
const TestPki& test_pki();

}  // namespace vexo

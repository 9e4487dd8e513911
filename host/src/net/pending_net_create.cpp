// Stand-in until Net's clients land; its owner deletes this file.
#include "net/net.hpp"
#include "net/net_config.hpp"

namespace vexo {
Result<std::unique_ptr<Net>> Net::create(const NetConfig&) { return std::make_unique<Net>(); }
NetConfig NetConfig::product() { return {}; }
}  // namespace vexo

#include "sync/access.h"

namespace tessaly::service {

std::string personalScope(std::string_view userId) {
  return "user:" + std::string(userId);
}

std::vector<std::string> NoWorkspaces::scopesOf(Connection&, const std::string& userId) const {
  return {personalScope(userId)};
}

std::optional<std::string> NoWorkspaces::scopeForWrite(Connection&, const std::string& userId,
                                                       std::string_view subAccountId) const {
  if (subAccountId.empty()) return personalScope(userId);
  return std::nullopt;
}

}  // namespace tessaly::service

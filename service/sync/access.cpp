#include "sync/access.h"

namespace tessaly::service {

std::string personalScope(std::string_view userId) {
  return "user:" + std::string(userId);
}

std::string workspaceScope(std::string_view workspaceId) {
  return "ws:" + std::string(workspaceId);
}

bool isSharedKind(sync::RecordKind kind) {
  return kind == sync::RecordKind::Task || kind == sync::RecordKind::Anniversary;
}

std::set<std::string> scopeNames(const std::vector<UsableScope>& scopes) {
  std::set<std::string> names;
  for (const UsableScope& s : scopes) names.insert(s.scope);
  return names;
}

std::optional<std::string> writeScope(const std::set<std::string>& usable,
                                      const std::string& userId, sync::RecordKind kind,
                                      std::string_view subAccountId) {
  if (subAccountId.empty() || !isSharedKind(kind)) return personalScope(userId);
  std::string scope = workspaceScope(subAccountId);
  if (!usable.contains(scope)) return std::nullopt;
  return scope;
}

std::optional<std::string> WorkspaceAccess::scopeForWrite(Connection& c, const std::string& userId,
                                                          sync::RecordKind kind,
                                                          std::string_view subAccountId) const {
  if (subAccountId.empty() || !isSharedKind(kind)) return personalScope(userId);
  return writeScope(scopeNames(scopesOf(c, userId)), userId, kind, subAccountId);
}

}  // namespace tessaly::service

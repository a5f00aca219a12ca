// Which stored records an account may read and write. Every synchronised record lives in one
// scope: the personal scope of the account that owns it, or the scope of a shared workspace. A
// record's `sub_account_id` decides its scope when it is written; a stored record stays reachable
// only to accounts that may use its scope, so a push can never overwrite another account's
// record, whatever id it names.
//
// Until workspaces are kept by the service an account uses only its own personal scope, and a
// record naming a workspace is refused. Workspaces replace NoWorkspaces with an implementation
// that reads memberships from the database; nothing else changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"

namespace tessaly::service {

std::string personalScope(std::string_view userId);

class WorkspaceAccess {
 public:
  virtual ~WorkspaceAccess() = default;
  // Every scope the account may read and write, its personal scope first.
  virtual std::vector<std::string> scopesOf(Connection& c, const std::string& userId) const = 0;
  // The scope a record with this `sub_account_id` is written to by this account, or nothing when
  // the account may not write into that workspace. An empty id is the personal scope.
  virtual std::optional<std::string> scopeForWrite(Connection& c, const std::string& userId,
                                                   std::string_view subAccountId) const = 0;
};

class NoWorkspaces final : public WorkspaceAccess {
 public:
  std::vector<std::string> scopesOf(Connection& c, const std::string& userId) const override;
  std::optional<std::string> scopeForWrite(Connection& c, const std::string& userId,
                                           std::string_view subAccountId) const override;
};

// What the record store and the history work with.
struct SyncContext {
  Database& db;
  const Clock& clock;
  Random& random;
  const WorkspaceAccess& access;
};

}  // namespace tessaly::service

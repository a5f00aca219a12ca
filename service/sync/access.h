// Which stored records an account may read and write. Every synchronised record lives in one
// scope: the personal scope "user:<account id>" of the account that owns it, or the scope
// "ws:<workspace id>" of a workspace. A record's kind and `sub_account_id` decide its scope when
// it is written; a stored record stays reachable only to accounts that may use its scope, so a
// push can never overwrite another account's record, whatever id it names.
//
// The rules:
//   - Shared kinds are tasks and countdown days (RecordKind::Task and ::Anniversary); only they
//     live in a workspace scope. A shared-kind record with an empty `sub_account_id` goes to the
//     writer's personal scope; one naming workspace W goes to "ws:W" when the writer owns W (live
//     or deleted) or is an active member of W while W is live, and is refused otherwise.
//   - Every other kind (reminders, notes, courses, habits, focus days) is private: it goes to the
//     writer's personal scope whatever workspace it names. Refusing it instead would leave a
//     member's own reminder unsyncable once their access to the workspace ends.
//   - An account reads (pull, history) and writes over stored records of: its personal scope,
//     every workspace it owns (live or deleted: the records of a deleted workspace stay with its
//     owner), and every live workspace where it is an active member. Pending, declined and
//     revoked members and strangers reach nothing of a workspace.
//
// Writing and reading follow the same list, so scopeForWrite never grants a scope scopesOf
// leaves out.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"
#include "sync/merge.h"
#include "sync/record_index.h"

namespace tessaly::service {

std::string personalScope(std::string_view userId);
std::string workspaceScope(std::string_view workspaceId);

// Whether records of this kind may live in a workspace scope.
bool isSharedKind(sync::RecordKind kind);

// A scope an account may use. `joinedSeq` is the change clock value stamped when the account
// joined the workspace as a member (0 for its own scopes): a pull whose cursor is before it has
// never received the records written before the member joined, so it reads the scope from the
// beginning (sync/record_store.cpp).
struct UsableScope {
  std::string scope;
  std::int64_t joinedSeq = 0;
};

class WorkspaceAccess {
 public:
  virtual ~WorkspaceAccess() = default;
  // Every scope the account may read and write, its personal scope first.
  virtual std::vector<UsableScope> scopesOf(Connection& c, const std::string& userId) const = 0;

  // The scope a record of this kind naming this `sub_account_id` is written to by this account,
  // or nothing when the account may not write into that workspace.
  std::optional<std::string> scopeForWrite(Connection& c, const std::string& userId,
                                           sync::RecordKind kind,
                                           std::string_view subAccountId) const;
};

// The names of the scopes, for membership checks.
std::set<std::string> scopeNames(const std::vector<UsableScope>& scopes);

// scopeForWrite's rule over scopes already read (a push reads them once for its whole batch).
std::optional<std::string> writeScope(const std::set<std::string>& usable,
                                      const std::string& userId, sync::RecordKind kind,
                                      std::string_view subAccountId);

// What the record store and the history work with.
struct SyncContext {
  Database& db;
  const Clock& clock;
  Random& random;
  const WorkspaceAccess& access;
  // Kept current with every version written; none when no module keeps one.
  const RecordIndex* index = nullptr;
};

}  // namespace tessaly::service

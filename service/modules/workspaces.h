// Workspaces (sub-accounts) and their sharing by e-mail invitation.
//
// A workspace belongs to the account that made it. Deleting it keeps its row with `deleted_at`
// set and removes every share of it; its synchronised records stay in its scope, readable and
// writable by the owner alone (sync/access.h), and its members lose access at once.
//
// A share is an invitation of one e-mail address (compared as accounts compare them, by
// emailKey) into one live workspace: "pending" until the addressee accepts, then "active" with
// the member's account id and `joined_seq`, the change clock value the accepting transaction
// stamped. Declining and revoking remove the share, so the owner may invite the address again.
// At most kMaxWorkspaceMembers shares, pending and active together, per workspace.
//
// Accepting, declining, revoking and deleting take the change clock's lock (sync/change_log.h),
// so they are ordered with every record write: a push that commits after a revocation has read
// the memberships as the revocation left them.
//
// Refusals change nothing. A workspace or share the caller may not act on is answered exactly
// like one that does not exist (404), so no account learns of another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "api/envelope.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"
#include "sync/access.h"

namespace tessaly::service {

inline constexpr std::size_t kWorkspaceNameMaxLength = 32;
inline constexpr std::int64_t kMaxWorkspaceMembers = 5;

// The scopes of the accounts as the workspace tables say (the rules are in sync/access.h).
class WorkspaceScopes final : public WorkspaceAccess {
 public:
  std::vector<UsableScope> scopesOf(Connection& c, const std::string& userId) const override;
};

// The name trimmed; 400 invalid_workspace_name when it is empty, longer than 32 characters or
// holds control characters.
std::string checkedWorkspaceName(std::string_view raw);
// "#" and six hexadecimal digits, either case, kept as sent; 400 invalid_workspace_color.
std::string checkedWorkspaceColor(std::string_view raw);

struct WorkspaceChange {
  std::optional<std::string> name;   // checked
  std::optional<std::string> color;  // checked
};

class WorkspaceStore {
 public:
  WorkspaceStore(Database& db, const Clock& clock, Random& random);

  // The account's live workspaces as SubAccount objects, in creation order.
  Json list(const std::string& userId);
  // The new workspace; name and colour already checked.
  Json create(const std::string& userId, const std::string& name, const std::string& color);
  // {"name", "color"} as stored after the change; 404 workspace_not_found.
  Json update(const std::string& userId, const std::string& workspaceId,
              const WorkspaceChange& change);
  // 404 workspace_not_found unless it is a live workspace of the account.
  void remove(const std::string& userId, const std::string& workspaceId);

  // {"owned": shares of the account's live workspaces, by workspace in creation order and within
  // one in invitation order; "joined": shares addressed to the account's e-mail address, in
  // invitation order}.
  Json shares(const std::string& userId);
  // The new pending share. `email` is as sent (it is checked here).
  Json invite(const std::string& userId, const std::string& workspaceId, std::string_view email);
  // The share as stored after accepting; accepting an active share again changes nothing.
  Json accept(const std::string& userId, const std::string& shareId);
  // Removes a share addressed to the account (pending, or active: the member leaves).
  void decline(const std::string& userId, const std::string& shareId);
  // Removes a share of one of the account's workspaces.
  void revoke(const std::string& userId, const std::string& shareId);

 private:
  Database& db_;
  const Clock& clock_;
  Random& random_;
};

}  // namespace tessaly::service

/*
 * Runs the workspace and share operations over the workspaces, workspace_shares and users tables
 * and tells the sync layer which scopes each account may use. Each WorkspaceStore call does its
 * checks that need no database first, then works in one read or one transaction. Calls that change
 * memberships start that transaction by building a ChangeLog, which takes the change clock's lock
 * before anything is read. Refusals throw ServiceError from inside the transaction. Shares are
 * always answered through kShareSelect and shareJson, so every share response has one column
 * layout.
 */
#include "modules/workspaces.h"

#include "accounts/credentials.h"
#include "api/service_error.h"
#include "sync/account_rules.h"
#include "sync/change_log.h"

namespace tessaly::service {
namespace {

// Longest id, in bytes, that isPlausibleId lets through to a query.
constexpr std::size_t kMaxIdBytes = 128;

// Share status values, written as bound parameters and compared with what a row holds.
constexpr const char* kActive = "active";
constexpr const char* kPending = "pending";

ServiceError workspaceNotFound() {
  return ServiceError(404, "workspace_not_found", "工作空间不存在");
}

ServiceError shareNotFound() {
  return ServiceError(404, "share_not_found", "邀请不存在或已失效");
}

// The shape of an id the service or a device made; anything else names nothing.
bool isPlausibleId(std::string_view id) {
  // Rejecting an empty, oversized or control-bearing id before any query gives the same 404 a real
  // lookup would, so the answer tells nothing more.
  return !id.empty() && id.size() <= kMaxIdBytes && !hasControlCharacter(id);
}

// Reads the columns in the order id, owner, name, color, created_at, updated_at; every query
// passed here must select them in that order.
Json workspaceJson(const Row& row) {
  return Json{
      {"id", row.text(0)},    {"user_id", row.text(1)},       {"name", row.text(2)},
      {"color", row.text(3)}, {"created_at", row.integer(4)}, {"updated_at", row.integer(5)}};
}

// The columns shareJson reads, over workspace_shares s, workspaces w and the owner's users u.
constexpr const char* kShareSelect =
    "SELECT s.id, s.workspace_id, w.name, w.color, w.owner_id, u.email, s.member_email,"
    " s.status, s.created_at, s.updated_at FROM workspace_shares s"
    " JOIN workspaces w ON w.id = s.workspace_id JOIN users u ON u.id = w.owner_id";

Json shareJson(const Row& row) {
  return Json{{"id", row.text(0)},
              {"workspace_id", row.text(1)},
              {"workspace_name", row.text(2)},
              {"workspace_color", row.text(3)},
              {"owner_user_id", row.text(4)},
              {"owner_email", row.text(5)},
              {"member_email", row.text(6)},
              {"status", row.text(7)},
              {"created_at", row.integer(8)},
              {"updated_at", row.integer(9)}};
}

// Keeps the row order of the query, which is where each list's ordering comes from.
Json shareList(const QueryResult& r) {
  Json list = Json::array();
  for (const Row& row : r.rows) list.push_back(shareJson(row));
  return list;
}

// The key of the caller's own address; empty when the account is gone.
std::string callerEmailKey(Connection& c, const std::string& userId) {
  const QueryResult r = c.run("SELECT email_key FROM users WHERE id = $1", {userId});
  return r.empty() ? std::string() : r.first().text(0);
}

// Locks the workspace row for the rest of the transaction on PostgreSQL, so that two invitations
// into one workspace count its members one after the other (SQLite has one writer anyway).
std::string lockClause(Connection& c) {
  // The clause is appended straight onto the query text, so it must come after the query's WHERE
  // conditions.
  return c.backend() == Backend::Postgres ? " FOR UPDATE" : "";
}

bool isHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

}  // namespace

// The personal scope always comes first, with joined_seq 0. Owned workspaces also get 0, and that
// query does not filter deleted_at, so an owner keeps the scopes of deleted workspaces. Shared
// workspaces count only when the share is active and the workspace is live.
std::vector<UsableScope> WorkspaceScopes::scopesOf(Connection& c, const std::string& userId) const {
  std::vector<UsableScope> scopes{{personalScope(userId), 0}};
  const QueryResult r = c.run(
      "SELECT id, 0 FROM workspaces WHERE owner_id = $1"
      " UNION ALL"
      " SELECT s.workspace_id, s.joined_seq FROM workspace_shares s"
      " JOIN workspaces w ON w.id = s.workspace_id"
      " WHERE s.member_id = $1 AND s.status = 'active' AND w.deleted_at IS NULL",
      {userId});
  for (const Row& row : r.rows) scopes.push_back({workspaceScope(row.text(0)), row.integer(1)});
  return scopes;
}

std::string checkedWorkspaceName(std::string_view raw) {
  std::string name = trimText(raw);
  // Length is counted in characters, not bytes, so a 32-character name in a multi-byte script
  // passes even though it is longer than 32 bytes.
  if (name.empty() || sync::characterCount(name) > kWorkspaceNameMaxLength)
    throw ServiceError(400, "invalid_workspace_name", "工作空间名称须为 1–32 个字",
                       {{"field", "name"}});
  if (hasControlCharacter(name))
    throw ServiceError(400, "invalid_workspace_name", "工作空间名称不能包含控制字符",
                       {{"field", "name"}});
  return name;
}

std::string checkedWorkspaceColor(std::string_view raw) {
  // Example: "#1a2B3c" is 7 bytes with '#' first, and each later byte is a hex digit, so it is
  // returned unchanged; "#abc" fails on length before the loop runs.
  bool ok = raw.size() == 7 && raw[0] == '#';
  for (std::size_t i = 1; ok && i < raw.size(); ++i) ok = isHexDigit(raw[i]);
  if (!ok)
    throw ServiceError(400, "invalid_workspace_color", "颜色须为 #RRGGBB 形式的十六进制色值",
                       {{"field", "color"}});
  return std::string(raw);
}

WorkspaceStore::WorkspaceStore(Database& db, const Clock& clock, Random& random)
    : db_(db), clock_(clock), random_(random) {}

Json WorkspaceStore::list(const std::string& userId) {
  Json list = Json::array();
  db_.read([&](Connection& c) {
    const QueryResult r = c.run(
        "SELECT id, owner_id, name, color, created_at, updated_at FROM workspaces"
        " WHERE owner_id = $1 AND deleted_at IS NULL ORDER BY position, id",
        {userId});
    for (const Row& row : r.rows) list.push_back(workspaceJson(row));
  });
  return list;
}

Json WorkspaceStore::create(const std::string& userId, const std::string& name,
                            const std::string& color) {
  Json created;
  db_.transaction([&](Connection& c) {
    const std::int64_t now = clock_.nowMs();
    // `position` keeps creation order also for workspaces made within one millisecond.
    const QueryResult r = c.run(
        "INSERT INTO workspaces (id, owner_id, name, color, position, created_at, updated_at)"
        " VALUES ($1, $2, $3, $4,"
        " (SELECT COALESCE(MAX(position), 0) + 1 FROM workspaces WHERE owner_id = $2), $5, $5)"
        " RETURNING id, owner_id, name, color, created_at, updated_at",
        {random_.uuid(), userId, name, color, now});
    created = workspaceJson(r.first());
  });
  return created;
}

Json WorkspaceStore::update(const std::string& userId, const std::string& workspaceId,
                            const WorkspaceChange& change) {
  if (!isPlausibleId(workspaceId)) throw workspaceNotFound();
  Json answer;
  db_.transaction([&](Connection& c) {
    // With neither field set, nothing is written and updated_at stays as it was; otherwise a NULL
    // parameter makes COALESCE keep that column.
    const QueryResult r =
        change.name || change.color
            ? c.run(
                  "UPDATE workspaces SET name = COALESCE($3, name), color = COALESCE($4, color),"
                  " updated_at = $5 WHERE id = $1 AND owner_id = $2 AND deleted_at IS NULL"
                  " RETURNING name, color",
                  {workspaceId, userId, change.name ? SqlValue(*change.name) : SqlValue(nullptr),
                   change.color ? SqlValue(*change.color) : SqlValue(nullptr), clock_.nowMs()})
            : c.run(
                  "SELECT name, color FROM workspaces"
                  " WHERE id = $1 AND owner_id = $2 AND deleted_at IS NULL",
                  {workspaceId, userId});
    // No row means the workspace is missing, belongs to someone else or is deleted; all three give
    // the same 404.
    if (r.empty()) throw workspaceNotFound();
    answer = Json{{"name", r.first().text(0)}, {"color", r.first().text(1)}};
  });
  return answer;
}

void WorkspaceStore::remove(const std::string& userId, const std::string& workspaceId) {
  if (!isPlausibleId(workspaceId)) throw workspaceNotFound();
  db_.transaction([&](Connection& c) {
    const std::int64_t now = clock_.nowMs();
    // Built first only to take the clock lock, so the deletion is ordered with record writes.
    ChangeLog clockLock(c, random_, now, userId);
    const QueryResult r = c.run(
        "UPDATE workspaces SET deleted_at = $3, updated_at = $3"
        " WHERE id = $1 AND owner_id = $2 AND deleted_at IS NULL",
        {workspaceId, userId, now});
    // The deleted_at IS NULL condition means a second delete of the same workspace also gets 404.
    if (r.changes == 0) throw workspaceNotFound();
    // Removing the shares ends the members' access, since scopesOf only lists workspaces reached
    // through an active share.
    c.run("DELETE FROM workspace_shares WHERE workspace_id = $1", {workspaceId});
  });
}

Json WorkspaceStore::shares(const std::string& userId) {
  Json answer;
  db_.read([&](Connection& c) {
    // Joined shares are found by address key rather than member_id, so pending invitations, which
    // have no member yet, are listed too.
    const std::string key = callerEmailKey(c, userId);
    Json owned = shareList(c.run(std::string(kShareSelect) +
                                     " WHERE w.owner_id = $1 AND w.deleted_at IS NULL"
                                     " ORDER BY w.position, s.position",
                                 {userId}));
    Json joined = shareList(c.run(std::string(kShareSelect) +
                                      " WHERE s.member_email_key = $1 AND w.deleted_at IS NULL"
                                      " ORDER BY s.created_at, s.id",
                                  {key}));
    answer = Json{{"owned", std::move(owned)}, {"joined", std::move(joined)}};
  });
  return answer;
}

Json WorkspaceStore::invite(const std::string& userId, const std::string& workspaceId,
                            std::string_view rawEmail) {
  // An empty id gets its own 400 before the email is checked; any other implausible id falls
  // through to the 404 below.
  if (workspaceId.empty())
    throw ServiceError(400, "workspace_required", "请选择要共享的工作空间",
                       {{"field", "workspace_id"}});
  const std::string email = trimText(rawEmail);
  if (!isUsableEmail(email))
    throw ServiceError(400, "invalid_email", "邮箱格式不正确", {{"field", "email"}});
  if (!isPlausibleId(workspaceId)) throw workspaceNotFound();
  const std::string key = emailKey(email);
  Json share;
  db_.transaction([&](Connection& c) {
    // On PostgreSQL this row lock makes concurrent invitations into one workspace wait, so the
    // count below cannot be read twice at the same value.
    const QueryResult workspace =
        c.run("SELECT id FROM workspaces WHERE id = $1 AND owner_id = $2 AND deleted_at IS NULL" +
                  lockClause(c),
              {workspaceId, userId});
    if (workspace.empty()) throw workspaceNotFound();
    if (key == callerEmailKey(c, userId))
      throw ServiceError(400, "cannot_invite_self", "不能邀请自己");
    // One query gives both the total shares and how many already use this address key; both
    // pending and active shares count.
    const Row counts =
        c.run(
             "SELECT COUNT(*), COALESCE(SUM(CASE WHEN member_email_key = $2 THEN 1 ELSE 0 END), 0)"
             " FROM workspace_shares WHERE workspace_id = $1",
             {workspaceId, key})
            .first();
    if (counts.integer(1) > 0) throw ServiceError(409, "already_invited", "已邀请过该邮箱");
    // With 5 shares already present, 5 >= 5 refuses a sixth invitation.
    if (counts.integer(0) >= kMaxWorkspaceMembers)
      throw ServiceError(409, "member_limit", "每个工作空间最多共享给 5 人",
                         {{"limit", kMaxWorkspaceMembers}});
    const std::int64_t now = clock_.nowMs();
    const std::string id = random_.uuid();
    // member_id stays NULL and joined_seq 0 until the invitation is accepted; position works like
    // the workspace position, per workspace.
    c.run(
        "INSERT INTO workspace_shares (id, workspace_id, member_email, member_email_key,"
        " member_id, status, joined_seq, position, created_at, updated_at)"
        " VALUES ($1, $2, $3, $4, NULL, $5, 0,"
        " (SELECT COALESCE(MAX(position), 0) + 1 FROM workspace_shares WHERE workspace_id = $2),"
        " $6, $6)",
        {id, workspaceId, email, key, std::string(kPending), now});
    share = shareJson(c.run(std::string(kShareSelect) + " WHERE s.id = $1", {id}).first());
  });
  return share;
}

Json WorkspaceStore::accept(const std::string& userId, const std::string& shareId) {
  if (!isPlausibleId(shareId)) throw shareNotFound();
  Json share;
  db_.transaction([&](Connection& c) {
    const std::int64_t now = clock_.nowMs();
    // First, before anything is read: the stamp of the joining is then in commit order with every
    // record write (sync/record_store.cpp reads the scope from the beginning for a cursor before
    // it).
    ChangeLog log(c, random_, now, userId);
    // The match is on the caller's address key, so only the addressee can accept. A share of a
    // deleted workspace is not found.
    const QueryResult found = c.run(
        "SELECT s.status, s.member_id FROM workspace_shares s"
        " JOIN workspaces w ON w.id = s.workspace_id"
        " WHERE s.id = $1 AND s.member_email_key = $2 AND w.deleted_at IS NULL",
        {shareId, callerEmailKey(c, userId)});
    if (found.empty()) throw shareNotFound();
    // Writes only when the share is not already active for this caller, so accepting twice keeps
    // the first joined_seq. A share that is active under another account id is taken over by the
    // caller.
    if (found.first().text(0) != kActive || found.first().text(1) != userId) {
      c.run(
          "UPDATE workspace_shares SET status = $2, member_id = $3, joined_seq = $4,"
          " updated_at = $5 WHERE id = $1",
          {shareId, std::string(kActive), userId, log.stamp(), now});
    }
    share = shareJson(c.run(std::string(kShareSelect) + " WHERE s.id = $1", {shareId}).first());
  });
  return share;
}

void WorkspaceStore::decline(const std::string& userId, const std::string& shareId) {
  if (!isPlausibleId(shareId)) throw shareNotFound();
  db_.transaction([&](Connection& c) {
    ChangeLog clockLock(c, random_, clock_.nowMs(), userId);
    const QueryResult r =
        c.run("DELETE FROM workspace_shares WHERE id = $1 AND member_email_key = $2",
              {shareId, callerEmailKey(c, userId)});
    if (r.changes == 0) throw shareNotFound();
  });
}

void WorkspaceStore::revoke(const std::string& userId, const std::string& shareId) {
  if (!isPlausibleId(shareId)) throw shareNotFound();
  db_.transaction([&](Connection& c) {
    ChangeLog clockLock(c, random_, clock_.nowMs(), userId);
    // Ownership is checked through the subquery, which does not look at deleted_at; a share of
    // another account's workspace deletes nothing and gets 404.
    const QueryResult r = c.run(
        "DELETE FROM workspace_shares WHERE id = $1 AND workspace_id IN"
        " (SELECT id FROM workspaces WHERE owner_id = $2)",
        {shareId, userId});
    if (r.changes == 0) throw shareNotFound();
  });
}

}  // namespace tessaly::service

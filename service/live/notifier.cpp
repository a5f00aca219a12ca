/*
 * Carries news of committed pushes to live channels. A PushAnnouncement installs itself as the
 * thread's ChangeObserver and, for each scope a transaction touches, works out the reading
 * accounts through scopeReaders. On PostgreSQL it issues them as one or more pg_notify payloads
 * that encodeChangeNotice splits to fit the size limit. On other backends it keeps them until
 * committed and hands them to the registry directly. ChangeNotifier owns the PostgreSQL listener,
 * decodes each payload it receives and passes the accounts to the registry.
 */
#include "live/notifier.h"

#include <nlohmann/json.hpp>

#include "sync/access.h"

namespace tessaly::service {
namespace {

constexpr std::string_view kPersonalPrefix = "user:";
constexpr std::string_view kWorkspacePrefix = "ws:";

std::string payload(const ChangeNotice& notice, std::size_t from, std::size_t to) {
  nlohmann::json j = {{"o", notice.originUser}, {"d", notice.originDevice}};
  nlohmann::json users = nlohmann::json::array();
  for (std::size_t i = from; i < to; ++i) users.push_back(notice.users[i]);
  j["u"] = std::move(users);
  return j.dump();
}

}  // namespace

std::vector<std::string> encodeChangeNotice(const ChangeNotice& notice, std::size_t maxBytes) {
  std::vector<std::string> out;
  // The base size counts "[]" and the two origin fields. The payload for zero accounts gives that
  // size exactly.
  const std::size_t base = payload(notice, 0, 0).size();
  std::size_t from = 0;
  // An empty account list never enters this loop, so it yields no payloads at all.
  while (from < notice.users.size()) {
    // Each account costs its JSON text and a comma; one is always taken, so a notice whose
    // origin alone is over the size still goes out, and PostgreSQL refuses it loudly.
    std::size_t to = from, size = base;
    while (to < notice.users.size()) {
      const std::size_t cost = nlohmann::json(notice.users[to]).dump().size() + 1;
      // The first account's cost includes a comma it does not need, so the estimate is one byte
      // high and payload sizes stay under the limit. Example: with base 45, cost 39 and maxBytes
      // 100, one account makes 84 and a second would make 123, so each payload names a single
      // account.
      if (to > from && size + cost > maxBytes) break;
      size += cost;
      ++to;
    }
    out.push_back(payload(notice, from, to));
    from = to;
  }
  return out;
}

std::optional<ChangeNotice> decodeChangeNotice(std::string_view text) {
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto o = j.find("o"), d = j.find("d"), u = j.find("u");
  // Keys other than o, d and u are ignored, and an empty u array decodes to a notice with no
  // accounts.
  if (o == j.end() || !o->is_string() || d == j.end() || !d->is_string() || u == j.end() ||
      !u->is_array())
    return std::nullopt;
  ChangeNotice notice{o->get<std::string>(), d->get<std::string>(), {}};
  for (const auto& user : *u) {
    // A single non-string entry rejects the whole notice rather than just that entry.
    if (!user.is_string()) return std::nullopt;
    notice.users.push_back(user.get<std::string>());
  }
  return notice;
}

std::vector<std::string> scopeReaders(Connection& c, const std::string& scope) {
  const std::string_view s = scope;
  // Example: "user:abc" is read by the account "abc" alone, with no query. A scope with neither
  // prefix has no readers.
  if (s.starts_with(kPersonalPrefix)) return {std::string(s.substr(kPersonalPrefix.size()))};
  if (!s.starts_with(kWorkspacePrefix)) return {};
  // The same readers WorkspaceScopes::scopesOf (modules/workspaces.cpp) lists the scope for.
  const QueryResult r = c.run(
      "SELECT owner_id FROM workspaces WHERE id = $1"
      " UNION"
      " SELECT s.member_id FROM workspace_shares s JOIN workspaces w ON w.id = s.workspace_id"
      " WHERE s.workspace_id = $1 AND s.status = 'active' AND s.member_id IS NOT NULL"
      " AND w.deleted_at IS NULL",
      {std::string(s.substr(kWorkspacePrefix.size()))});
  std::vector<std::string> readers;
  for (const Row& row : r.rows) readers.push_back(row.text(0));
  return readers;
}

ChangeNotifier::ChangeNotifier(ChannelRegistry& registry, Backend backend,
                               const std::string& databaseUrl)
    : registry_(registry), backend_(backend) {
  if (backend_ != Backend::Postgres) return;
  // The callbacks capture this. The listener is a member, so it is destroyed together with the
  // notifier it calls back into.
  listener_ = std::make_unique<PostgresListener>(
      databaseUrl, std::string(kChangesChannel),
      PostgresListener::Callbacks{
          [this](std::string_view payload) { deliver(payload); },
          // Notices sent while the connection was down are lost: every channel pulls once.
          [this] { registry_.notifyAll(); }});
}

void ChangeNotifier::deliver(std::string_view payload) const {
  // A payload that does not decode is dropped without a word.
  if (const auto notice = decodeChangeNotice(payload))
    registry_.notify(notice->users, notice->originUser, notice->originDevice);
}

PushAnnouncement::PushAnnouncement(const ChangeNotifier* notifier, std::string userId,
                                   std::string deviceId)
    : notifier_(notifier), userId_(std::move(userId)), deviceId_(std::move(deviceId)) {
  // The observer that was installed before is saved so the destructor can put it back. Nested
  // announcements must therefore end in reverse order of creation.
  if (notifier_) outer_ = ChangeObserver::observeThisThread(this);
}

PushAnnouncement::~PushAnnouncement() {
  if (notifier_) ChangeObserver::observeThisThread(outer_);
}

void PushAnnouncement::begun() {
  // Clearing on each begun means a transaction that runs again recomputes everyone from scratch,
  // instead of skipping accounts a discarded run had collected.
  scopes_.clear();
  told_.clear();
}

void PushAnnouncement::touched(Connection& c, const std::string& scope) {
  // A scope touched again in the same run adds no one, and told_ keeps an account from being named
  // twice across scopes.
  if (!scopes_.insert(scope).second) return;
  ChangeNotice notice{userId_, deviceId_, {}};
  // The pushing account always hears of its own stored change (on its other devices).
  if (told_.insert(userId_).second) notice.users.push_back(userId_);
  for (std::string& reader : scopeReaders(c, scope))
    if (told_.insert(reader).second) notice.users.push_back(std::move(reader));
  // On other backends the accounts still collect in told_ for committed to deliver. Only
  // PostgreSQL notifies from inside the transaction.
  if (notice.users.empty() || c.backend() != Backend::Postgres) return;
  for (const std::string& text : encodeChangeNotice(notice))
    c.run("SELECT pg_notify($1, $2)", {std::string(kChangesChannel), text});
}

void PushAnnouncement::committed() {
  // On PostgreSQL the listeners deliver once the NOTIFY commits, so nothing is sent here.
  if (!notifier_ || notifier_->backend() == Backend::Postgres || told_.empty()) return;
  const std::vector<std::string> users(told_.begin(), told_.end());
  notifier_->registry().notify(users, userId_, deviceId_);
}

}  // namespace tessaly::service

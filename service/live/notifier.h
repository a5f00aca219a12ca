// Who hears of a committed push, and how the news travels between service processes.
//
// A push or restore that stores at least one version is announced to every account that can
// read a scope a stored version is in now or was in before: the pushing account, and the owner
// and active members of each workspace touched (sync/access.h). While the push runs, a
// PushAnnouncement observes its ChangeLog (sync/change_log.h) and works out those accounts scope
// by scope, inside the transaction.
//
// On PostgreSQL the announcement is a NOTIFY on the channel `tessaly_changes` issued inside the
// push's transaction, so it is delivered when, and only if, the push commits; every process
// (the one that served the push too) LISTENs on its own connection (store/pg_listener.h) and
// tells its open channels. On SQLite there is one process, and the announcement is handed to
// the channels right after the commit.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "live/channel_registry.h"
#include "store/database.h"
#include "store/pg_listener.h"
#include "sync/change_log.h"

namespace tessaly::service {

inline constexpr std::string_view kChangesChannel = "tessaly_changes";
// PostgreSQL refuses payloads of 8,000 bytes or more; a notice over this is split.
inline constexpr std::size_t kMaxNoticeBytes = 7000;

// Whom to tell and whose push it was. As a NOTIFY payload, compact JSON:
// {"o": origin account, "d": origin device, "u": [accounts to tell]}.
struct ChangeNotice {
  std::string originUser;
  std::string originDevice;
  std::vector<std::string> users;
};

// The payloads of one notice: as few as fit in `maxBytes` each, together naming every account.
std::vector<std::string> encodeChangeNotice(const ChangeNotice& notice,
                                            std::size_t maxBytes = kMaxNoticeBytes);
// Nothing for a payload of another shape.
std::optional<ChangeNotice> decodeChangeNotice(std::string_view payload);

// The accounts that read this scope: the account of a personal scope; the owner of a workspace
// (also once deleted) and its active members while it is live.
std::vector<std::string> scopeReaders(Connection& c, const std::string& scope);

class ChangeNotifier {
 public:
  // With PostgreSQL, listens on `databaseUrl` from now until destroyed.
  ChangeNotifier(ChannelRegistry& registry, Backend backend, const std::string& databaseUrl);

  ChannelRegistry& registry() const { return registry_; }
  Backend backend() const { return backend_; }
  // Whether the notifications of other processes reach this one now (always with SQLite).
  bool listening() const { return !listener_ || listener_->listening(); }
  // Hands a received payload to the channels.
  void deliver(std::string_view payload) const;

 private:
  ChannelRegistry& registry_;
  const Backend backend_;
  std::unique_ptr<PostgresListener> listener_;
};

// Observes the pushes and restores this thread runs while it lives. Made with no notifier, it
// does nothing.
class PushAnnouncement final : public ChangeObserver {
 public:
  PushAnnouncement(const ChangeNotifier* notifier, std::string userId, std::string deviceId);
  ~PushAnnouncement() override;
  PushAnnouncement(const PushAnnouncement&) = delete;
  PushAnnouncement& operator=(const PushAnnouncement&) = delete;

  // The transaction committed: with SQLite the channels are told now (with PostgreSQL they
  // already are, through the listeners).
  void committed();

  void begun() override;
  void touched(Connection& c, const std::string& scope) override;

 private:
  const ChangeNotifier* notifier_;
  const std::string userId_;
  const std::string deviceId_;
  ChangeObserver* outer_ = nullptr;
  // Of the transaction's current run.
  std::set<std::string> scopes_;
  std::set<std::string> told_;
};

}  // namespace tessaly::service

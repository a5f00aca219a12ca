// Global search over the synchronised records an account may read: task content, reminder content
// and countdown-day titles, matched case-insensitively as substrings (modules/search_text.h).
//
// The index. Each live record of the three kinds with a non-empty text has one row in
// `search_docs`: its kind, id, scope, `updated_at` and folded text. Its terms (characters and
// character pairs) and a token naming its scope and kind are indexed over that row:
//   - SQLite: a contentless FTS5 table `search_terms` whose rowid is the row's `doc`. `doc` is
//     `updated_at` (up to 2^43 - 1 ms, about the year 2248; later times count as that) times 2^20
//     plus a slot free among the records of that millisecond, so FTS5 hands out a list's matches
//     newest first by itself and the first `limit` of them are all a query reads.
//   - PostgreSQL: a `terms` array on the row with a GIN index, beside a B-tree index of
//     (scope, kind, updated_at, id): the planner reads a common term's records newest first from
//     the B-tree and a rare one's from the GIN index, by the statistics it keeps.
// A lookup asks for the records of one scope and kind carrying every term of the query, and keeps
// those whose folded text contains the folded query: results are exact.
//
// The index is kept current inside the transaction that writes each version (SearchIndex is the
// RecordIndex of sync/record_index.h): a new text replaces the old terms, a tombstone or an
// emptied text removes the row, a move to another scope moves the row. Records stored before the
// index existed are indexed once at start (SearchIndex::backfill).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/database.h"
#include "sync/access.h"
#include "sync/record_index.h"

namespace tessaly::service {

inline constexpr std::size_t kSearchQueryMaxLength = 100;
inline constexpr int kSearchMaxLimit = 50;

class SearchIndex final : public RecordIndex {
 public:
  void recordStored(Connection& c, std::string_view kind, const std::string& id,
                    const std::string& scope, std::int64_t updatedAt, bool deleted,
                    const std::string& body, bool replaced,
                    const nlohmann::ordered_json* record) const override;
  // A push's versions in a few statements per table rather than a few per record.
  void recordsStored(Connection& c, std::span<const StoredVersion> versions) const override;

  // Indexes every record already stored, once for the database: the first start after the
  // index's migration does it, in one transaction holding the change clock's lock, so no push
  // writes in between and instances starting together do it once.
  void backfill(Database& db) const;
};

// The query trimmed (as JavaScript's trim): 400 query_required when empty, query_too_long over
// kSearchQueryMaxLength characters, invalid_query when it is not UTF-8.
std::string checkedSearchQuery(std::string_view raw);
// The `limit` parameter: kSearchMaxLimit when absent, else clamped to 1 … kSearchMaxLimit; 400
// invalid_limit when it is not a whole number.
int searchLimit(std::string_view raw);

class SearchStore {
 public:
  SearchStore(Database& db, const WorkspaceAccess& access);

  // The answer's `data` as JSON text: {"tasks", "reminders", "anniversaries"}, each at most
  // `limit` live records as stored, newest `updated_at` first, from every scope the account may
  // read (WorkspaceAccess::scopesOf). `query` is checked (checkedSearchQuery).
  std::string search(const std::string& userId, std::string_view query, int limit) const;

 private:
  Database& db_;
  const WorkspaceAccess& access_;
};

}  // namespace tessaly::service

#include "modules/search_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <tuple>

#include "accounts/credentials.h"
#include "api/envelope.h"
#include "api/service_error.h"
#include "modules/search_text.h"
#include "sync/account_rules.h"
#include "sync/merge.h"

namespace tessaly::service {
namespace {

using sync::RecordKind;

// The kinds search finds and the field each is found by, in the order of the answer.
struct Searched {
  RecordKind kind;
  const char* field;
};
constexpr std::array<Searched, 3> kSearched{{{RecordKind::Task, "content"},
                                             {RecordKind::Reminder, "content"},
                                             {RecordKind::Anniversary, "title"}}};

const char* searchedField(std::string_view kind) {
  for (const Searched& s : kSearched)
    if (sync::kindName(s.kind) == kind) return s.field;
  return nullptr;
}

// The folded text a record is found by; empty when it is deleted or has none.
std::string indexedText(const Json& record, const char* field) {
  if (!record.is_object() || sync::isDeleted(record)) return {};
  const auto it = record.find(field);
  if (it == record.end() || !it->is_string()) return {};
  return foldForSearch(it->get_ref<const std::string&>());
}

std::string joined(const std::vector<std::string>& terms, std::string_view separator) {
  std::string out;
  for (const std::string& t : terms) {
    if (!out.empty()) out += separator;
    out += t;
  }
  return out;
}

// What a record is found by in the FTS5 table: the terms of its text and its list token.
std::string sqliteTokens(std::string_view scope, std::string_view kind, std::string_view text) {
  return joined(textTerms(text), " ") + " " + listTerm(scope, kind);
}

// An array literal of tokens, which hold only letters and digits.
std::string pgArray(const std::vector<std::string>& tokens) {
  return "{" + joined(tokens, ",") + "}";
}

// SQLite: the rowid order of search_terms is the answer's order (search_store.h).
constexpr int kSlotBits = 20;
constexpr std::int64_t kSlotMask = (std::int64_t{1} << kSlotBits) - 1;
constexpr std::int64_t kMaxOrderedTime = (std::int64_t{1} << 43) - 1;

std::int64_t firstSlot(std::string_view kind, std::string_view id) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a: spreads records of one millisecond
  for (const char ch : kind) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  for (const char ch : id) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  return static_cast<std::int64_t>(h & kSlotMask);
}

// Stores the row under a free `doc` of its time and returns it.
std::int64_t insertDoc(Connection& c, const std::string& kind, const std::string& id,
                       const std::string& scope, std::int64_t updatedAt, const std::string& text) {
  std::int64_t time = std::clamp<std::int64_t>(updatedAt, 0, kMaxOrderedTime);
  const std::int64_t slot = firstSlot(kind, id);
  for (;;) {
    // A millisecond whose probed slots are all taken (only a flood of records with one time can
    // do that) passes the record on to the millisecond before: its place among equals moves a
    // little, never its match.
    for (std::int64_t step = 0; step < 64; ++step) {
      const std::int64_t doc = (time << kSlotBits) | ((slot + step * 7919) & kSlotMask);
      if (c.run("INSERT INTO search_docs (doc, kind, id, scope, updated_at, text)"
                " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (doc) DO NOTHING",
                {doc, kind, id, scope, updatedAt, text})
              .changes == 1)
        return doc;
    }
    if (time == 0) throw DatabaseError("no free place in the search index");
    --time;
  }
}

void storeSqlite(Connection& c, std::string_view kind, const std::string& id,
                 const std::string& scope, std::int64_t updatedAt, const std::string& text,
                 bool replaced) {
  const std::string kindText(kind);
  if (replaced) {
    const QueryResult old = c.run(
        "SELECT doc, scope, text FROM search_docs WHERE kind = $1 AND id = $2", {kindText, id});
    if (!old.empty()) {
      const Row& o = old.first();
      // A contentless FTS5 table forgets a row by being told the tokens it was stored with.
      c.run("INSERT INTO search_terms (search_terms, rowid, terms) VALUES ('delete', $1, $2)",
            {o.integer(0), sqliteTokens(o.text(1), kind, o.text(2))});
      c.run("DELETE FROM search_docs WHERE doc = $1", {o.integer(0)});
    }
  }
  if (text.empty()) return;
  const std::int64_t doc = insertDoc(c, kindText, id, scope, updatedAt, text);
  c.run("INSERT INTO search_terms (rowid, terms) VALUES ($1, $2)",
        {doc, sqliteTokens(scope, kind, text)});
}

void storePostgres(Connection& c, std::string_view kind, const std::string& id,
                   const std::string& scope, std::int64_t updatedAt, const std::string& text,
                   bool replaced) {
  if (text.empty()) {
    if (replaced)
      c.run("DELETE FROM search_docs WHERE kind = $1 AND id = $2", {std::string(kind), id});
    return;
  }
  c.run(
      "INSERT INTO search_docs (kind, id, scope, updated_at, text, terms)"
      " VALUES ($1, $2, $3, $4, $5, $6::text[])"
      " ON CONFLICT (kind, id) DO UPDATE SET scope = excluded.scope,"
      " updated_at = excluded.updated_at, text = excluded.text, terms = excluded.terms",
      {std::string(kind), id, scope, updatedAt, text, pgArray(textTerms(text))});
}

void store(Connection& c, std::string_view kind, const std::string& id, const std::string& scope,
           std::int64_t updatedAt, const std::string& text, bool replaced) {
  if (c.backend() == Backend::Sqlite) {
    storeSqlite(c, kind, id, scope, updatedAt, text, replaced);
  } else {
    storePostgres(c, kind, id, scope, updatedAt, text, replaced);
  }
}

// A version with the text it is found by.
struct Indexed {
  const StoredVersion* version;
  std::string text;
};

// storeSqlite for many records, none of them twice: the old rows of the replaced ones are read,
// forgotten and deleted together, and the new rows inserted together.
void storeSqliteAll(Connection& c, const std::vector<Indexed>& items) {
  std::map<std::string_view, std::vector<std::string>> replacedIds;
  for (const Indexed& item : items)
    if (item.version->replaced) replacedIds[item.version->kind].push_back(item.version->id);
  std::vector<SqlValue> forget;
  Json gone = Json::array();
  for (const auto& [kind, ids] : replacedIds) {
    const QueryResult old = c.run(
        "SELECT doc, scope, text FROM search_docs"
        " WHERE kind = $1 AND id IN (SELECT value FROM json_each($2))",
        {std::string(kind), Json(ids).dump()});
    for (const Row& o : old.rows) {
      // A contentless FTS5 table forgets a row by being told the tokens it was stored with.
      forget.insert(forget.end(), {std::string("delete"), o.integer(0),
                                   sqliteTokens(o.text(1), kind, o.text(2))});
      gone.push_back(o.integer(0));
    }
  }
  if (!forget.empty()) {
    insertRows(c, "INSERT INTO search_terms (search_terms, rowid, terms)", "($, $, $)", "", forget);
    c.run("DELETE FROM search_docs WHERE doc IN (SELECT value FROM json_each($1))", {gone.dump()});
  }

  // Each row first tries the first slot of its time; the few that find it taken probe on, one
  // by one, as insertDoc does.
  std::vector<SqlValue> rows;
  std::vector<const Indexed*> probing;
  std::map<std::int64_t, const Indexed*> byDoc;
  for (const Indexed& item : items) {
    if (item.text.empty()) continue;
    const StoredVersion& v = *item.version;
    const std::int64_t time = std::clamp<std::int64_t>(v.updatedAt, 0, kMaxOrderedTime);
    const std::int64_t doc = (time << kSlotBits) | firstSlot(v.kind, v.id);
    // Two of the batch with one first slot: the later one probes on.
    if (!byDoc.emplace(doc, &item).second) {
      probing.push_back(&item);
      continue;
    }
    rows.insert(rows.end(), {doc, std::string(v.kind), v.id, v.scope, v.updatedAt, item.text});
  }
  std::vector<std::pair<std::int64_t, const Indexed*>> stored;
  if (!rows.empty()) {
    const QueryResult inserted =
        insertRows(c, "INSERT INTO search_docs (doc, kind, id, scope, updated_at, text)",
                   "($, $, $, $, $, $)", "ON CONFLICT (doc) DO NOTHING RETURNING doc", rows);
    std::set<std::int64_t> took;
    for (const Row& row : inserted.rows) took.insert(row.integer(0));
    for (const auto& [doc, item] : byDoc) {
      if (took.contains(doc)) {
        stored.emplace_back(doc, item);
      } else {
        probing.push_back(item);
      }
    }
  }
  for (const Indexed* item : probing) {
    const StoredVersion& v = *item->version;
    stored.emplace_back(insertDoc(c, std::string(v.kind), v.id, v.scope, v.updatedAt, item->text),
                        item);
  }
  std::vector<SqlValue> terms;
  for (const auto& [doc, item] : stored)
    terms.insert(terms.end(),
                 {doc, sqliteTokens(item->version->scope, item->version->kind, item->text)});
  if (!terms.empty()) insertRows(c, "INSERT INTO search_terms (rowid, terms)", "($, $)", "", terms);
}

// storePostgres for many records, none of them twice.
void storePostgresAll(Connection& c, const std::vector<Indexed>& items) {
  std::vector<SqlValue> rows;
  for (const Indexed& item : items) {
    const StoredVersion& v = *item.version;
    if (item.text.empty()) {
      if (v.replaced)
        c.run("DELETE FROM search_docs WHERE kind = $1 AND id = $2", {std::string(v.kind), v.id});
      continue;
    }
    rows.insert(rows.end(), {std::string(v.kind), v.id, v.scope, v.updatedAt, item.text,
                             pgArray(textTerms(item.text))});
  }
  if (rows.empty()) return;
  insertRows(c, "INSERT INTO search_docs (kind, id, scope, updated_at, text, terms)",
             "($, $, $, $, $, $::text[])",
             "ON CONFLICT (kind, id) DO UPDATE SET scope = excluded.scope,"
             " updated_at = excluded.updated_at, text = excluded.text, terms = excluded.terms",
             rows);
}

ServiceError queryError(const char* code, const std::string& message, Json data = nullptr) {
  return ServiceError(400, code, message, std::move(data));
}

}  // namespace

void SearchIndex::recordStored(Connection& c, std::string_view kind, const std::string& id,
                               const std::string& scope, std::int64_t updatedAt, bool deleted,
                               const std::string& body, bool replaced,
                               const nlohmann::ordered_json* record) const {
  const char* field = searchedField(kind);
  if (!field) return;
  std::string text;
  if (!deleted) {
    text = record ? indexedText(*record, field)
                  : indexedText(Json::parse(body, nullptr, /*allow_exceptions=*/false), field);
  }
  store(c, kind, id, scope, updatedAt, text, replaced);
}

void SearchIndex::recordsStored(Connection& c, std::span<const StoredVersion> versions) const {
  std::vector<Indexed> items;
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const StoredVersion& v : versions) {
    const char* field = searchedField(v.kind);
    if (!field) continue;
    // A record stored twice in one batch: its second row replaces its first, one after the other.
    if (!seen.emplace(v.kind, v.id).second) return RecordIndex::recordsStored(c, versions);
    std::string text;
    if (!v.deleted) {
      text = v.record
                 ? indexedText(*v.record, field)
                 : indexedText(Json::parse(v.body, nullptr, /*allow_exceptions=*/false), field);
    }
    // Nothing to add and nothing to take away.
    if (text.empty() && !v.replaced) continue;
    items.push_back({&v, std::move(text)});
  }
  if (items.empty()) return;
  if (c.backend() == Backend::Sqlite) {
    storeSqliteAll(c, items);
  } else {
    storePostgresAll(c, items);
  }
}

void SearchIndex::backfill(Database& db) const {
  db.transaction([&](Connection& c) {
    if (c.backend() == Backend::Postgres)
      c.run("SELECT value FROM sync_clock WHERE id = 1 FOR UPDATE");
    if (c.run("SELECT backfilled FROM search_state WHERE id = 1").first().integer(0) != 0) return;
    for (const Searched& s : kSearched) {
      const std::string kind(sync::kindName(s.kind));
      // In pages by id, so a large database is never read into memory at once.
      std::string after;
      for (;;) {
        const QueryResult page = c.run(
            "SELECT id, scope, updated_at, body FROM sync_records"
            " WHERE kind = $1 AND id > $2 ORDER BY id LIMIT 1000",
            {kind, after});
        for (const Row& row : page.rows) {
          const Json record = Json::parse(row.text(3), nullptr, /*allow_exceptions=*/false);
          store(c, kind, row.text(0), row.text(1), row.integer(2), indexedText(record, s.field),
                /*replaced=*/true);
        }
        if (page.rows.size() < 1000) break;
        after = page.rows.back().text(0);
      }
    }
    c.run("UPDATE search_state SET backfilled = 1 WHERE id = 1");
    // The planner's choice between the two indexes needs statistics of the terms.
    if (c.backend() == Backend::Postgres) c.run("ANALYZE search_docs");
  });
}

std::string checkedSearchQuery(std::string_view raw) {
  if (!isValidUtf8(raw)) throw queryError("invalid_query", "搜索关键词不是有效的文字");
  std::string query = trimText(raw);
  if (query.empty()) throw queryError("query_required", "请输入搜索关键词");
  if (sync::characterCount(query) > kSearchQueryMaxLength)
    throw queryError("query_too_long",
                     "搜索关键词最多 " + std::to_string(kSearchQueryMaxLength) + " 个字",
                     {{"limit", kSearchQueryMaxLength}});
  return query;
}

int searchLimit(std::string_view raw) {
  if (raw.empty()) return kSearchMaxLimit;
  const bool negative = raw.front() == '-';
  const std::string_view digits = negative ? raw.substr(1) : raw;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    throw queryError("invalid_limit", "字段 limit 须为整数", {{"field", "limit"}});
  if (negative) return 1;
  if (digits.size() > 6) return kSearchMaxLimit;
  int n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return std::clamp(n, 1, kSearchMaxLimit);
}

SearchStore::SearchStore(Database& db, const WorkspaceAccess& access) : db_(db), access_(access) {}

std::string SearchStore::search(const std::string& userId, std::string_view query,
                                int limit) const {
  const std::string folded = foldForSearch(query);
  const std::vector<std::string> terms = queryTerms(folded);
  const std::string personal = personalScope(userId);
  struct Hit {
    std::int64_t updatedAt;
    std::string id;
    std::string body;
  };
  std::array<std::vector<Hit>, kSearched.size()> hits;
  db_.read([&](Connection& c) {
    const bool sqlite = c.backend() == Backend::Sqlite;
    for (const UsableScope& usable : access_.scopesOf(c, userId)) {
      for (std::size_t k = 0; k < kSearched.size(); ++k) {
        const RecordKind kind = kSearched[k].kind;
        // Private kinds are always stored in their writer's own scope (sync/access.h).
        if (!isSharedKind(kind) && usable.scope != personal) continue;
        const std::string kindText(sync::kindName(kind));
        const QueryResult r =
            sqlite ? c.run(
                         "SELECT r.body, d.updated_at, d.id FROM search_terms"
                         " JOIN search_docs d ON d.doc = search_terms.rowid"
                         " JOIN sync_records r ON r.kind = d.kind AND r.id = d.id"
                         " WHERE search_terms MATCH $1 AND d.scope = $2 AND d.kind = $3"
                         " AND instr(d.text, $4) > 0"
                         " ORDER BY search_terms.rowid DESC LIMIT $5",
                         {joined(terms, " AND ") + " AND " + listTerm(usable.scope, kindText),
                          usable.scope, kindText, folded, std::int64_t{limit}})
                   : c.run(
                         "SELECT r.body, d.updated_at, d.id FROM search_docs d"
                         " JOIN sync_records r ON r.kind = d.kind AND r.id = d.id"
                         " WHERE d.terms @> $1::text[] AND d.scope = $2 AND d.kind = $3"
                         " AND strpos(d.text, $4) > 0"
                         " ORDER BY d.updated_at DESC, d.id DESC LIMIT $5",
                         {pgArray(terms), usable.scope, kindText, folded, std::int64_t{limit}});
        for (const Row& row : r.rows) hits[k].push_back({row.integer(1), row.text(2), row.text(0)});
      }
    }
  });

  std::string out = "{";
  for (std::size_t k = 0; k < kSearched.size(); ++k) {
    std::vector<Hit>& list = hits[k];
    // Each scope gave its newest `limit`; the newest `limit` of all of them are among those.
    std::stable_sort(list.begin(), list.end(), [](const Hit& a, const Hit& b) {
      return a.updatedAt != b.updatedAt ? a.updatedAt > b.updatedAt : a.id > b.id;
    });
    if (list.size() > static_cast<std::size_t>(limit)) list.resize(static_cast<std::size_t>(limit));
    if (k) out += ',';
    out += '"';
    out += sync::wireArrayName(kSearched[k].kind);
    out += "\":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      out += list[i].body;
    }
    out += ']';
  }
  out += '}';
  return out;
}

}  // namespace tessaly::service

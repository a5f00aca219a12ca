#include "modules/class_config.h"

#include <algorithm>
#include <optional>

#include "accounts/credentials.h"
#include "api/service_error.h"
#include "calendar/date_key.h"
#include "modules/timetable.h"

namespace tessaly::service {
namespace {

constexpr const char* kColumns = "id, user_id, term_start, term_weeks, periods, updated_at";

// A save is retried only when another save of the same account changed the row between this
// one's read and its write; the next round then sees that row and refuses or overwrites it.
constexpr int kSaveRounds = 3;

Json rowJson(const Row& row) {
  // The periods are our own JSON text; should a row ever hold something else, the
  // configuration still reads, with no periods (the interface then shows the default template).
  Json periods = Json::parse(row.text(4), nullptr, /*allow_exceptions=*/false);
  if (!periods.is_array()) periods = Json::array();
  return Json{{"id", row.text(0)},
              {"user_id", row.text(1)},
              {"term_start", row.text(2)},
              {"term_weeks", row.integer(3)},
              {"periods", std::move(periods)},
              {"updated_at", row.integer(5)}};
}

std::optional<Json> firstRow(const QueryResult& r) {
  if (r.empty()) return std::nullopt;
  return rowJson(r.first());
}

// A whole-number member; nothing when it is absent or not a whole number from 0 up, and 400
// invalid_field when it is not a number at all.
std::optional<std::int64_t> wholeNumber(const BodyFields& f, const char* name) {
  if (!f.number(name)) return std::nullopt;
  const Json& v = *f.member(name);
  if (!isWholeNumber(v)) return std::nullopt;
  return v.get<std::int64_t>();
}

std::optional<Json> storedConfig(Connection& c, const std::string& userId) {
  return firstRow(c.run(
      std::string("SELECT ") + kColumns + " FROM class_configs WHERE user_id = $1", {userId}));
}

Json checkedPeriod(const Json& period, std::size_t index) {
  const std::string path = "periods[" + std::to_string(index) + "]";
  if (!period.is_object()) throw fieldTypeError(path);
  const BodyFields f(period, path + ".");
  std::string name = f.text("name");
  const std::string start = f.text("start");
  const std::string end = f.text("end");
  if (utf16Length(name) > kMaxPeriodNameLength)
    throw ServiceError(400, "period_name_too_long", "节次名称最多 20 字", {{"index", index}});
  // Both are "HH:MM" with two digits each, so text order is time order.
  if (!modules::isClockTime(start) || !modules::isClockTime(end) || !(start < end))
    throw ServiceError(400, "invalid_period", "节次时间不合法：需 HH:MM 且开始早于结束",
                       {{"index", index}});
  return Json{{"name", std::move(name)}, {"start", start}, {"end", end}};
}

}  // namespace

ClassConfigEdit parseClassConfigEdit(const BodyFields& f) {
  ClassConfigEdit edit;
  edit.termStart = f.text("term_start");
  if (!edit.termStart.empty() && !calendar::isValidDateKey(edit.termStart))
    throw ServiceError(400, "invalid_term_start", "学期起始日须为有效日期（YYYY-MM-DD）");

  const auto weeks = wholeNumber(f, "term_weeks");
  if (!weeks || *weeks < 1 || *weeks > kMaxTermWeeks)
    throw ServiceError(400, "invalid_term_weeks", "总周数应在 1–60 之间");
  edit.termWeeks = *weeks;

  if (const Json* periods = f.member("periods")) {
    if (!periods->is_array()) throw fieldTypeError(f.fieldName("periods"));
    if (periods->size() > kMaxPeriods)
      throw ServiceError(400, "too_many_periods", "节次最多 30 节", {{"limit", kMaxPeriods}});
    for (std::size_t i = 0; i < periods->size(); ++i)
      edit.periods.push_back(checkedPeriod((*periods)[i], i));
  }

  const auto base = wholeNumber(f, "updated_at");
  if (!base) throw ServiceError(400, "invalid_updated_at", "字段 updated_at 须为不小于 0 的整数");
  edit.baseUpdatedAt = *base;
  return edit;
}

ClassConfigStore::ClassConfigStore(Database& db, const Clock& clock, Random& random)
    : db_(db), clock_(clock), random_(random) {}

Json ClassConfigStore::find(const std::string& userId) {
  std::optional<Json> found;
  db_.read([&](Connection& c) { found = storedConfig(c, userId); });
  return found.value_or(Json(nullptr));
}

Json ClassConfigStore::save(const std::string& userId, const ClassConfigEdit& edit) {
  const std::string periods = edit.periods.dump();
  Json saved;
  Json conflict;
  db_.transaction([&](Connection& c) {
    saved = nullptr;
    conflict = nullptr;
    const std::int64_t now = clock_.nowMs();
    for (int round = 0; round < kSaveRounds; ++round) {
      const auto stored = storedConfig(c, userId);
      if (!stored) {
        // A first save: whatever it started from, it was the built-in default.
        if (auto inserted = firstRow(
                c.run(std::string("INSERT INTO class_configs (") + kColumns +
                          ") VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (user_id) DO NOTHING"
                          " RETURNING " +
                          kColumns,
                      {random_.uuid(), userId, edit.termStart, edit.termWeeks, periods, now}))) {
          saved = std::move(*inserted);
          return;
        }
        continue;  // another first save of this account came in between
      }
      const std::int64_t storedAt = stored->at("updated_at");
      if (storedAt != edit.baseUpdatedAt) {
        conflict = *stored;
        return;
      }
      if (auto updated = firstRow(
              c.run(std::string("UPDATE class_configs SET term_start = $3, term_weeks = $4,"
                                " periods = $5, updated_at = $6"
                                " WHERE user_id = $1 AND updated_at = $2 RETURNING ") +
                        kColumns,
                    {userId, storedAt, edit.termStart, edit.termWeeks, periods,
                     std::max(now, storedAt + 1)}))) {
        saved = std::move(*updated);
        return;
      }
      // Another save replaced the version between the read and the write: read it again.
    }
    throw DatabaseError("the timetable configuration kept changing during a save");
  });
  if (!conflict.is_null())
    throw ServiceError(409, "class_config_conflict", "课表配置已在另一端更新，请刷新后再保存",
                       {{"class_config", conflict}});
  return saved;
}

}  // namespace tessaly::service

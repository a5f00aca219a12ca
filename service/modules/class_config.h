// The timetable configuration of each account: the term's first Monday, its number of weeks and
// the period template. One row per account, kept apart from the synchronised records and saved
// with an optimistic version check instead of a merge:
//
//   a save names the `updated_at` of the version its edit started from. While nothing is stored
//   any version is accepted (the first edit starts from the built-in default, version 0); once
//   a configuration is stored the named version must be the stored one, or the save is refused
//   with 409 and the stored version in `data.class_config`, so the device shows it and the user
//   saves again on top of it.
//
// The check and the write are one conditional statement per case (an UPDATE that matches only
// the named version, an INSERT that does nothing when a row appeared meanwhile), so of two saves
// from the same version exactly one wins on either backend. Every stored version has an
// `updated_at` greater than the one it replaced, also when two saves fall in one millisecond or
// the service's clock went back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/envelope.h"
#include "api/fields.h"
#include "shell/clock.h"
#include "shell/random.h"
#include "store/database.h"

namespace tessaly::service {

inline constexpr std::int64_t kMaxTermWeeks = 60;
inline constexpr std::size_t kMaxPeriods = 30;
// UTF-16 code units, as the interface's text field counts them (an emoji is 2): the one length of
// the service that is not the core's character count.
inline constexpr std::size_t kMaxPeriodNameLength = 20;

// A save request that passed every check.
struct ClassConfigEdit {
  std::string termStart;  // "YYYY-MM-DD" of a real date, or empty for no term
  std::int64_t termWeeks = 16;
  Json periods = Json::array();  // [{"name", "start", "end"}], nothing else kept
  std::int64_t baseUpdatedAt = 0;
};

// Checks the body of PUT /class-config; throws ServiceError (400) naming the first problem.
ClassConfigEdit parseClassConfigEdit(const BodyFields& body);

class ClassConfigStore {
 public:
  ClassConfigStore(Database& db, const Clock& clock, Random& random);

  // The account's configuration {id, user_id, term_start, term_weeks, periods, updated_at}, or
  // null when it never saved one.
  Json find(const std::string& userId);

  // Stores the edit as the account's new version and returns it; throws ServiceError 409
  // (class_config_conflict, data {"class_config": the stored version}) when the stored version is
  // not the one the edit started from.
  Json save(const std::string& userId, const ClassConfigEdit& edit);

 private:
  Database& db_;
  const Clock& clock_;
  Random& random_;
};

}  // namespace tessaly::service

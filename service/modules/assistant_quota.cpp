/*
 * Counts assistant requests per account and month in ai_usage: take adds one only while the count
 * is below the quota; giveBack subtracts one, never below zero.
 */
#include "modules/assistant_quota.h"

namespace tessaly::service {

std::optional<std::int64_t> AssistantQuota::take(const std::string& userId,
                                                 const std::string& month, std::int64_t quota) {
  std::optional<std::int64_t> left;
  db_.transaction([&](Connection& c) {
    left.reset();
    c.run(
        "INSERT INTO ai_usage (user_id, month, used) VALUES ($1, $2, 0)"
        " ON CONFLICT (user_id, month) DO NOTHING",
        {userId, month});
    const QueryResult r = c.run(
        "UPDATE ai_usage SET used = used + 1 WHERE user_id = $1 AND month = $2 AND used < $3"
        " RETURNING used",
        {userId, month, quota});
    // Quota 5, used 2: used becomes 3 and left is 2; at used 5 no row matches, so left stays
    // absent.
    if (!r.rows.empty()) left = quota - r.first().integer(0);
  });
  return left;
}

void AssistantQuota::giveBack(const std::string& userId, const std::string& month) {
  db_.run("UPDATE ai_usage SET used = used - 1 WHERE user_id = $1 AND month = $2 AND used > 0",
          {userId, month});
}

}  // namespace tessaly::service

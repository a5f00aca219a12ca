// The assistant's monthly quota: how many requests each account has made in each calendar month
// (table ai_usage, one row per account and month). A request takes its unit before the work and
// gives it back when the work fails on the chat service's side, so concurrent requests can never
// overdraw the quota.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace tessaly::service {

class AssistantQuota {
 public:
  explicit AssistantQuota(Database& db) : db_(db) {}

  // Takes one unit of `month` ("YYYY-MM"); the units left afterwards, or absent when the account
  // has used all `quota` of them already.
  std::optional<std::int64_t> take(const std::string& userId, const std::string& month,
                                   std::int64_t quota);
  void giveBack(const std::string& userId, const std::string& month);

 private:
  Database& db_;
};

}  // namespace tessaly::service

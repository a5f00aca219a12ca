// The WebAssembly boundary for countdown days and the birthday import: what a calendar grid's cells
// show of their labels and the countdown page's cards, each in one call over the whole anniversary
// list; one day's labels over the list (a cell's tooltip), one record's labels for the day panel
// and the digest, and the birthdays of a contacts file; also the category table and the rule
// names the editor shows. The grid's two calls read the label list
// (countdowns::readLabelList), the others the stored records as JSON. Answers follow
// core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "countdowns/countdown.h"
#include "countdowns/vcard.h"
#include "wasm/result.h"

namespace {

using tessaly::wasm::error;
using tessaly::wasm::ok;
using tessaly::wasm::okJson;
using tessaly::wasm::okJsonOr;
namespace countdowns = tessaly::countdowns;

std::string monthSummary(const std::string& labelList, const std::string& firstDay,
                         double dayCount) {
  if (!std::isfinite(dayCount) || std::trunc(dayCount) != dayCount || dayCount < 0 ||
      dayCount > countdowns::kMaxLabelDays)
    return error("day count out of range");
  return okJsonOr(countdowns::monthSummaryJson(labelList, firstDay, static_cast<int>(dayCount)),
                  "not a label list and a date key");
}

std::string categories() {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : countdowns::kCategories)
    list.push_back({{"value", c.value}, {"label", c.label}, {"icon", c.icon}, {"color", c.color}});
  return ok(list);
}

// The refusal carries the reason in Chinese, for the import screen to show as it is.
std::string birthdays(const std::string& text) {
  std::string why;
  const auto json = countdowns::readBirthdaysJson(text, why);
  return json ? okJson(*json) : error(why);
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_countdowns) {
  using emscripten::function;
  function("countdownMonthSummary", &monthSummary);
  function(
      "countdownDayLabels", +[](const std::string& labelList, const std::string& day) {
        return okJsonOr(countdowns::dayLabelsJson(labelList, day),
                        "not a label list and a date key");
      });
  function(
      "countdownCards", +[](const std::string& anniversariesJson, const std::string& today) {
        return okJsonOr(countdowns::countdownCardsJson(anniversariesJson, today),
                        "not an anniversary list and a date key");
      });
  function(
      "milestoneLabels", +[](const std::string& anniversaryJson, const std::string& day) {
        return okJsonOr(countdowns::milestoneLabelsJson(anniversaryJson, day),
                        "not an anniversary and a date key");
      });
  function("countdownCategories", &categories);
  // Every rule has a name: an unknown one is shown as stored.
  function(
      "countdownRuleName", +[](const std::string& rule) { return countdowns::ruleName(rule); });
  function("readBirthdays", &birthdays);
}

#include "calendar/almanac.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <string_view>

#include "calendar/lunar.h"

namespace tessaly::calendar {
namespace {

struct Officer {
  const char* name;
  std::initializer_list<const char*> yi;
  std::initializer_list<const char*> ji;
};

// 建 opens and sets out, 除 clears away, 满 gathers, 平 levels, 定 settles, 执 holds, 破 breaks
// (the month's clash: great undertakings wait), 危 is precarious, 成 completes, 收 harvests,
// 开 opens, 闭 closes.
const Officer kOfficers[] = {
    {"建", {"出行", "上任", "会亲友", "祈福", "求财"}, {"动土", "开仓", "嫁娶", "安葬", "破土"}},
    {"除",
     {"祭祀", "沐浴", "扫舍", "解除", "求医", "治病", "除服"},
     {"嫁娶", "出行", "开市", "移徙"}},
    {"满",
     {"祭祀", "祈福", "开市", "交易", "纳财", "立券"},
     {"安葬", "上任", "栽种", "词讼", "求医"}},
    {"平", {"祭祀", "修造", "平治道涂", "涂泥"}, {"开渠", "栽种", "嫁娶", "出行"}},
    {"定",
     {"祭祀", "祈福", "嫁娶", "纳采", "订盟", "冠笄", "纳畜", "入学"},
     {"词讼", "出行", "求医"}},
    {"执", {"祭祀", "捕捉", "畋猎", "纳采", "修造"}, {"开市", "出行", "移徙", "入宅", "出货财"}},
    {"破",
     {"求医", "治病", "破屋", "坏垣"},
     {"嫁娶", "开市", "出行", "入宅", "安床", "动土", "上梁"}},
    {"危", {"祭祀", "祈福", "安床", "纳畜"}, {"登高", "出行", "乘船", "嫁娶"}},
    {"成", {"嫁娶", "开市", "入学", "纳财", "交易", "入宅", "移徙", "出行"}, {"词讼", "安葬"}},
    {"收", {"纳财", "纳畜", "捕捉", "栽种"}, {"出行", "安葬", "开市", "出货财"}},
    {"开",
     {"开市", "交易", "开光", "入学", "嫁娶", "出行", "修造"},
     {"安葬", "动土", "破土", "伐木"}},
    {"闭", {"筑堤", "塞穴", "补垣", "安葬"}, {"开市", "出行", "求医", "嫁娶", "动土", "开光"}},
};

// Peng Zu's taboos in activity words: 甲不开仓, 乙不栽植, 丙不修灶, 丁不剃头, 戊不受田, 己不破券,
// 庚不经络, 辛不合酱, 壬不汲水, 癸不词讼; 子不问卜, 丑不冠带, 寅不祭祀, 卯不穿井, 辰不哭泣,
// 巳不远行, 午不苫盖, 未不服药, 申不安床, 酉不会客, 戌不乞狗, 亥不嫁娶.
constexpr const char* kStemTaboos[] = {"开仓", "栽种", "修灶", "剃头", "受田",
                                       "破券", "经络", "合酱", "汲水", "词讼"};
constexpr const char* kBranchTaboos[] = {"问卜", "冠带", "祭祀", "穿井",   "哭泣", "出行",
                                         "苫盖", "服药", "安床", "会亲友", "纳畜", "嫁娶"};

// The virtue stem of a month by its branch, in the 三合 groups: 寅午戌 丙, 亥卯未 甲, 申子辰 壬,
// 巳酉丑 庚.
constexpr int kMonthVirtueStem[] = {8, 6, 2, 0, 8, 6, 2, 0, 8, 6, 2, 0};  // 子 … 亥

// 天赦: the one day of each season on which its sexagenary pair is pardoned.
int pardonDay(int monthBranch) {
  switch (monthBranch) {
    case 2:
    case 3:
    case 4:
      return 14;  // 戊寅
    case 5:
    case 6:
    case 7:
      return 30;  // 甲午
    case 8:
    case 9:
    case 10:
      return 44;  // 戊申
    default:
      return 0;  // 甲子
  }
}

// The activities of one list while it is being gathered: pointers to the tables above, compared
// by their text, so that nothing is allocated until the day's lists are final.
class Gathered {
 public:
  bool holds(std::string_view item) const {
    return std::find(items_.begin(), items_.begin() + size_, item) != items_.begin() + size_;
  }
  void addUnique(const char* item) {
    if (!holds(item)) items_[size_++] = item;
  }
  const std::string_view* begin() const { return items_.data(); }
  const std::string_view* end() const { return items_.data() + size_; }
  std::size_t size() const { return size_; }

 private:
  // Large enough for the longest officer list and every addition to it.
  std::array<std::string_view, 16> items_{};
  std::size_t size_ = 0;
};

}  // namespace

int dayOfficer(int monthSexagenary, int daySexagenary) {
  return ((daySexagenary % 12) - (monthSexagenary % 12) + 12) % 12;
}

const char* dayOfficerName(int officer) {
  return officer >= 0 && officer < 12 ? kOfficers[officer].name : "";
}

namespace {

// The lists of a day in a month of the given branch: every rule above reads the month by its
// branch alone.
Almanac gather(int monthBranch, int daySexagenary) {
  Almanac a;
  const auto& officer = kOfficers[dayOfficer(monthBranch, daySexagenary)];

  Gathered ji;
  for (const char* item : officer.ji) ji.addUnique(item);
  ji.addUnique(kStemTaboos[daySexagenary % 10]);
  ji.addUnique(kBranchTaboos[daySexagenary % 12]);

  Gathered yi;
  for (const char* item : officer.yi) yi.addUnique(item);
  if (daySexagenary % 10 == kMonthVirtueStem[monthBranch]) {
    for (const char* item : {"祭祀", "祈福", "修造"}) yi.addUnique(item);
  }
  if (daySexagenary == pardonDay(monthBranch)) {
    for (const char* item : {"祭祀", "祈福", "解除", "求嗣"}) yi.addUnique(item);
  }
  a.ji.assign(ji.begin(), ji.end());
  a.yi.reserve(yi.size());
  for (const auto item : yi) {
    if (!ji.holds(item)) a.yi.emplace_back(item);
  }
  if (a.yi.empty()) a.yi = {"无"};
  return a;
}

// The 720 pairs of month branch and day are few and every calendar view asks for them again and
// again, so each pair is gathered once, when first asked for, and kept for the life of the
// process. A finished pair is published through an atomic pointer, read without a lock.
class AlmanacTable {
 public:
  const Almanac& of(int monthBranch, int daySexagenary) {
    auto& slot = slots_[static_cast<std::size_t>(monthBranch * 60 + daySexagenary)];
    if (const auto* ready = slot.load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto* ready = slot.load(std::memory_order_relaxed)) return *ready;
    const Almanac& made = kept_.emplace_back(gather(monthBranch, daySexagenary));
    slot.store(&made, std::memory_order_release);
    return made;
  }

 private:
  std::array<std::atomic<const Almanac*>, 12 * 60> slots_{};
  std::mutex mutex_;
  std::deque<Almanac> kept_;  // never moves what it holds
};

}  // namespace

Almanac almanacOf(int monthSexagenary, int daySexagenary) {
  if (monthSexagenary < 0 || monthSexagenary >= 60 || daySexagenary < 0 || daySexagenary >= 60)
    return {{"无"}, {"无"}};
  static AlmanacTable table;
  return table.of(monthSexagenary % 12, daySexagenary);
}

std::string chongOf(int daySexagenary) {
  static const auto kClashes = [] {
    std::array<std::string, 60> texts;
    for (int day = 0; day < 60; ++day) {
      // Branch + 6 and stem + 4 at once: 54 steps on in the cycle of sixty.
      const int clash = (day + 54) % 60;
      texts[day] = "(" + sexagenaryName(clash) + ")" + zodiacAnimal(clash % 12);
    }
    return texts;
  }();
  if (daySexagenary < 0 || daySexagenary >= 60) return {};
  return kClashes[static_cast<std::size_t>(daySexagenary)];
}

}  // namespace tessaly::calendar

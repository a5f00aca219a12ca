#include "calendar/almanac.h"

#include <algorithm>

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

void addUnique(std::vector<std::string>& list, const char* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.emplace_back(item);
}

}  // namespace

int dayOfficer(int monthSexagenary, int daySexagenary) {
  return ((daySexagenary % 12) - (monthSexagenary % 12) + 12) % 12;
}

const char* dayOfficerName(int officer) {
  return officer >= 0 && officer < 12 ? kOfficers[officer].name : "";
}

Almanac almanacOf(int monthSexagenary, int daySexagenary) {
  Almanac a;
  if (monthSexagenary < 0 || monthSexagenary >= 60 || daySexagenary < 0 || daySexagenary >= 60) {
    a.yi = {"无"};
    a.ji = {"无"};
    return a;
  }
  const int monthBranch = monthSexagenary % 12;
  const auto& officer = kOfficers[dayOfficer(monthSexagenary, daySexagenary)];

  for (const char* item : officer.ji) addUnique(a.ji, item);
  addUnique(a.ji, kStemTaboos[daySexagenary % 10]);
  addUnique(a.ji, kBranchTaboos[daySexagenary % 12]);

  std::vector<std::string> yi;
  for (const char* item : officer.yi) addUnique(yi, item);
  if (daySexagenary % 10 == kMonthVirtueStem[monthBranch]) {
    for (const char* item : {"祭祀", "祈福", "修造"}) addUnique(yi, item);
  }
  if (daySexagenary == pardonDay(monthBranch)) {
    for (const char* item : {"祭祀", "祈福", "解除", "求嗣"}) addUnique(yi, item);
  }
  for (auto& item : yi) {
    if (std::find(a.ji.begin(), a.ji.end(), item) == a.ji.end()) a.yi.push_back(std::move(item));
  }
  if (a.yi.empty()) a.yi = {"无"};
  return a;
}

std::string chongOf(int daySexagenary) {
  if (daySexagenary < 0 || daySexagenary >= 60) return {};
  // Branch + 6 and stem + 4 at once: 54 steps on in the cycle of sixty.
  const int clash = (daySexagenary + 54) % 60;
  return "(" + sexagenaryName(clash) + ")" + zodiacAnimal(clash % 12);
}

}  // namespace tessaly::calendar

// The almanac (黄历) of a day: the activities it suits (宜) and those it should avoid (忌), and the
// clash (冲) of the day. Our own rule set over the sexagenary names of the month and the day:
//
// 1. The day officer (建除十二值): counting from 建 on the day whose branch equals the month's
//    branch, the twelve officers 建 除 满 平 定 执 破 危 成 收 开 闭 follow the day branches in
//    turn. Each officer brings its customary suitable and unsuitable activities.
// 2. Virtue days add to what a day suits: 月德 (the month's virtue stem: 丙 in 寅午戌 months, 甲 in
//    亥卯未, 壬 in 申子辰, 庚 in 巳酉丑) and 天赦 (戊寅 in spring, 甲午 in summer, 戊申 in autumn,
//    甲子 in winter).
// 3. Peng Zu's taboos (彭祖百忌) of the day's stem and branch add to what it should avoid, and an
//    activity to avoid is never also listed as suitable.
// A list left empty reads "无".
//
// The clash: the branch opposite the day's and the stem the day's stem overcomes, then the animal
// of that branch: a 戊午 day clashes 壬子, "(壬子)鼠".
//
//   almanacOf(12 (丙子 month), 54 (戊午 day)) -> officer 破 (午 opposite the month's 子):
//     yi {"求医", "治病", "破屋", "坏垣"},
//     ji {"嫁娶", "开市", "出行", "入宅", "安床", "动土", "上梁", "受田", "苫盖"}
//   chongOf(54) -> "(壬子)鼠"
#pragma once

#include <string>
#include <vector>

namespace tessaly::calendar {

struct Almanac {
  std::vector<std::string> yi;
  std::vector<std::string> ji;
};

// Day officer 0..11 (建 … 闭) of a day in a month, both as sexagenary numbers 0..59.
int dayOfficer(int monthSexagenary, int daySexagenary);
const char* dayOfficerName(int officer);

Almanac almanacOf(int monthSexagenary, int daySexagenary);

// "(壬子)鼠" for a 戊午 day; empty for a number outside 0..59.
std::string chongOf(int daySexagenary);

}  // namespace tessaly::calendar

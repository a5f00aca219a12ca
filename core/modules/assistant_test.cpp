/*
 * Checks the assistant rules engine against a fixed Thursday: clause cutting, task parsing,
 * reading a task list from outside, and the week's figures with the summary written from them.
 * Most tests are tables of numbered cases, and each failure message names its case. The
 * record-building helper and the UTC day reader are shared by the week-figures test only.
 */
#include "modules/assistant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly::assistant {
namespace {

using Json = nlohmann::ordered_json;
using Clauses = std::vector<std::string>;

// Thursday.
constexpr calendar::CivilDate kToday{2025, 3, 13};

TEST(Assistant, SplitClausesTable) {
  struct Case {
    // Case number, printed on failure so the broken row can be found in the table.
    int n;
    const char* text;
    Clauses clauses;
  };
  const Case cases[] = {
      {1, "明天下午3点开会，周五之前交报告", {"明天下午3点开会", "周五之前交报告"}},
      {2, "买菜。做饭；洗碗!拖地?倒垃圾", {"买菜", "做饭", "洗碗", "拖地", "倒垃圾"}},
      {3, "写周报\n\n发邮件\r\n开会", {"写周报", "发邮件", "开会"}},
      // Joiners cut only between two actions.
      {4, "写周报然后发给老板", {"写周报", "发给老板"}},
      {5, "买牛奶和面包", {"买牛奶和面包"}},
      {6, "开会和后天交报告", {"开会", "后天交报告"}},
      {7, "看电影还有吃火锅", {"看电影", "吃火锅"}},
      {8, "跑步再洗澡", {"跑步", "洗澡"}},
      {9, "再见面再说", {"再见面再说"}},
      {10, "明天和后天都开会", {"明天和后天都开会"}},
      {11, "和同事吃饭", {"和同事吃饭"}},
      {12, "买苹果和香蕉然后明天开会", {"买苹果和香蕉", "明天开会"}},
      // A piece without a title joins the next one, or the one before when it is the last.
      {13, "明天下午3点，开会", {"明天下午3点 开会"}},
      {14, "开会，明天下午3点", {"开会 明天下午3点"}},
      {15, "明天", {"明天"}},
      // Numbers and dates keep their dots and commas; 、 never cuts.
      {16, "2025.3.15交报告", {"2025.3.15交报告"}},
      {17, "报销1,200元", {"报销1,200元"}},
      {18, "买苹果、香蕉、橙子", {"买苹果、香蕉、橙子"}},
      {19, "写报告. 发邮件", {"写报告", "发邮件"}},
      // Nothing, blanks, marks only.
      {20, "", {}},
      {21, " \u3000\n", {}},
      {22, "，，。；", {}},
      {23, "  开会  ", {"开会"}},
  };
  // The comparison is on whole vectors, so clause order, count and the exact text (inner spaces
  // included) must all match.
  for (const Case& c : cases) EXPECT_EQ(splitClauses(c.text, kToday), c.clauses) << "case " << c.n;
}

// Expected tasks list content, date key, time, priority and tags, in the field order of
// ParsedTask.
TEST(Assistant, ParseTasksTable) {
  using Tags = std::vector<std::string>;
  struct Case {
    int n;
    const char* text;
    std::vector<ParsedTask> tasks;
  };
  // Case 2 traced: 写周报 has no date and takes today, 03-13. 下周一 is 03-17 at 09:30. 整理纪要 inherits
  // 03-17 but not 09:30, because only the date carries over.
  const Case cases[] = {
      {1,
       "明天下午3点开会，周五之前交报告",
       {{"开会", "2025-03-14", "15:00", "", {}}, {"交报告", "2025-03-14", "", "", {}}}},
      // Without a date a task takes the one of the task before it, the first one today.
      {2,
       "写周报，下周一9:30例会，然后整理纪要",
       {{"写周报", "2025-03-13", "", "", {}},
        {"例会", "2025-03-17", "09:30", "", {}},
        {"整理纪要", "2025-03-17", "", "", {}}}},
      {3,
       "明天买菜和做饭",
       {{"买菜", "2025-03-14", "", "", {}}, {"做饭", "2025-03-14", "", "", {}}}},
      // Priority words and tags.
      {4, "紧急 写周报 #工作", {{"写周报", "2025-03-13", "", "high", Tags{"工作"}}}},
      {5, "整理照片（不急）", {{"整理照片", "2025-03-13", "", "low", {}}}},
      {6,
       "优先级中 复习英语 #学习 #英语",
       {{"复习英语", "2025-03-13", "", "medium", Tags{"学习", "英语"}}}},
      {7, "交房租（重要）", {{"交房租", "2025-03-13", "", "high", {}}}},
      // Repeat words: the first date stays, the rule does not travel.
      {8, "每周一开例会", {{"开例会", "2025-03-17", "", "", {}}}},
      {9, "每天跑步", {{"跑步", "2025-03-13", "", "", {}}}},
      // Odd inputs: no title, invalid dates left in the text, a time out of range.
      {10, "明天下午3点", {}},
      {11, "2月30日 聚餐", {{"2月30日 聚餐", "2025-03-13", "", "", {}}}},
      {12, "8点七十分 跑步", {{"8点七十分 跑步", "2025-03-13", "", "", {}}}},
      {13, "#工作", {}},
      {14, "", {}},
  };
  // Each case compares the full task list, so a dropped or extra task fails as surely as a wrong
  // field.
  for (const Case& c : cases) EXPECT_EQ(parseTasks(c.text, kToday), c.tasks) << "case " << c.n;
}

TEST(Assistant, ParseTasksBoundsAndBrokenText) {
  std::string many;
  // Sixty clauses of 开会 exceed kMaxParsedTasks, so exactly 50 must come back.
  for (int i = 0; i < 60; ++i) many += "开会，";
  EXPECT_EQ(parseTasks(many, kToday).size(), kMaxParsedTasks);

  std::string chinese;
  // Six hundred characters with no marks or joiners form one clause. 写 is three bytes in UTF-8, so
  // content cut to 500 characters is 1500 bytes, which is what size() counts.
  for (int i = 0; i < 600; ++i) chinese += "写";
  const auto one = parseTasks(chinese, kToday);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].content.size(), kMaxContentCharacters * 3);

  // Bytes that are not UTF-8 never crash and never leave a character cut in two by a joiner.
  const std::string broken = "\xe5\x92开会\xff和\xe7写报告";
  // Only non-empty content is asserted, not a task count, because the broken bytes make the count
  // unspecified here.
  for (const ParsedTask& t : parseTasks(broken, kToday)) EXPECT_FALSE(t.content.empty());
}

TEST(Assistant, ParsedTasksRoundTripThroughTheReader) {
  // Holds a tag, a time, a priority word and 之前, so every field passes through parsedTasksJson and
  // back.
  const auto tasks = parseTasks("明天下午3点开会 #工作，紧急 周五之前交报告", kToday);
  ASSERT_EQ(tasks.size(), 2u);
  const Json json = parsedTasksJson(tasks);
  // Tags are written as a JSON array even when there is one.
  EXPECT_EQ(json[0]["tags"], Json::array({"工作"}));
  EXPECT_EQ(json[1]["priority"], "high");
  // The read result is an optional; equality holds only when it is present and equal element by
  // element.
  EXPECT_EQ(readParsedTasks(json), tasks);
}

TEST(Assistant, ReadParsedTasksRefusesAnyFlawedElement) {
  // Content padded with spaces and a repeated tag show what the reader normalises in an otherwise
  // valid element.
  const Json good = {{"content", " 开会 "},
                     {"date", "2025-03-14"},
                     {"time", "15:00"},
                     {"priority", "high"},
                     {"tags", {"工作", "工作"}}};
  const auto read = readParsedTasks(Json::array({good}));
  ASSERT_TRUE(read);
  // The spaces are trimmed, and the two 工作 tags come back as one.
  EXPECT_EQ(*read, (std::vector<ParsedTask>{{"开会", "2025-03-14", "15:00", "high", {"工作"}}}));

  struct Case {
    int n;
    const char* field;
    Json value;  // null: the field is left out
  };
  // Notable rows: 8 has no leading zero on the hour. 14 is an eleven-character tag, one over the
  // limit of 10. 18 is 1503 ASCII characters, over the 500-character cap.
  const Case bad[] = {
      {1, "content", nullptr},
      {2, "content", "  "},
      {3, "content", 5},
      {4, "date", "2025-02-30"},
      {5, "date", "明天"},
      {6, "date", nullptr},
      {7, "time", "24:00"},
      {8, "time", "9:00"},
      {9, "time", nullptr},
      {10, "priority", "urgent"},
      {11, "priority", nullptr},
      {12, "tags", "工作"},
      {13, "tags", {"a", 1}},
      {14, "tags", {"一二三四五六七八九十一"}},
      {15, "tags", {"a b"}},
      {16, "tags", {"#a"}},
      {17, "tags", {"a", "b", "c", "d", "e", "f"}},
      {18, "content", std::string(501 * 3, 'x')},
  };
  for (const Case& c : bad) {
    Json item = good;
    // A null value in the table stands for erasing the field, so these rows test a missing field
    // rather than a JSON null.
    if (c.value.is_null())
      item.erase(c.field);
    else
      item[c.field] = c.value;
    // One flawed element spoils the whole answer, even beside a good one.
    EXPECT_FALSE(readParsedTasks(Json::array({good, item}))) << "case " << c.n;
  }
  // Tags, unlike the other fields, may be missing or null and still pass.
  Json noTags = good;
  noTags.erase("tags");
  EXPECT_TRUE(readParsedTasks(Json::array({noTags})));
  noTags["tags"] = nullptr;
  EXPECT_TRUE(readParsedTasks(Json::array({noTags})));
  // An empty list is a valid answer with no tasks, not an absent one.
  EXPECT_EQ(readParsedTasks(Json::array()), std::vector<ParsedTask>{});
  // An object is not a list, even though it is valid JSON.
  EXPECT_FALSE(readParsedTasks(Json::object()));
  EXPECT_FALSE(readParsedTasks(Json::array({"开会"})));
  // Fifty-one good elements are refused as a whole, not cut to fifty.
  EXPECT_FALSE(readParsedTasks(Json(std::vector<Json>(kMaxParsedTasks + 1, good))));
}

// Builds a stored task record. The id reuses the date, and a null deleted_at marks it live.
Json task(const char* date, bool completed, const char* priority = "", Json deleted = nullptr) {
  return {{"id", date},
          {"date", date},
          {"completed", completed},
          {"priority", priority},
          {"deleted_at", deleted}};
}

// UTC day reader, used to turn habit creation moments into days.
const modules::LocalDayOf kUtc = modules::fixedOffsetDayOf(0);

TEST(Assistant, WeekFiguresCountOnlyTheWeekAndLiveRecords) {
  // Week of Thursday 2025-03-13: Monday 03-10 to Sunday 03-16.
  const Json tasks = Json::array({
      task("2025-03-10", true),
      task("2025-03-11", false),          // overdue
      task("2025-03-12", false, "high"),  // overdue and high
      task("2025-03-13", true, "high"),   // done: not open
      task("2025-03-13", false),
      task("2025-03-13", false, "high"),  // open high, not overdue
      task("2025-03-16", false),
      task("2025-03-09", false),                           // last week
      task("2025-03-17", false),                           // next week
      task("2025-03-23", true),                            // next week, done
      task("2025-03-24", false),                           // the week after
      task("2025-03-12", false, "", 1234),                 // deleted
      task("2025-02-30", false),                           // no real date
      Json{{"date", "2025-03-12"}, {"completed", "yes"}},  // a damaged flag reads open
      Json("not a record"),
  });
  const Json habits = Json::array({
      // Daily, three check-ins this week (one before it and one after today do not count).
      {{"schedule", "daily"},
       {"records",
        {{"2025-03-09", 1},
         {"2025-03-10", 1},
         {"2025-03-11", 1},
         {"2025-03-13", 1},
         {"2025-03-14", 1}}}},
      // Weekly target 2: met.
      {{"schedule", "weekly"},
       {"weekly_target", 2},
       {"records", {{"2025-03-10", 1}, {"2025-03-12", 1}}}},
      {{"schedule", "daily"}, {"archived", true}, {"records", {{"2025-03-10", 1}}}},
      {{"schedule", "daily"}, {"deleted_at", 99}, {"records", {{"2025-03-10", 1}}}},
  });
  const Json focus = Json::array({
      {{"date", "2025-03-11"}, {"sessions", {{{"s", 1}, {"m", 25}, {"t", nullptr}}}}},
      {{"date", "2025-03-12"},
       {"sessions",
        {{{"s", 1}, {"m", 25}},
         {{"s", 2}, {"m", 50}},
         {{"s", 3}, {"m", 0}},
         {{"s", 4}, {"m", 500}},
         {{"s", 5}, {"m", "25"}}}}},
      {{"date", "2025-03-17"}, {"sessions", {{{"s", 1}, {"m", 25}}}}},
      {{"date", "2025-03-13"}, {"deleted_at", 5}, {"sessions", {{{"s", 1}, {"m", 25}}}}},
  });
  // Traced: the in-week dates are 03-10, 11, 12, three on 13, 16, and the damaged 03-12, giving 8
  // tasks. Two of them are done. Overdue are the open ones before 03-13: 11, 12 high, and damaged
  // 12, giving 3. Open high are 03-12 and 03-13, giving 2. Next week holds 03-17 and 03-23. Habit
  // check-ins are daily 10, 11, 13 plus weekly 10, 12, giving 5. Focus is 25 on 03-11 plus 25+50
  // on 03-12, giving 100. Sessions of 0, 500 or text minutes do not count.
  const WeekFigures f = weekFigures(tasks, habits, focus, kToday, kUtc);
  WeekFigures want;
  want.monday = "2025-03-10";
  want.sunday = "2025-03-16";
  want.tasks = 8;
  want.done = 2;
  want.overdue = 3;
  want.openHigh = 2;
  want.nextWeek = 2;
  want.busiestDay = "2025-03-13";
  want.busiestCount = 3;
  want.habits = 2;
  want.habitCheckIns = 5;
  want.habitsMet = 1;
  want.focusSessions = 3;
  want.focusMinutes = 100;
  want.focusBestDay = "2025-03-12";
  want.focusBestMinutes = 75;
  EXPECT_EQ(f, want);

  // Lists that are not lists count as empty; the week of a Sunday is the one ending that day.
  const WeekFigures empty =
      weekFigures(Json::object(), Json("x"), nullptr, calendar::CivilDate{2025, 3, 16}, kUtc);
  EXPECT_EQ(empty.monday, "2025-03-10");
  EXPECT_EQ(empty.tasks + empty.habits + empty.focusSessions, 0);
}

TEST(Assistant, WeeklySummaryWritesTheThreeSectionsWithTheFigures) {
  WeekFigures f;
  f.monday = "2025-03-10";
  f.sunday = "2025-03-16";
  f.tasks = 8;
  f.done = 2;
  f.overdue = 3;
  f.openHigh = 2;
  f.nextWeek = 4;
  f.busiestDay = "2025-03-13";
  f.busiestCount = 3;
  f.habits = 2;
  f.habitCheckIns = 5;
  f.habitsMet = 1;
  f.focusSessions = 3;
  f.focusMinutes = 100;
  f.focusBestDay = "2025-03-12";
  f.focusBestMinutes = 75;
  // Rates and durations traced: 2 of 8 is 25%. 100 minutes is written 1 小时 40 分钟, and 75 is 1 小时
  // 15 分钟. Dates show month and day without leading zeros or a year.
  EXPECT_EQ(weeklySummary(f),
            "## 本周回顾\n"
            "- 本周（3月10日–3月16日）安排了 8 项任务，已完成 2 项，完成率 25%。\n"
            "- 习惯：2 个习惯共打卡 5 次，1 个已达成本周目标。\n"
            "- 专注：3 次，共 1 小时 40 分钟。\n"
            "\n## 亮点与风险\n"
            "- 亮点：完成了 2 项任务。\n"
            "- 亮点：1 个习惯已达成本周目标。\n"
            "- 亮点：3月12日专注最多，共 1 小时 15 分钟。\n"
            "- 风险：有 3 项过期任务尚未完成。\n"
            "- 风险：还有 2 项高优先级任务未完成。\n"
            "- 风险：1 个习惯本周尚未达标。\n"
            "\n## 下周建议\n"
            "- 先处理 3 项过期任务，或把它们改到合适的日期。\n"
            "- 下周已安排 4 项任务，建议先排好优先级。\n"
            "- 本周最忙的是 3月13日（3 项），下周可以把任务分散到几天。\n"
            "- 每天安排一次 25 分钟的专注，逐步拉长专注时间。\n");

  WeekFigures quiet;
  // A week spanning the new year shows both dates without a year. With all counts at zero, each
  // section falls back to its quiet sentence.
  quiet.monday = "2025-12-29";
  quiet.sunday = "2026-01-04";
  const std::string text = weeklySummary(quiet);
  EXPECT_NE(text.find("本周（12月29日–1月4日）没有安排任务。"), std::string::npos) << text;
  EXPECT_NE(text.find("本周暂无明显亮点或风险"), std::string::npos) << text;
  EXPECT_NE(text.find("下周还没有安排任务"), std::string::npos) << text;

  WeekFigures steady = f;
  // 7 of 8 is 87.5%, written as 88%.
  steady.done = 7;
  steady.overdue = 0;
  steady.openHigh = 0;
  // With every habit met and nothing overdue or open high, no risk line remains.
  steady.habitsMet = 2;
  // 420 minutes over seven days gives the 60 per day in the advice.
  steady.focusMinutes = 7 * 60;
  const std::string good = weeklySummary(steady);
  EXPECT_NE(good.find("- 亮点：任务完成率 88%，节奏很稳。"), std::string::npos) << good;
  EXPECT_EQ(good.find("- 风险"), std::string::npos) << good;
  EXPECT_NE(good.find("本周平均每天专注 60 分钟"), std::string::npos) << good;
}

}  // namespace
}  // namespace tessaly::assistant

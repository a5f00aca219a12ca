/*
 * Tests the to-do CSV import: csvDate over accepted and refused date forms, readTickTickCsv
 * turning rows into items, which header cell it picks, each whole-file refusal, and the item
 * limit. Expected tasks are built with task(), so completed, subtasks and tags stay at their
 * defaults, which the reader never sets.
 */
#include "transfer/ticktick_csv.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly::transfer {
namespace {

// A fixed date key, so rows with blank or unreadable dates land on a known day.
constexpr std::string_view kToday = "2025-03-10";

TaskCreate task(std::string date, std::string content, std::string time, std::string priority,
                std::string recurrence) {
  TaskCreate c;
  c.date = std::move(date);
  c.content = std::move(content);
  c.time = std::move(time);
  c.priority = std::move(priority);
  c.recurrence = std::move(recurrence);
  return c;
}

TEST(CsvDate, Cases) {
  const struct {
    int number;
    std::string cell;
    std::optional<std::string> key;
  } cases[] = {
      {1, "2024-05-01", "2024-05-01"},   {2, "2024/5/1", "2024-05-01"},
      {3, "2024.5.1", "2024-05-01"},     {4, "2024-05-01 09:30:00", "2024-05-01"},
      {5, "2024年5月1日", "2024-05-01"}, {6, "2024年12月31", "2024-12-31"},
      {7, "2024-02-29", "2024-02-29"},   {8, "2023-02-30", std::nullopt},
      {9, "2023-02-29", std::nullopt},   {10, "2024-5/1", std::nullopt},
      {11, "24-05-01", std::nullopt},    {12, "20240501", std::nullopt},
      {13, "2024-123-1", std::nullopt},  {14, "5/1/2024", std::nullopt},
      {15, "2024年5月", std::nullopt},   {16, "明天", std::nullopt},
      {17, "2024-13-01", std::nullopt},  {18, "2024-", std::nullopt},
  };
  // Cases 12 and 13 fail in number because a digit follows the longest allowed run. Case 10 mixes
  // separators. Cases 8, 9 and 17 have the right shape but name no real day.
  for (const auto& c : cases) EXPECT_EQ(csvDate(c.cell), c.key) << "case " << c.number;
}

TEST(ReadTickTickCsv, RowsToTasks) {
  // The extra last column is ignored. The third row's time fails at hour 24 and the fourth row's
  // at a single hour digit. The fifth row has no title and is skipped, so the last item's key is
  // csv:6.
  const CsvRead read = readTickTickCsv(
      "任务名,计划日期,开始时间,优先级,重复规则,备注\r\n"
      " 买菜 ,2024/5/1,09:30,高,每周,x\r\n"
      "写报告,,24:00,MEDIUM,每日\r\n"
      "坏日期,2023-02-30,9:30,Low,每两周\r\n"
      ",2024-01-01\r\n"
      "\"逗号, \"\"引号\"\"\",2024年5月2日,23:59,无,每年",
      kToday);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.items.size(), 4u);
  const struct {
    std::string key, label, meta, error;
    TaskCreate create;
  } want[] = {
      {"csv:2", "买菜", "2024-05-01 09:30", "",
       task("2024-05-01", "买菜", "09:30", "high", "weekly")},
      {"csv:3", "写报告", "2025-03-10", "", task("2025-03-10", "写报告", "", "medium", "daily")},
      {"csv:4", "坏日期", "日期异常", "日期无法识别：2023-02-30",
       task("2025-03-10", "坏日期", "", "low", "")},
      {"csv:6", "逗号, \"引号\"", "2024-05-02 23:59", "",
       task("2024-05-02", "逗号, \"引号\"", "23:59", "", "yearly")},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& item = read.items[i];
    EXPECT_EQ(item.key, want[i].key) << i;
    EXPECT_EQ(item.label, want[i].label) << i;
    EXPECT_EQ(item.meta, want[i].meta) << i;
    EXPECT_EQ(item.error, want[i].error) << i;
    EXPECT_EQ(item.create, want[i].create) << i;
  }
}

TEST(ReadTickTickCsv, FirstMatchingHeaderCellWinsAndRaggedRowsReadEmpty) {
  // Title and 标题 both name the title column, and the leftmost one wins. Date lies past the end of
  // both data rows, so each reads as blank and goes on today.
  const CsvRead read = readTickTickCsv("Title,标题,Date\nfirst,second\nonly", kToday);
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.items[0].label, "first");
  EXPECT_EQ(read.items[0].create.date, kToday);
  EXPECT_EQ(read.items[1].label, "only");
}

TEST(ReadTickTickCsv, Refusals) {
  const struct {
    int number;
    std::string text;
    std::string error;
  } cases[] = {
      {1, "", "CSV 里没有可识别的数据行"},
      {2, "标题,日期\n\n , \n", "CSV 里没有可识别的数据行"},
      {3, "内容,日期\n买菜,2024-01-01", "找不到「标题」列——请确认是滴答清单的 CSV 导出"},
      {4, "标题,日期\n,2024-01-01\n  ,x", "CSV 里没有带标题的数据行"},
      // The same header in GBK, and a text a reader decoded with replacement marks.
      {5, "\xB1\xEA\xCC\xE2,\xC8\xD5\xC6\xDA\n\xC2\xF2,2024-01-01",
       "读取文件失败：文件不是 UTF-8 编码"},
      {6, "\xEF\xBF\xBD\xEF\xBF\xBD,x\na,b", "读取文件失败：文件不是 UTF-8 编码"},
      {7, "标题\n\xED\xA0\x80", "读取文件失败：文件不是 UTF-8 编码"},  // a surrogate
      {8, "标题\n\xC0\xAF", "读取文件失败：文件不是 UTF-8 编码"},      // overlong
  };
  // Every refusal leaves items empty, including case 2, where parseCsv drops the blank rows and
  // only the header is left.
  for (const auto& c : cases) {
    const CsvRead read = readTickTickCsv(c.text, kToday);
    EXPECT_EQ(read.error, c.error) << "case " << c.number;
    EXPECT_TRUE(read.items.empty()) << "case " << c.number;
  }
}

TEST(ReadTickTickCsv, TheLimit) {
  std::string text = "标题";
  // The header plus 2000 titled rows sits exactly at the limit, and one more row refuses the whole
  // file.
  for (int i = 0; i < 2000; ++i) text += "\nt" + std::to_string(i);
  EXPECT_EQ(readTickTickCsv(text, kToday).items.size(), 2000u);
  const CsvRead over = readTickTickCsv(text + "\none more", kToday);
  EXPECT_EQ(over.error, "共 2001 条，超过单次 2000 条上限，请分批导出后再导入。");
  EXPECT_TRUE(over.items.empty());
}

}  // namespace
}  // namespace tessaly::transfer

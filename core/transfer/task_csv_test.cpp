/*
 * Checks the task table's CSV layer: how parseCsv splits lines, quotes and blank rows, the exact
 * bytes writeTaskCsv produces, that readTaskCsv gives back what writeTaskCsv wrote, which tables
 * readTaskCsv turns down, and limitMessage's text. The write tests compare whole strings, so any
 * change to column order, quoting or the leading mark fails here.
 */
#include "transfer/task_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly::transfer {
namespace {

// The mark that writeTaskCsv puts before the header, so every expected output below starts with
// it.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader(kTaskCsvHeader);

// Drops the row numbers, so the case table compares cells alone.
std::vector<std::vector<std::string>> cellsOf(std::string_view text) {
  std::vector<std::vector<std::string>> out;
  for (auto& row : parseCsv(text)) out.push_back(row.cells);
  return out;
}

TEST(ParseCsv, Cases) {
  using Rows = std::vector<std::vector<std::string>>;
  const struct {
    int number;
    std::string text;
    Rows rows;
  } cases[] = {
      {1, "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {2, "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {3, "a\rb\r\rc", {{"a"}, {"b"}, {"c"}}},
      // A quoted field keeps commas, line breaks and doubled quotes.
      {4, "\"x, \"\"y\"\"\",z\n", {{"x, \"y\"", "z"}}},
      {5, "\"line1\r\nline2\",2", {{"line1\r\nline2", "2"}}},
      // A quote inside an unquoted field is an ordinary character.
      {6, "ab\"c,d", {{"ab\"c", "d"}}},
      // Rows whose fields are all blank are dropped; a blank cell inside a row stays.
      {7, "a\n , \n\n,\nb,,c", {{"a"}, {"b", "", "c"}}},
      // A quoted field left open runs to the end of the text.
      {8, "\"open,\nrest", {{"open,\nrest"}}},
      {9, "", {}},
      {10, "\"\"", {}},
  };
  // In case 3 a lone CR ends a row, and the doubled CR makes a blank row that is dropped. Case 10
  // is one empty quoted field, which is a blank row, so nothing is left.
  for (const auto& c : cases) EXPECT_EQ(cellsOf(c.text), c.rows) << "case " << c.number;
}

// Numbers count kept rows from 1, so x is 2 even though it sits on the third line.
TEST(ParseCsv, RowsAreNumberedAfterBlankOnesAreDropped) {
  const auto rows = parseCsv("h\n\nx\ny");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].number, 2);
  EXPECT_EQ(rows[2].number, 3);
}

TEST(WriteTaskCsv, ExactBytes) {
  const Json tasks = Json::parse(R"([
    {"id":"1","date":"2024-05-01","time":"","content":"买菜, \"有机\"","completed":true,
     "priority":"high","recurrence":"","subtasks":[{"text":"a;b","done":true},{"text":"c"}],
     "tags":["家","周末"],"sub_account_id":null},
    {"date":"2024-05-02","time":"09:30","content":"第一行\n第二行","completed":0,
     "priority":"urgent","recurrence":"weekly","subtasks":"no","tags":[1,"x"],
     "sub_account_id":"ws-1"}
  ])");
  // A ';' inside a subtask becomes '；' because ';' joins the list. Done flags and the id are not
  // written, and completed 0 reads as false. Priority "urgent", a subtasks value that is not a
  // list and the non-text tag 1 are all left out. The last row has no CRLF after it.
  EXPECT_EQ(writeTaskCsv(tasks),
            kBom + kHeader + "\r\n" +
                "2024-05-01,,\"买菜, \"\"有机\"\"\",true,high,,a；b;c,家;周末,\r\n" +
                "2024-05-02,09:30,\"第一行\n第二行\",false,,weekly,,x,ws-1");
}

// When there is nothing to write, no CRLF follows the header, whether or not the value is a list.
TEST(WriteTaskCsv, NoTasksIsTheHeaderAlone) {
  EXPECT_EQ(writeTaskCsv(Json::array()), kBom + kHeader);
  EXPECT_EQ(writeTaskCsv(Json::object()), kBom + kHeader);
}

TEST(TaskCsv, RoundTrip) {
  const Json tasks = Json::parse(R"([
    {"date":"2024-05-01","time":"08:00","content":"a \"quoted\", with comma\r\nand CRLF",
     "completed":true,"priority":"low","recurrence":"daily",
     "subtasks":[{"text":"one","done":false},{"text":"two","done":true}],"tags":["t1","t2"],
     "sub_account_id":"w"},
    {"date":"2024-12-31","time":"","content":"  spaces kept  ","completed":false,"priority":"",
     "recurrence":"","subtasks":[],"tags":[],"sub_account_id":null}
  ])");
  // The written text goes back in whole, leading mark included. Rows number from 2 after the
  // header, and subtask done flags do not come back.
  const auto rows = readTaskCsv(writeTaskCsv(tasks));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  const TaskCsvRow first{2,
                         "2024-05-01",
                         "08:00",
                         "a \"quoted\", with comma\r\nand CRLF",
                         true,
                         "low",
                         "daily",
                         {"one", "two"},
                         {"t1", "t2"},
                         "w"};
  const TaskCsvRow second{3, "2024-12-31", "", "  spaces kept  ", false, "", "", {}, {}, ""};
  EXPECT_EQ((*rows)[0], first);
  EXPECT_EQ((*rows)[1], second);
}

TEST(ReadTaskCsv, ColumnsInAnyOrderRaggedRowsAndForeignTables) {
  const auto rows = readTaskCsv(
      "content,date,time,completed,priority,recurrence,subtasks,tags,sub_account_id\n"
      "short,2024-01-02\n");
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].content, "short");
  EXPECT_EQ((*rows)[0].date, "2024-01-02");
  EXPECT_TRUE((*rows)[0].subtasks.empty());
  // A header with none of the task column names gives no value, and so does an empty text.
  EXPECT_FALSE(readTaskCsv("标题,日期\n买菜,2024-01-01").has_value());
  EXPECT_FALSE(readTaskCsv("").has_value());
}

TEST(LimitMessage, Text) {
  EXPECT_EQ(limitMessage(2001), "共 2001 条，超过单次 2000 条上限，请分批导出后再导入。");
}

}  // namespace
}  // namespace tessaly::transfer

/*
 * Tests the backup reader and writer, the import dispatcher and the small text helpers against
 * exact expected strings. The reading tests give readBackup literal JSON and check each item's
 * error, label and meta, the keys in import order, and the records taken over. The writing tests
 * compare writeBackup's bytes, check that writeBackupText gives the same bytes from raw text, and
 * send a written backup back through readBackup. The import tests go through importFileJson and
 * parse its JSON to read the source and first key. Every reader call uses one fixed-offset clock,
 * so reminder times are reproducible.
 */
#include "transfer/backup.h"

#include <gtest/gtest.h>

#include <string>

#include "transfer/import_file.h"

namespace tessaly::transfer {
namespace {

// A clock 480 minutes ahead of UTC: trigger_at 1714523400000 is 00:30 UTC, so case 9 expects the
// local meta "2024-05-01 08:30".
const countdowns::LocalClock kChina = countdowns::fixedOffsetClock(480);

// One item of the only kind in `list`, as "error|label|meta".
std::string judged(const std::string& member, const std::string& record) {
  // Wraps the single record in a one-member object, so only that member's rules apply; a refusal
  // or an item count other than one is returned as text, and the table shows it as a mismatch.
  const BackupRead read = readBackup("{\"" + member + "\": [" + record + "]}", kChina);
  if (!read.error.empty()) return "refused: " + read.error;
  if (read.items.size() != 1) return "items: " + std::to_string(read.items.size());
  const auto& item = read.items[0];
  // An item must carry a record exactly when its error is empty; a mismatch is reported in place
  // of the triple.
  if (item.error.empty() == item.record.is_null()) return "record does not follow the error";
  return item.error + "|" + item.label + "|" + item.meta;
}

// Notable cases: 3 fails because 2023 has no 29 February; 5 treats a number as no text; 6 judges a
// non-object as if every field were missing; 11 counts a numeric string trigger_at as missing; 15
// accepts a period given as a string; 16 reports the empty name before the bad weekday, yet meta
// still says 星期异常; 18 rejects a non-integer weekday.
TEST(ReadBackup, ItemTable) {
  const struct {
    int number;
    std::string member, record, want;
  } cases[] = {
      {1, "tasks", R"({"id":"t","date":"2024-05-01","content":"买菜"})", "|买菜|2024-05-01"},
      {2, "tasks", R"({"date":"2024/5/1","content":"买菜"})", "日期缺失或格式错误|买菜|日期异常"},
      {3, "tasks", R"({"date":"2023-02-29","content":""})", "日期缺失或格式错误|(无内容)|日期异常"},
      {4, "tasks", R"({"date":"2024-05-01","content":""})", "内容为空|(无内容)|2024-05-01"},
      {5, "tasks", R"({"date":"2024-05-01","content":42})", "内容为空|(无内容)|2024-05-01"},
      {6, "tasks", R"("not a record")", "日期缺失或格式错误|(无内容)|日期异常"},
      {7, "anniversaries", R"({"title":"生日","target_date":"1990-03-15"})", "|生日|1990-03-15"},
      {8, "anniversaries", R"({"title":"","target_date":"1990-3-15"})",
       "目标日期缺失或格式错误|(无标题)|日期异常"},
      {9, "reminders", R"({"content":"吃药","trigger_at":1714523400000})",
       "|吃药|2024-05-01 08:30"},
      {10, "reminders", R"({"content":"吃药","trigger_at":0})", "触发时间缺失|吃药|时间异常"},
      {11, "reminders", R"({"content":"","trigger_at":"1714523400000"})",
       "触发时间缺失|(无内容)|时间异常"},
      {12, "notes", R"({"title":"","content":"正文"})", "|(无标题)|笔记"},
      {13, "notes", R"({"title":"","content":""})", "标题与内容均为空|(无标题)|笔记"},
      {14, "class_schedules", R"({"name":"高数","weekday":3,"period":2})", "|高数|周三 第2节"},
      {15, "class_schedules", R"({"name":"体育","weekday":7,"period":"5"})", "|体育|周日 第5节"},
      {16, "class_schedules", R"({"name":"","weekday":9})", "课程名为空|(无课程名)|星期异常"},
      {17, "class_schedules", R"({"name":"英语","weekday":0,"period":1})",
       "星期非法|英语|星期异常"},
      {18, "class_schedules", R"({"name":"英语","weekday":2.5})", "星期非法|英语|星期异常"},
  };
  for (const auto& c : cases) EXPECT_EQ(judged(c.member, c.record), c.want) << "case " << c.number;
}

// Members are given as class_config, notes, tasks, yet items come out tasks, notes, class_config.
// The second task has no id, so its key uses its list position 1 and its id is empty. The three
// members that are not imported hold wrong types and cause no refusal.
TEST(ReadBackup, OrderKeysAndRecordsTakenOver) {
  const BackupRead read = readBackup(R"({
    "class_config": {"id":"cc","term_start":"2024-09-02","term_weeks":18,"periods":[]},
    "notes": [{"id":"n1","title":"笔记","content":"","x_extra":1}],
    "tasks": [{"id":"t1","sub_account_id":"ws","date":"2024-05-01","content":"a","subtasks":"x",
               "custom":{"keep":true}},
              {"date":"2024-05-02","content":"no id"}],
    "sub_accounts": "ignored", "habits": [{"id":"h"}], "focus_sessions": 3
  })",
                                     kChina);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.items.size(), 4u);
  EXPECT_EQ(read.items[0].key, "task:t1");
  EXPECT_EQ(read.items[1].key, "task:1");
  EXPECT_EQ(read.items[1].id, "");
  EXPECT_EQ(read.items[2].key, "note:n1");
  EXPECT_EQ(read.items[3].key, "class_config");
  EXPECT_EQ(read.items[3].label, "课表配置（学期起始 + 节次模板）");
  EXPECT_EQ(read.items[3].meta, "2024-09-02");
  // The workspace goes but keeps its place, unknown fields stay, and subtasks become a list.
  EXPECT_EQ(read.items[0].record.dump(),
            R"({"id":"t1","sub_account_id":null,"date":"2024-05-01","content":"a","subtasks":[],)"
            R"("custom":{"keep":true}})");
  // The note had no sub_account_id, so the null is added after all its own fields, x_extra
  // included.
  EXPECT_EQ(read.items[2].record.dump(),
            R"({"id":"n1","title":"笔记","content":"","x_extra":1,"sub_account_id":null})");
}

// A configuration with an empty term_start is dropped with no item and no error, and null members
// count as empty lists, not as refusals.
TEST(ReadBackup, ConfigWithoutTermStartIsNoItem) {
  EXPECT_TRUE(readBackup(R"({"class_config":{"term_start":""}})", kChina).items.empty());
  EXPECT_TRUE(readBackup(R"({"class_config":null,"tasks":null})", kChina).error.empty());
}

// Each text fails a different check: truncated or non-JSON text, an array or string at the top, an
// imported list given as an object or string, a class_config that is an array, and a record string
// holding a byte that is not valid UTF-8. All give the same message and no items.
TEST(ReadBackup, Refusals) {
  const char* cases[] = {
      "{",
      "not json",
      "[]",
      "[{\"id\":1}]",
      "\"text\"",
      R"({"tasks": {}})",
      R"({"notes": "x"})",
      R"({"class_config": []})",
      "{\"tasks\": [\"\xFF\"]}",
  };
  for (const char* text : cases) {
    const BackupRead read = readBackup(text, kChina);
    EXPECT_EQ(read.error, "不是有效的 JSON 文件") << text;
    EXPECT_TRUE(read.items.empty()) << text;
  }
}

TEST(ReadBackup, TheLimitCountsEveryKind) {
  std::string text = R"({"tasks":[)";
  // 1999 empty tasks, one empty note and one configuration make 2001 items; the empty records are
  // faulty but still counted, so the file is refused one past kMaxImportItems.
  for (int i = 0; i < 1999; ++i) text += (i ? "," : "") + std::string("{}");
  text += R"(],"notes":[{}],"class_config":{"term_start":"2024-09-02"}})";
  EXPECT_EQ(readBackup(text, kChina).error,
            "共 2001 条，超过单次 2000 条上限，请分批导出后再导入。");
}

TEST(WriteBackup, MembersInOrderTwoSpacesAndDefaults) {
  const Json members = Json::parse(R"({"habits":[{"id":"h","name":"跑步"}],
    "tasks":[{"id":"t","content":"买菜","date":"2024-05-01"}]})");
  EXPECT_EQ(writeBackup(members, 1714523400123),
            "{\n"
            "  \"exported_at\": \"2024-05-01T00:30:00.123Z\",\n"
            "  \"tasks\": [\n"
            "    {\n"
            "      \"id\": \"t\",\n"
            "      \"content\": \"买菜\",\n"
            "      \"date\": \"2024-05-01\"\n"
            "    }\n"
            "  ],\n"
            "  \"anniversaries\": [],\n"
            "  \"reminders\": [],\n"
            "  \"notes\": [],\n"
            "  \"class_schedules\": [],\n"
            "  \"class_config\": null,\n"
            "  \"sub_accounts\": [],\n"
            "  \"habits\": [\n"
            "    {\n"
            "      \"id\": \"h\",\n"
            "      \"name\": \"跑步\"\n"
            "    }\n"
            "  ],\n"
            "  \"focus_sessions\": []\n"
            "}");
}

TEST(WriteBackup, RoundTripGivesTheSameRecordsWithoutWorkspaces) {
  // The records hold nulls, a fractional number, tags, nested subtasks and a workspace; after a
  // write and a read, each of the five list records equals its input with only sub_account_id
  // changed to null.
  const Json members = Json::parse(R"({
    "tasks":[{"id":"t","user_id":"u","date":"2024-05-01","content":"买菜","completed":false,
      "subtasks":[{"text":"a","done":true}],"tags":["家"],"sub_account_id":"ws","created_at":1,
      "updated_at":2,"deleted_at":null,"count":null,"postpone_count":1.5}],
    "anniversaries":[{"id":"a","title":"生日","target_date":"1990-03-15","sub_account_id":null}],
    "reminders":[{"id":"r","content":"吃药","trigger_at":1714523400000}],
    "notes":[{"id":"n","title":"t","content":"c"}],
    "class_schedules":[{"id":"c","name":"高数","weekday":1,"period":1}],
    "class_config":{"id":"cc","term_start":"2024-09-02","periods":[{"name":"第1节"}]}
  })");
  const BackupRead read = readBackup(writeBackup(members, 0), kChina);
  ASSERT_EQ(read.error, "");
  const char* lists[] = {"tasks", "anniversaries", "reminders", "notes", "class_schedules"};
  ASSERT_EQ(read.items.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    Json want = members[lists[i]][0];
    // Assigning keeps the field's place in the task and anniversary and adds it last in the
    // others, which is where readBackup puts it.
    want["sub_account_id"] = nullptr;
    EXPECT_EQ(read.items[i].record, want) << lists[i];
    EXPECT_EQ(read.items[i].id, want["id"]) << lists[i];
  }
  // The configuration equals its input unchanged: no sub_account_id is added to it.
  EXPECT_EQ(read.items[5].record, members["class_config"]);
}

// Written from the members' text, the backup is byte for byte the one written from the parsed
// members: nesting, empty and scalar members, null members, escapes, every kind of number, names
// outside the backup and a member named twice (the last one counts).
TEST(WriteBackupText, SameBytesAsFromTheDocument) {
  // The numbers cover the unsigned and signed 64-bit extremes, tiny, huge, negative-zero and
  // exponent forms, which the text path must print exactly as dump does; the fifth case repeats
  // notes, so only the last one is written.
  const char* cases[] = {
      R"({})",
      R"({"tasks":[]})",
      R"({"tasks":null,"class_config":null,"habits":[{}],"notes":[[],{},[[]],[{"a":{}}]]})",
      R"({"tasks":[{"id":"t","content":"买菜 \"引号\"\n第二行\t\u0001\u001f\u007f\/","a":{"b":[1,-2,
        18446744073709551615,-9223372036854775808,0.1,1e-07,1.5e300,-0.0,2.5,1E2,true,false,null]}}],
        "class_config":{"id":"cc","periods":[{"name":"第1节","start":"08:00"}]},
        "unknown":[{"x":[1,2,3]}],"focus_sessions":[{"id":"f","minutes":25}]})",
      R"({"notes":[{"id":"n1"}],"notes":[{"id":"n2"}],"class_config":5,"sub_accounts":"x"})",
      R"( {"reminders":[{"trigger_at":1714523400000,"advance_days":[]}]} )",
      R"({"\u4e2d":1,"tasks":[{"\ud83d\ude00":"\u00e9"}]})",
  };
  for (const char* members : cases) {
    SCOPED_TRACE(members);
    const auto text = writeBackupText(members, 1714523400123);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, writeBackup(Json::parse(members), 1714523400123));
  }
}

TEST(WriteBackupText, RefusesTextThatIsNoObject) {
  // Refused: empty text, tops that are not objects, malformed JSON, content after the object ("{}
  // {}") and a string that is not valid UTF-8.
  for (const char* members : {"", "[]", "[{}]", "null", "5", "\"tasks\"", "{\"tasks\":[}", "{} {}",
                              "{\"tasks\":[1,]}", "{\"tasks\":\"\xff\"}"}) {
    EXPECT_FALSE(writeBackupText(members, 0).has_value()) << members;
  }
}

TEST(JsonString, EscapesAsTheDocumentDoes) {
  const std::string texts[] = {"", "plain", "引号\"和\\",
                               std::string("\0\x01\b\f\n\r\t\x1f\x7f", 10), "end\\"};
  for (const auto& text : texts) {
    std::string out;
    appendJsonString(out, text);
    EXPECT_EQ(out, Json(text).dump()) << text;
  }
}

TEST(Names, ExportTimeAndFileName) {
  EXPECT_EQ(isoUtc(0), "1970-01-01T00:00:00.000Z");
  // A moment one millisecond before the epoch rounds down to the previous second's .999, not
  // toward zero.
  EXPECT_EQ(isoUtc(-1), "1969-12-31T23:59:59.999Z");
  // Month, day, hour and minute are zero-padded: minute 5 gives "0805".
  EXPECT_EQ(exportFileName({{2024, 5, 1}, 8, 5, 0, 0}, "csv"), "tessaly-export-20240501-0805.csv");
}

// The file an import reads: which reader takes it.
TEST(ImportFile, ChoosesTheReader) {
  // Case 1: the byte-order mark and the blank line are skipped before the reader is chosen. Case
  // 2: "[" sends the text to the backup reader, which refuses a non-object. Cases 3 and 4 both key
  // their first item csv:2, the first row after the header. Case 5's only row has empty content
  // and is skipped.
  const struct {
    int number;
    std::string text;
    std::string want;  // source and first key, or the refusal
  } cases[] = {
      {1, "\xEF\xBB\xBF  \n{\"tasks\":[{\"id\":\"x\",\"date\":\"2024-01-01\",\"content\":\"c\"}]}",
       "backup task:x"},
      {2, " [1]", "不是有效的 JSON 文件"},
      {3, "\xEF\xBB\xBF标题\nA", "csv csv:2"},
      {4, "\xEF\xBB\xBF" + std::string(kTaskCsvHeader) + "\r\n2024-01-01,,c,true,,,,,w",
       "csv csv:2"},
      {5, std::string(kTaskCsvHeader) + "\r\n2024-01-01,,,true,,,,,w", "CSV 里没有带标题的数据行"},
      {6, "内容\n买菜", "找不到「标题」列——请确认是滴答清单的 CSV 导出"},
      {7, "", "CSV 里没有可识别的数据行"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto json = importFileJson(c.text, "2025-03-10", kChina, error);
    std::string got = error;
    if (json) {
      const auto parsed = Json::parse(*json);
      got =
          parsed["source"].get<std::string>() + " " + parsed["items"][0]["key"].get<std::string>();
    }
    EXPECT_EQ(got, c.want) << "case " << c.number;
  }
}

TEST(ImportFile, OwnTableRowsCarryEverythingButTheWorkspace) {
  // A task written by writeTaskCsv and imported again keeps everything but its workspace; the
  // subtask "a;b" returns as "a；b" because the writer replaced the separator. The second row's
  // unreadable date gives an error and a create dated the given today.
  const Json tasks = Json::parse(R"([{"date":"2024-05-01","time":"09:30","content":"买菜",
    "completed":true,"priority":"high","recurrence":"weekly",
    "subtasks":[{"text":"a;b"},{"text":"c"}],"tags":["家"],"sub_account_id":"ws"},
    {"date":"bad","content":"x"}])");
  std::string error;
  const auto json = importFileJson(writeTaskCsv(tasks), "2025-03-10", kChina, error);
  ASSERT_TRUE(json) << error;
  const auto items = Json::parse(*json)["items"];
  EXPECT_EQ(items[0]["create"].dump(),
            R"({"date":"2024-05-01","content":"买菜","time":"09:30","priority":"high",)"
            R"("recurrence":"weekly","completed":true,"subtasks":["a；b","c"],"tags":["家"]})");
  EXPECT_EQ(items[0]["meta"], "2024-05-01 09:30");
  EXPECT_EQ(items[1]["error"], "日期无法识别：bad");
  EXPECT_EQ(items[1]["create"]["date"], "2025-03-10");
}

}  // namespace
}  // namespace tessaly::transfer

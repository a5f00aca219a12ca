/*
 * Checks the note order against a case table by mapping the returned positions back to each note's
 * id. It also checks the JSON form's answers for good input and its refusal of input that is not a
 * list of records.
 */
#include "modules/note_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/cases.h"

namespace tessaly::modules {
namespace {

using Json = nlohmann::ordered_json;

TEST(NoteOrderTable, EveryCase) {
  for (const auto& c : testing::loadCases("note_order_cases.json")["noteOrder"]) {
    std::vector<NoteOrderKey> keys;
    // Dumped and parsed into an ordered record, the form noteOrderKey reads.
    for (const auto& n : c["notes"]) keys.push_back(noteOrderKey(Json::parse(n.dump())));
    std::vector<std::string> got;
    for (const auto i : noteOrder(keys)) got.push_back(c["notes"][i]["id"].get<std::string>());
    EXPECT_EQ(got, c["want"].get<std::vector<std::string>>()) << c["name"];
  }
}

TEST(NoteOrder, JsonFormRefusesWhatIsNotAListOfRecords) {
  // The pinned second record comes first despite having no time.
  EXPECT_EQ(noteOrderJson(R"([{"updated_at":1},{"pinned":true}])"), "[1,0]");
  EXPECT_EQ(noteOrderJson("[]"), "[]");
  for (const char* bad : {"", "{}", "[1]", "[{},null]", "not json"})
    EXPECT_EQ(noteOrderJson(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tessaly::modules

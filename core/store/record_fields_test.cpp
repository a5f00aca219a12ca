/*
 * Checks the field readers against one table of parsed JSON values. It then checks non-finite
 * numbers, which JSON text cannot carry, and finally field lookups on missing keys and on records
 * that are not objects.
 */
#include "store/record_fields.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaly::store {
namespace {

// One expected answer per reader; an empty optional means that reader answers absent.
struct Reading {
  const char* json;
  std::string text;
  std::optional<double> number;
  std::optional<std::int64_t> epochMs;
  bool truthy;
};

// One row per JSON type, and the edges of the moment range.
const Reading kReadings[] = {
    {R"("abc")", "abc", {}, {}, true},
    {R"("")", "", {}, {}, false},
    {R"("12")", "12", {}, {}, true},
    {R"("false")", "false", {}, {}, true},
    {"12", "", 12, 12, true},
    {"3.0", "", 3, 3, true},
    {"1.5", "", 1.5, {}, true},
    {"-0.5", "", -0.5, {}, true},
    {"0", "", 0, 0, false},
    {"0.0", "", 0, 0, false},
    {"-86400000", "", -86400000, -86400000, true},
    {"8640000000000000", "", 8.64e15, 8'640'000'000'000'000, true},
    {"-8640000000000000", "", -8.64e15, -8'640'000'000'000'000, true},
    {"8640000000000001", "", 8640000000000001.0, {}, true},
    {"10000000000000000", "", 1e16, {}, true},
    {"18446744073709551615", "", 18446744073709551615.0, {}, true},
    {"true", "", {}, {}, true},
    {"false", "", {}, {}, false},
    {"null", "", {}, {}, false},
    {"{}", "", {}, {}, true},
    {R"({"a":1})", "", {}, {}, true},
    {"[]", "", {}, {}, true},
    {"[1]", "", {}, {}, true},
};

// "3.0" and "0.0" parse as floats yet are whole, so epochMs takes them. 8640000000000001 is below
// 2^53, so it parses exactly and fails only the range check. 18446744073709551615 parses as an
// unsigned integer, reads as about 1.8e19, and is out of range too.
TEST(RecordFields, EachReaderAnswersEveryJsonType) {
  for (const auto& r : kReadings) {
    const Json value = Json::parse(r.json);
    EXPECT_EQ(text(value), r.text) << r.json;
    EXPECT_EQ(number(value), r.number) << r.json;
    EXPECT_EQ(epochMs(value), r.epochMs) << r.json;
    EXPECT_EQ(truthy(value), r.truthy) << r.json;
  }
}

// Built with Json(double), since JSON text cannot spell these values. Infinity has no number yet
// is truthy, because NaN is the only unset non-finite value.
TEST(RecordFields, NonFiniteNumbersAreNoNumberAndUnset) {
  for (const double d :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(number(Json(d)), std::nullopt) << d;
    EXPECT_EQ(epochMs(Json(d)), std::nullopt) << d;
  }
  EXPECT_FALSE(truthy(Json(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(truthy(Json(std::numeric_limits<double>::infinity())));
}

TEST(RecordFields, MissingFieldsAndNonObjectRecordsReadAsNull) {
  const Json record = Json::parse(R"({"id": "a", "count": 3, "gone": null})");
  EXPECT_EQ(text(field(record, "id")), "a");
  EXPECT_EQ(number(field(record, "count")), 3);
  // A stored null and a missing key read the same, so no reader can tell them apart.
  EXPECT_TRUE(field(record, "gone").is_null());
  EXPECT_TRUE(field(record, "missing").is_null());
  for (const char* notRecord : {R"(["id"])", R"("id")", "7", "null"})
    EXPECT_TRUE(field(Json::parse(notRecord), "id").is_null()) << notRecord;
  EXPECT_EQ(text(field(record, "missing")), "");
  EXPECT_FALSE(truthy(field(record, "missing")));
}

}  // namespace
}  // namespace tessaly::store

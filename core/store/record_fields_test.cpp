#include "store/record_fields.h"

#include <gtest/gtest.h>

namespace tessaly::store {
namespace {

TEST(RecordFields, FlagsReadAsJavaScriptTruthiness) {
  for (const char* set : {"true", "1", "-0.5", "\"yes\"", "\"false\"", "{}", "[]"})
    EXPECT_TRUE(truthy(nlohmann::ordered_json::parse(set))) << set;
  for (const char* unset : {"false", "0", "0.0", "\"\"", "null"})
    EXPECT_FALSE(truthy(nlohmann::ordered_json::parse(unset))) << unset;
  EXPECT_FALSE(truthy(nlohmann::ordered_json()));  // a missing field
}

}  // namespace
}  // namespace tessaly::store

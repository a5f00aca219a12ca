/*
 * Checks that parseLatestVersions rewrites a valid entry into its fixed form and refuses each
 * malformed input with an error naming the cause. Also checks that a file-backed LatestVersions
 * sees each rewrite of its file on the next call.
 */
#include "api/latest_versions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/test_service.h"

namespace tessaly::service {
namespace {

TEST(LatestVersions, EntriesAreCheckedAndGivenInFixedForm) {
  // The input lists the fields in reverse order and the notes hold an escaped newline. The dump
  // below checks both the reordering and that the notes survive unchanged.
  const auto ok = parseLatestVersions(
      R"({"macos": {"force": true, "notes": "第一行\n第二行", "url": "https://x.example/t.dmg",
                    "version": "1.20.3"}})");
  ASSERT_TRUE(std::holds_alternative<Json>(ok)) << std::get<std::string>(ok);
  EXPECT_EQ(
      std::get<Json>(ok).dump(),
      R"({"macos":{"version":"1.20.3","url":"https://x.example/t.dmg","notes":"第一行\n第二行","force":true}})");
  // Each bad input is paired with a phrase its error must contain, so the wording around that
  // phrase can change without breaking the test.
  const struct {
    const char* text;
    const char* mentions;
  } bad[] = {
      {"[]", "not a JSON object"},
      {"{", "not a JSON object"},
      {R"({"linux": {"version": "1.0.0", "url": "https://x"}})", "unknown platform"},
      {R"({"windows": {"version": "1.0", "url": "https://x"}})", "three dot-separated"},
      {R"({"windows": {"version": "1.0.x", "url": "https://x"}})", "three dot-separated"},
      {R"({"windows": {"version": "1.0.0", "url": "ftp://x"}})", "http or https"},
      {R"({"windows": {"version": "1.0.0", "url": "https://x", "force": "yes"}})", "force"},
      {R"({"windows": {"version": "1.0.0", "url": "https://x", "notes": 3}})", "notes"},
      {R"({"windows": {"version": "1.0.0", "url": "https://x", "forced": true}})", "unknown field"},
      {R"({"android": "0.3.0"})", "not an object"},
  };
  for (const auto& c : bad) {
    const auto r = parseLatestVersions(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
    EXPECT_NE(std::get<std::string>(r).find(c.mentions), std::string::npos)
        << c.text << " → " << std::get<std::string>(r);
  }
}

TEST(LatestVersions, AFileIsReadAgainAtEachRequest) {
  testing::TempDir dir;
  const auto file = dir.path() / "latest.json";
  // Each std::ofstream temporary truncates the file and closes it at the end of its statement, so
  // the next current() reads the new content.
  std::ofstream(file) << R"({"windows": {"version": "0.3.0", "url": "https://x/a.exe"}})";
  const LatestVersions latest(file.string());
  EXPECT_FALSE(latest.problem());
  EXPECT_EQ(latest.current()["windows"]["version"], "0.3.0");
  std::ofstream(file) << R"({"windows": {"version": "0.3.1", "url": "https://x/b.exe"}})";
  EXPECT_EQ(latest.current()["windows"]["version"], "0.3.1");
  // Once the file stops parsing, current() falls back to an empty object while problem() reports
  // the error.
  std::ofstream(file) << "broken";
  EXPECT_EQ(latest.current(), Json::object());  // no offer rather than a wrong one
  EXPECT_TRUE(latest.problem());
  // A missing file is reported as a problem, but an empty setting is not.
  EXPECT_TRUE(LatestVersions((dir.path() / "missing.json").string()).problem());
  EXPECT_EQ(LatestVersions("").current(), Json::object());
}

}  // namespace
}  // namespace tessaly::service

#include "core/content_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tessaly::host {
namespace {

// "http://host" or "https://host:port", nothing after the authority.
bool isBareOrigin(std::string_view source) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (source.starts_with(scheme)) {
      const std::string_view authority = source.substr(scheme.size());
      return !authority.empty() && authority.find_first_of("/?#; ") == std::string_view::npos;
    }
  }
  return false;
}

std::map<std::string, std::vector<std::string>> directives(std::string_view policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream in{std::string(policy)};
  std::string part;
  while (std::getline(in, part, ';')) {
    std::stringstream words(part);
    std::string name;
    if (!(words >> name)) continue;
    EXPECT_FALSE(out.contains(name)) << "directive named twice: " << name;
    auto& sources = out[name];
    for (std::string word; words >> word;) sources.push_back(word);
  }
  return out;
}

TEST(ContentPolicy, ConnectionsReachTheConfiguredServicesByOrigin) {
  const auto policy = directives(kContentSecurityPolicy);
  ASSERT_TRUE(policy.contains("connect-src"));
  const auto& sources = policy.at("connect-src");
  // A source with a path would allow only that exact path, so the build settings must be origins.
  for (const std::string_view configured : {kServiceOrigin, kWeatherOrigin, kIpLocationOrigin}) {
    SCOPED_TRACE(configured);
    EXPECT_TRUE(isBareOrigin(configured));
    EXPECT_NE(std::find(sources.begin(), sources.end(), configured), sources.end());
  }
  for (const std::string_view loopback : {"http://localhost:*", "http://127.0.0.1:*", "'self'"}) {
    EXPECT_NE(std::find(sources.begin(), sources.end(), loopback), sources.end()) << loopback;
  }
}

TEST(ContentPolicy, TheLiveChannelReachesTheServiceOriginOnly) {
  const auto policy = directives(kContentSecurityPolicy);
  ASSERT_TRUE(policy.contains("connect-src"));
  const auto& sources = policy.at("connect-src");
  // The socket origin is the service origin with the socket scheme of the same security: a wss
  // page never talks plain ws, and an http service has no wss listener.
  const std::string_view service = kServiceOrigin;
  std::string expected;
  if (service.starts_with("https://")) {
    expected = "wss://" + std::string(service.substr(std::string_view("https://").size()));
  } else {
    ASSERT_TRUE(service.starts_with("http://")) << service;
    expected = "ws://" + std::string(service.substr(std::string_view("http://").size()));
  }
  EXPECT_EQ(kServiceSocketOrigin, expected);
  EXPECT_NE(std::find(sources.begin(), sources.end(), expected), sources.end());
  // No other socket source: no scheme-wide "ws:" and no socket to any host but the service.
  for (const std::string& source : sources) {
    if (source.starts_with("ws:") || source.starts_with("wss:")) {
      EXPECT_EQ(source, expected) << "a socket source other than the service's";
    }
  }
}

TEST(ContentPolicy, ScriptsMayCompileWebAssemblyButNotEvaluateText) {
  const auto policy = directives(kContentSecurityPolicy);
  ASSERT_TRUE(policy.contains("script-src"));
  const auto& sources = policy.at("script-src");
  EXPECT_NE(std::find(sources.begin(), sources.end(), "'wasm-unsafe-eval'"), sources.end());
  for (const char* forbidden : {"'unsafe-eval'", "'unsafe-inline'", "*", "data:"}) {
    EXPECT_EQ(std::find(sources.begin(), sources.end(), forbidden), sources.end()) << forbidden;
  }
  EXPECT_EQ(policy.at("object-src"), std::vector<std::string>{"'none'"});
  EXPECT_EQ(policy.at("frame-ancestors"), std::vector<std::string>{"'none'"});
}

}  // namespace
}  // namespace tessaly::host

// Tables of cases kept in core/testdata as JSON, shared by the native tests and the WebAssembly
// tests of the interface, so the two builds answer the same questions.
#pragma once

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaly::test_paths {
extern const char* const kTestdataDir;
}

namespace tessaly::testing {

// The parsed file, loaded once; a missing or malformed file fails loudly.
inline const nlohmann::json& loadCases(const std::string& file) {
  static std::mutex mutex;  // guards `cache`
  static std::map<std::string, nlohmann::json> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(file);
  if (it == cache.end()) {
    std::ifstream in(std::string(test_paths::kTestdataDir) + "/" + file);
    it = cache.emplace(file, nlohmann::json::parse(in)).first;
  }
  return it->second;
}

}  // namespace tessaly::testing

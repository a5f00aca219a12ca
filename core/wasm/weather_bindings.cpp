// The WebAssembly boundary of the weather city (core/weather/region_table.h): the nearest table
// entry to a position, the picker's path of a city name and the region table itself, which the
// picker asks for once. Answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <cmath>
#include <string>

#include "wasm/result.h"
#include "weather/region_table.h"

namespace {

namespace weather = tessaly::weather;
using tessaly::wasm::error;
using tessaly::wasm::ok;
using tessaly::wasm::okJson;

std::string nearestCityAnswer(double lat, double lon) {
  if (!std::isfinite(lat) || !std::isfinite(lon)) return error("not a position");
  const auto city = weather::nearestCity(lat, lon);
  if (!city) return ok(nullptr);
  return tessaly::wasm::okOrdered({{"name", city->name}, {"lat", city->lat}, {"lon", city->lon}});
}

}  // namespace

EMSCRIPTEN_BINDINGS(tessaly_weather) {
  using emscripten::function;
  function("nearestCity", &nearestCityAnswer);
  function(
      "cityPath", +[](const std::string& name) { return ok(weather::cityPath(name)); });
  function(
      "regionTable", +[]() { return okJson(weather::regionTableJson()); });
}

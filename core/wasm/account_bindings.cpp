// The WebAssembly boundary for the account form rules.

#include <emscripten/bind.h>

#include <string>

#include "sync/account_rules.h"

namespace {

using namespace tessaly::sync;

// Names the problem as text for the JavaScript side. No problem gives an empty text, and so does a
// value that matches none of the cases.
std::string deviceNameProblemText(const std::string& name) {
  switch (deviceNameProblem(name)) {
    case DeviceNameProblem::None:
      return "";
    case DeviceNameProblem::Empty:
      return "empty";
    case DeviceNameProblem::TooLong:
      return "too_long";
  }
  return "";
}

}  // namespace

// The unary + turns each lambda, which captures nothing, into a plain function pointer for
// emscripten::function.
EMSCRIPTEN_BINDINGS(tessaly_account) {
  using emscripten::function;
  function(
      "isValidEmail", +[](const std::string& s) { return isValidEmail(s); });
  function(
      "isValidPassword", +[](const std::string& s) { return isValidPassword(s); });
  function(
      "isValidCode", +[](const std::string& s) { return isValidCode(s); });
  function("deviceNameProblem", &deviceNameProblemText);
}

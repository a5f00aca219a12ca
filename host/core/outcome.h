// A result that is either a value or the text of a failure, and says which: callers ask ok() and
// then read value() or error(), never an alternative by position. Made only through the named
// constructors, so that a text value and a failure text cannot be mistaken for each other:
//
//   Outcome<std::string>::success("[Desktop Entry]…")   ok(), value() is the entry
//   Outcome<std::string>::failure("程序路径含有控制字符…") !ok(), error() is the text
//
// Reading the side that is not there throws std::bad_variant_access.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tessaly::host {

template <typename T>
class Outcome {
 public:
  using value_type = T;

  static Outcome success(T value) { return Outcome(std::in_place_index<0>, std::move(value)); }
  static Outcome failure(std::string error) {
    return Outcome(std::in_place_index<1>, std::move(error));
  }

  bool ok() const { return state_.index() == 0; }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_); }

  bool operator==(const Outcome&) const = default;

 private:
  template <std::size_t I, typename A>
  Outcome(std::in_place_index_t<I> side, A&& content) : state_(side, std::forward<A>(content)) {}

  std::variant<T, std::string> state_;
};

}  // namespace tessaly::host

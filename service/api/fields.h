// Reading the fields of a JSON request body and the caller's bearer token, with the refusals
// every endpoint gives for a body of the wrong shape.
#pragma once

#include <optional>
#include <string>

#include "accounts/account_service.h"
#include "api/router.h"
#include "api/service_error.h"

namespace tessaly::service {

class BodyFields {
 public:
  // The body must be a JSON object; otherwise 400 invalid_body.
  explicit BodyFields(const RouteContext& ctx);
  // The members of an object nested in a body; refusals name its fields with `prefix` in front
  // ("periods[2]." + "name"). The caller has checked that `object` is an object.
  BodyFields(const Json& object, std::string prefix);

  // A text field; absent or null gives "", any other type 400 invalid_field.
  std::string text(const char* name) const;
  // A number field; absent or null gives nothing, any other type 400 invalid_field.
  std::optional<double> number(const char* name) const;
  // The member itself; nullptr when absent or null.
  const Json* member(const char* name) const;
  // The member's name as refusals give it.
  std::string fieldName(const char* name) const { return prefix_ + name; }

 private:
  const Json& body_;
  std::string prefix_;
};

// 400 invalid_field "字段 NAME 的类型不正确" with data {"field": NAME}.
ServiceError fieldTypeError(std::string_view name);

// A JSON number that is a whole number from 0 up to 9e15 (epoch milliseconds, versions, counts);
// 12.0 counts, 12.5, -1 and texts do not.
bool isWholeNumber(const Json& v);

// A query parameter's decoded value ("+" as a space, as forms send it); empty when absent.
std::string queryValue(const HttpRequest& request, std::string_view key);

// The session of the request's "Authorization: Bearer …" token; 401 without a valid one.
AuthSession requireSession(AccountService& accounts, const HttpRequest& request);

}  // namespace tessaly::service

// Reading the fields of a JSON request body and the caller's bearer token, with the refusals
// every endpoint gives for a body of the wrong shape.
#pragma once

#include <optional>
#include <string>

#include "accounts/account_service.h"
#include "api/router.h"

namespace tessaly::service {

class BodyFields {
 public:
  // The body must be a JSON object; otherwise 400 invalid_body.
  explicit BodyFields(const RouteContext& ctx);

  // A text field; absent or null gives "", any other type 400 invalid_field.
  std::string text(const char* name) const;
  // A number field; absent or null gives nothing, any other type 400 invalid_field.
  std::optional<double> number(const char* name) const;

 private:
  const Json& body_;
};

// The session of the request's "Authorization: Bearer …" token; 401 without a valid one.
AuthSession requireSession(AccountService& accounts, const HttpRequest& request);

}  // namespace tessaly::service

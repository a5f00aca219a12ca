// A refusal an endpoint answers with: an HTTP status, a stable English error_code, a short
// Chinese message for the user and optional details. Thrown from anywhere below an endpoint; the
// router turns it into the failure envelope.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tessaly::service {

struct ServiceError : std::runtime_error {
  ServiceError(int status_, std::string code_, const std::string& message_,
               nlohmann::ordered_json data_ = nullptr)
      : std::runtime_error(message_),
        status(status_),
        code(std::move(code_)),
        data(std::move(data_)) {}
  int status;
  std::string code;
  nlohmann::ordered_json data;
  int retryAfterSeconds = 0;  // sent as Retry-After when above 0
};

}  // namespace tessaly::service

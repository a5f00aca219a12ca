// The answer shapes every endpoint uses. Success: {"data": …}. Failure: {"message": a short
// Chinese text meant for the user, "error_code": a stable English code for programs, "data":
// extra detail or null}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "http/message.h"

namespace tessaly::service {

using Json = nlohmann::ordered_json;

HttpResponse jsonData(const Json& data, int status = 200);
HttpResponse jsonError(int status, const std::string& errorCode, const std::string& message,
                       const Json& data = nullptr);

// The failures the transport itself gives, the same for every endpoint.
HttpResponse notFound();
HttpResponse methodNotAllowed(const std::string& allowed);
HttpResponse payloadTooLarge();
HttpResponse unsupportedMediaType();
HttpResponse badRequest(const std::string& message);
HttpResponse internalError();

}  // namespace tessaly::service

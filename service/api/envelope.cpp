/*
 * Builds the two JSON answer shapes the API uses. Successes wrap their payload under "data";
 * failures carry "message", "error_code" and "data". The named helpers fix the status, code and
 * user-facing message for common failures. Both shapes set the same JSON content type.
 */
#include "api/envelope.h"

namespace tessaly::service {

HttpResponse jsonData(const Json& data, int status) {
  HttpResponse r;
  r.status = status;
  r.setHeader("Content-Type", "application/json; charset=utf-8");
  // "data" is always present, even when the payload is null.
  r.body = Json{{"data", data}}.dump();
  return r;
}

HttpResponse jsonError(int status, const std::string& errorCode, const std::string& message,
                       const Json& data) {
  HttpResponse r;
  r.status = status;
  r.setHeader("Content-Type", "application/json; charset=utf-8");
  // Failures also carry "data", which lets an error return details, as the 409 of PUT
  // /class-config does with the stored configuration.
  r.body = Json{{"message", message}, {"error_code", errorCode}, {"data", data}}.dump();
  return r;
}

HttpResponse notFound() {
  return jsonError(404, "not_found", "接口不存在");
}

HttpResponse methodNotAllowed(const std::string& allowed) {
  HttpResponse r = jsonError(405, "method_not_allowed", "不支持该请求方法");
  // The Allow header names the methods the path does accept.
  r.setHeader("Allow", allowed);
  return r;
}

HttpResponse payloadTooLarge() {
  return jsonError(413, "payload_too_large", "请求内容过大");
}

HttpResponse unsupportedMediaType() {
  return jsonError(415, "unsupported_media_type", "请求内容须为 JSON");
}

HttpResponse badRequest(const std::string& message) {
  return jsonError(400, "bad_request", message);
}

HttpResponse internalError() {
  return jsonError(500, "internal_error", "服务器内部错误，请稍后重试");
}

}  // namespace tessaly::service

#include "api/fields.h"

#include "api/service_error.h"

namespace tessaly::service {
namespace {

ServiceError wrongType(const char* name) {
  return ServiceError(400, "invalid_field", std::string("字段 ") + name + " 的类型不正确",
                      {{"field", name}});
}

}  // namespace

BodyFields::BodyFields(const RouteContext& ctx) : body_(ctx.body) {
  if (!body_.is_object()) throw ServiceError(400, "invalid_body", "请求内容须为 JSON 对象");
}

std::string BodyFields::text(const char* name) const {
  const auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return {};
  if (!it->is_string()) throw wrongType(name);
  return it->get<std::string>();
}

std::optional<double> BodyFields::number(const char* name) const {
  const auto it = body_.find(name);
  if (it == body_.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw wrongType(name);
  return it->get<double>();
}

AuthSession requireSession(AccountService& accounts, const HttpRequest& request) {
  const std::string header = request.header("authorization");
  if (header.empty()) throw ServiceError(401, "unauthorized", "请先登录");
  // The scheme name is case-insensitive.
  std::string scheme = header.substr(0, 7);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") throw ServiceError(401, "unauthorized", "登录已失效，请重新登录");
  std::string token = header.substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(0, 1);
  while (!token.empty() && token.back() == ' ') token.pop_back();
  if (auto session = accounts.authenticate(token)) return *session;
  throw ServiceError(401, "unauthorized", "登录已失效，请重新登录");
}

}  // namespace tessaly::service

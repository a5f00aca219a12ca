/*
 * Helpers that endpoints call to read a request. BodyFields holds the JSON object by reference and
 * reads members by type, turning a wrong type into a 400 that names the field with its prefix.
 * queryValue decodes one query parameter, and requireSession turns a bearer header into an
 * authenticated session or a 401. The RouteContext or nested object must outlive the BodyFields
 * that reads it.
 */
#include "api/fields.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <cmath>

namespace tessaly::service {

ServiceError fieldTypeError(std::string_view name) {
  const std::string field(name);
  return ServiceError(400, "invalid_field", "字段 " + field + " 的类型不正确", {{"field", field}});
}

// A request without a body has a null body, so it is refused here as invalid_body too.
BodyFields::BodyFields(const RouteContext& ctx) : body_(ctx.body) {
  if (!body_.is_object()) throw ServiceError(400, "invalid_body", "请求内容须为 JSON 对象");
}

BodyFields::BodyFields(const Json& object, std::string prefix)
    : body_(object), prefix_(std::move(prefix)) {}

const Json* BodyFields::member(const char* name) const {
  const auto it = body_.find(name);
  return it == body_.end() || it->is_null() ? nullptr : &*it;
}

std::string BodyFields::text(const char* name) const {
  const Json* v = member(name);
  if (!v) return {};
  if (!v->is_string()) throw fieldTypeError(fieldName(name));
  return v->get<std::string>();
}

std::optional<double> BodyFields::number(const char* name) const {
  const Json* v = member(name);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw fieldTypeError(fieldName(name));
  return v->get<double>();
}

bool isWholeNumber(const Json& v) {
  // An integer member passes on its sign alone, while a float must also be finite, below 9e15 and
  // without a fraction: 12.0 passes, 12.5 fails at trunc, and 1e16 fails on the bound.
  if (v.is_number_integer()) return v.get<std::int64_t>() >= 0;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d >= 0 && d < 9e15 && std::trunc(d) == d;
}

std::string queryValue(const HttpRequest& request, std::string_view key) {
  const std::string_view query = request.query();
  if (query.empty()) return {};
  const auto params =
      boost::urls::parse_query(boost::urls::string_view(query.data(), query.size()));
  if (!params) return {};
  // Both key and value decode "+" as a space. The first matching key wins, and a key without "="
  // gives an empty string.
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  for (const auto& p : *params) {
    if (p.key.decode(form) == key) return p.has_value ? p.value.decode(form) : std::string();
  }
  return {};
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

// The synchronisation and history endpoints (token required):
//   POST /sync/push      the seven record arrays → the stored winners and `rejected`
//   POST /sync/pull      `since` → the seven arrays of records changed after it and `server_time`
//   GET  /history        query `entity`, `entity_id` → `items`
//   POST /history/{id}/restore → `entity`, `record`
#include <algorithm>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <cmath>

#include "api/app.h"
#include "api/fields.h"
#include "api/service_error.h"

namespace tessaly::service {
namespace {

// A query parameter's decoded value ("+" as a space, as forms send it); empty when absent.
std::string queryValue(const HttpRequest& request, std::string_view key) {
  const std::string_view query = request.query();
  if (query.empty()) return {};
  const auto params =
      boost::urls::parse_query(boost::urls::string_view(query.data(), query.size()));
  if (!params) return {};
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  for (const auto& p : *params) {
    if (p.key.decode(form) == key) return p.has_value ? p.value.decode(form) : std::string();
  }
  return {};
}

HttpResponse dataText(std::string dataJson) {
  HttpResponse r;
  r.setHeader("Content-Type", "application/json; charset=utf-8");
  r.setHeader("Cache-Control", "no-store");
  r.body = std::move(dataJson);
  r.body.insert(0, "{\"data\":");
  r.body += '}';
  return r;
}

}  // namespace

void addSyncRoutes(Router& router, AccountService& accounts, RecordStore& records,
                   HistoryStore& history) {
  router.add("POST", "/sync/push", [&](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    return dataText(records.push(session.userId, ctx.body));
  });
  router.add("POST", "/sync/pull", [&](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    const BodyFields f(ctx);
    const double since = f.number("since").value_or(0);
    if (!std::isfinite(since)) throw fieldTypeError("since");
    return dataText(
        records.pull(session.userId, static_cast<std::int64_t>(std::clamp(since, 0.0, 9e15))));
  });
  router.add("GET", "/history", [&](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    HttpResponse r = jsonData(history.list(session.userId, queryValue(ctx.request, "entity"),
                                           queryValue(ctx.request, "entity_id")));
    r.setHeader("Cache-Control", "no-store");
    return r;
  });
  router.add("POST", "/history/{id}/restore", [&](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    return jsonData(history.restore(session.userId, ctx.params.at("id")));
  });
}

}  // namespace tessaly::service

// The calendar subscription link (rules in modules/feed_store.h, the file in core/feed/ical.h):
//   GET  /feed/token        (token required) → `enabled`, `masked`: whether a link exists
//   POST /feed/token        (token required) → `token`: a new link, replacing the old one
//   GET  /feed/{token}.ics  (no sign-in) → the iCalendar feed; 304 for a matching If-None-Match
//                           or If-Modified-Since; 404 feed_not_found for any token that opens
//                           nothing; 429 per client address and per token
// Needs the accounts and workspaces modules before it.
#include "accounts/rate_limiter.h"
#include "api/fields.h"
#include "api/service_error.h"
#include "modules/feed_store.h"
#include "modules/service_module.h"
#include "shell/log.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // Calendar subscription links (modules/feed_store.h): at most one per account, kept as the
    // SHA-256 hash of its token (looked up on every poll) and the masked form shown in the
    // account dialog.
    {9,
     "CREATE TABLE feed_tokens ("
     "  user_id TEXT PRIMARY KEY REFERENCES users (id) ON DELETE CASCADE,"
     "  token_hash TEXT NOT NULL UNIQUE,"
     "  masked TEXT NOT NULL,"
     "  created_at BIGINT NOT NULL"
     ");"},
};

// Calendar programs poll every few minutes to every few hours, several per link at most; a link
// asked for more often than this is being hammered. Counters live with every other rate limit.
constexpr RateRule kFeedPerToken{"feed:token", 60, 60 * rate_rules::kMinute};
// Generous for many subscribers behind one campus or office address, yet a bound on the lookups
// one address can make.
constexpr RateRule kFeedPerAddress{"feed:addr", 300, 10 * rate_rules::kMinute};

constexpr std::string_view kSuffix = ".ics";

HttpResponse noStore(HttpResponse r) {
  r.setHeader("Cache-Control", "no-store");
  return r;
}

class Feeds final : public ServiceModule {
 public:
  explicit Feeds(ModuleContext& c)
      : accounts_(c.accounts()),
        tokens_(c.database(), c.clock(), c.random()),
        reader_(c.database(), c.clock(), c.random(), c.workspaces()),
        limiter_(c.database(), c.clock(), c.settings().rateLimitScale) {}

  void addRoutes(Router& router) override {
    router.add("GET", "/feed/token", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const FeedLinkStatus status = tokens_.status(session.userId);
      return noStore(jsonData(Json{{"enabled", status.enabled}, {"masked", status.masked}}));
    });
    router.add("POST", "/feed/token", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      return noStore(jsonData(Json{{"token", tokens_.replace(session.userId)}}));
    });
    const auto feed = [this](const RouteContext& ctx) { return answerFeed(ctx); };
    // Building a large account's feed anew takes tens of milliseconds: on the worker pool.
    router.addSlow("GET", "/feed/{file}", feed);
    router.addSlow("HEAD", "/feed/{file}", feed);
  }

 private:
  HttpResponse answerFeed(const RouteContext& ctx) {
    // The path holds the secret, and the transport's log of a failed request names the path:
    // failures are logged here, without it.
    try {
      return feedOf(ctx);
    } catch (const ServiceError&) {
      throw;
    } catch (const DatabaseError&) {
      logLine(ctx.request.method + " /api/v1/feed/…: 500 internal_error (database error)");
    } catch (const std::exception&) {
      logLine(ctx.request.method + " /api/v1/feed/…: 500 internal_error (unexpected error)");
    }
    return internalError();
  }

  HttpResponse feedOf(const RouteContext& ctx) {
    limiter_.hit(kFeedPerAddress, ctx.request.remoteAddress);
    const std::string& file = ctx.params.at("file");
    // Every path is looked up, also one without the suffix, so none is answered faster.
    const std::string_view token =
        file.ends_with(kSuffix) ? std::string_view(file).substr(0, file.size() - kSuffix.size())
                                : std::string_view();
    const auto owner = tokens_.owner(token);
    if (!owner) throw ServiceError(404, "feed_not_found", "订阅链接不存在或已失效");
    limiter_.hit(kFeedPerToken, owner->tokenHash);

    const FeedAnswer feed = reader_.build(owner->userId);
    HttpResponse r;
    r.setHeader("ETag", feed.etag);
    r.setHeader("Last-Modified", httpDate(feed.lastModifiedMs));
    // Revalidated at every poll, and kept by no shared cache: the link is a secret.
    r.setHeader("Cache-Control", "private, no-cache");
    if (notModified(ctx.request.header("if-none-match"), ctx.request.header("if-modified-since"),
                    feed)) {
      r.status = 304;
      return r;
    }
    r.setHeader("Content-Type", "text/calendar; charset=utf-8");
    r.setHeader("Content-Disposition", "inline; filename=\"tessaly.ics\"");
    r.body = feed.text;
    return r;
  }

  AccountService& accounts_;
  FeedTokenStore tokens_;
  FeedReader reader_;
  RateLimiter limiter_;
};

}  // namespace

ModuleDefinition feedModule() {
  return {"feed", kMigrations, nullptr, [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Feeds>(c);
          }};
}

}  // namespace tessaly::service

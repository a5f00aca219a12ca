// Accounts: registration with a mailed code, sign-in with a captcha, tokens and devices.
//   POST /auth/register, /auth/verify-email, /auth/login, /auth/forgot-password,
//        /auth/reset-password, /auth/change-password, /auth/refresh
//   GET /captcha/challenge, POST /captcha/verify
//   GET /devices, PUT /devices/me, DELETE /devices/{id}
// Sign-in, verification and refresh answer with the LoginResult: user_id, username, email, role,
// device_id, access_token, refresh_token.
//
// Slow (on the worker pool): the endpoints that hash a password or send mail, that is register,
// login, forgot-password, reset-password and change-password.
//
// Publishes the AccountService, which the modules after it use to check bearer tokens.
#include "accounts/captcha.h"
#include "accounts/captcha_image.h"
#include "accounts/rate_limiter.h"
#include "api/fields.h"
#include "api/service_error.h"
#include "modules/service_module.h"

namespace tessaly::service {
namespace {

const Migration kMigrations[] = {
    // Accounts. An account exists from registration on; `verified_at` stays NULL until the
    // mailed code comes back. `email` is kept as typed, `email_key` (lower case) is what is unique
    // and looked up.
    //
    // A device is one installation of one account: the client's own device id (`client_id`)
    // keeps it the same row across sign-ins. Tokens are kept only as SHA-256 hashes; a refresh
    // token that was exchanged keeps its row with `rotated_at` set until it would have expired,
    // so presenting it again is recognised as reuse.
    //
    // Codes: one row per mailed code. A registration code carries the password hash of the
    // registration that asked for it, so whoever verifies gets the password chosen with that
    // code, never one a later registration of the same address chose.
    {2,
     "CREATE TABLE users ("
     "  id TEXT PRIMARY KEY,"
     "  email TEXT NOT NULL,"
     "  email_key TEXT NOT NULL UNIQUE,"
     "  username TEXT NOT NULL,"
     "  role TEXT NOT NULL,"
     "  password_hash TEXT NOT NULL,"
     "  verified_at BIGINT,"
     "  created_at BIGINT NOT NULL,"
     "  updated_at BIGINT NOT NULL"
     ");"
     "CREATE TABLE devices ("
     "  id TEXT PRIMARY KEY,"
     "  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,"
     "  client_id TEXT NOT NULL,"
     "  device_name TEXT NOT NULL,"
     "  device_type TEXT NOT NULL,"
     "  created_at BIGINT NOT NULL,"
     "  last_active_at BIGINT NOT NULL,"
     "  revoked_at BIGINT,"
     "  UNIQUE (user_id, client_id)"
     ");"
     "CREATE TABLE auth_tokens ("
     "  token_hash TEXT PRIMARY KEY,"
     "  kind TEXT NOT NULL,"
     "  device_id TEXT NOT NULL REFERENCES devices (id) ON DELETE CASCADE,"
     "  user_id TEXT NOT NULL,"
     "  expires_at BIGINT NOT NULL,"
     "  rotated_at BIGINT,"
     "  created_at BIGINT NOT NULL"
     ");"
     "CREATE INDEX auth_tokens_device ON auth_tokens (device_id, kind, expires_at);"
     "CREATE TABLE email_codes ("
     "  id TEXT PRIMARY KEY,"
     "  email_key TEXT NOT NULL,"
     "  purpose TEXT NOT NULL,"
     "  code_hash TEXT NOT NULL,"
     "  password_hash TEXT,"
     "  attempts INTEGER NOT NULL,"
     "  expires_at BIGINT NOT NULL,"
     "  created_at BIGINT NOT NULL"
     ");"
     "CREATE INDEX email_codes_email ON email_codes (email_key, purpose);"
     "CREATE TABLE captchas ("
     "  id TEXT PRIMARY KEY,"
     "  answer_x INTEGER NOT NULL,"
     "  expires_at BIGINT NOT NULL,"
     "  tried_at BIGINT,"
     "  solved_at BIGINT,"
     "  created_at BIGINT NOT NULL"
     ");"
     "CREATE INDEX captchas_expiry ON captchas (expires_at);"
     "CREATE TABLE rate_limits ("
     "  key TEXT PRIMARY KEY,"
     "  window_start BIGINT NOT NULL,"
     "  count INTEGER NOT NULL"
     ");"
     "CREATE INDEX rate_limits_window ON rate_limits (window_start);"},
};

Json loginJson(const LoginResult& r) {
  return Json{{"user_id", r.userId},
              {"username", r.username},
              {"email", r.email},
              {"role", r.role},
              {"device_id", r.deviceId},
              {"access_token", r.accessToken},
              {"refresh_token", r.refreshToken}};
}

Json messageJson(const std::string& message) {
  return Json{{"message", message}};
}

DeviceIdentity deviceOf(const BodyFields& f) {
  return {f.text("device_id"), f.text("device_name"), f.text("device_type")};
}

// Answers that carry tokens must not be kept by caches on the way.
HttpResponse private_(HttpResponse r) {
  r.setHeader("Cache-Control", "no-store");
  return r;
}

class Accounts final : public ServiceModule {
 public:
  explicit Accounts(ModuleContext& c)
      : limiter_(c.database(), c.clock(), c.settings().rateLimitScale),
        captcha_(c.database(), c.clock(), c.random(), limiter_),
        accounts_(c.database(), c.clock(), c.random(), c.mailer(), limiter_, captcha_,
                  c.accountPolicy()) {
    c.publishAccounts(accounts_);
  }

  void addRoutes(Router& router) override {
    router.addSlow("POST", "/auth/register", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      return jsonData(messageJson(accounts_.registerAccount(
          f.text("email"), f.text("password"), f.text("captcha_id"), ctx.request.remoteAddress)));
    });
    router.add("POST", "/auth/verify-email", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      return private_(jsonData(loginJson(accounts_.verifyEmail(
          f.text("email"), f.text("code"), deviceOf(f), ctx.request.remoteAddress))));
    });
    router.addSlow("POST", "/auth/login", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      return private_(jsonData(
          loginJson(accounts_.login(f.text("email"), f.text("password"), f.text("captcha_id"),
                                    deviceOf(f), ctx.request.remoteAddress))));
    });
    router.addSlow("POST", "/auth/forgot-password", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      return jsonData(messageJson(accounts_.forgotPassword(f.text("email"), f.text("captcha_id"),
                                                           ctx.request.remoteAddress)));
    });
    router.addSlow("POST", "/auth/reset-password", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      return jsonData(messageJson(accounts_.resetPassword(
          f.text("email"), f.text("code"), f.text("new_password"), ctx.request.remoteAddress)));
    });
    router.addSlow("POST", "/auth/change-password", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const BodyFields f(ctx);
      return jsonData(messageJson(accounts_.changePassword(
          session, f.text("old_password"), f.text("new_password"), ctx.request.remoteAddress)));
    });
    router.add("POST", "/auth/refresh", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      return private_(jsonData(loginJson(accounts_.refresh(f.text("refresh_token")))));
    });

    router.add("GET", "/captcha/challenge", [this](const RouteContext& ctx) {
      const CaptchaChallenge c = captcha_.challenge(ctx.request.remoteAddress);
      return private_(jsonData(Json{{"id", c.id},
                                    {"bg", c.background},
                                    {"piece", c.piece},
                                    {"canvas_w", kCanvasWidth},
                                    {"canvas_h", kCanvasHeight},
                                    {"piece_w", kPieceWidth},
                                    {"piece_h", kPieceHeight},
                                    {"gap_y", c.gapY}}));
    });
    router.add("POST", "/captcha/verify", [this](const RouteContext& ctx) {
      const BodyFields f(ctx);
      const auto x = f.number("x");
      if (!x) throw fieldTypeError("x");
      captcha_.verify(f.text("id"), *x, ctx.request.remoteAddress);
      return jsonData(Json{{"verified", true}});
    });

    router.add("GET", "/devices", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      Json list = Json::array();
      for (const DeviceInfo& d : accounts_.devices(session)) {
        list.push_back(Json{{"id", d.id},
                            {"device_name", d.name},
                            {"device_type", d.type},
                            {"last_active_at", d.lastActiveAt},
                            {"revoked", d.revoked}});
      }
      return jsonData(Json{{"devices", std::move(list)}});
    });
    router.add("PUT", "/devices/me", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const BodyFields f(ctx);
      return jsonData(
          Json{{"device_name", accounts_.renameDevice(session, f.text("device_name"))}});
    });
    router.add("DELETE", "/devices/{id}", [this](const RouteContext& ctx) {
      const AuthSession session = requireSession(accounts_, ctx.request);
      const std::string& id = ctx.params.at("id");
      accounts_.revokeDevice(session, id);
      return jsonData(Json{{"id", id}, {"revoked", true}});
    });
  }

 private:
  RateLimiter limiter_;
  CaptchaService captcha_;
  AccountService accounts_;
};

}  // namespace

ModuleDefinition accountsModule() {
  return {"accounts", kMigrations, nullptr, [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Accounts>(c);
          }};
}

}  // namespace tessaly::service

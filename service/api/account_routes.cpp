// The account endpoints:
//   POST /auth/register, /auth/verify-email, /auth/login, /auth/forgot-password,
//        /auth/reset-password, /auth/change-password, /auth/refresh
//   GET /captcha/challenge, POST /captcha/verify
//   GET /devices, PUT /devices/me, DELETE /devices/{id}
// Sign-in, verification and refresh answer with the LoginResult: user_id, username, email, role,
// device_id, access_token, refresh_token.
#include "accounts/captcha_image.h"
#include "api/app.h"
#include "api/fields.h"
#include "api/service_error.h"

namespace tessaly::service {
namespace {

// Every answer that signs a device in (verify-email, login, refresh) goes through here, so all
// three give clients the same snake_case keys.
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

// Verify-email and login read the device's id, name and type from the same body as the credentials
// and pass them to the service together.
DeviceIdentity deviceOf(const BodyFields& f) {
  return {f.text("device_id"), f.text("device_name"), f.text("device_type")};
}

// Answers that carry tokens must not be kept by caches on the way.
HttpResponse private_(HttpResponse r) {
  // Takes and returns the response by value, so it can wrap a jsonData call inline in each
  // handler.
  r.setHeader("Cache-Control", "no-store");
  return r;
}

}  // namespace

// The handlers capture the services by reference, so accounts and captcha must outlive the router.
// Each handler reads its JSON body through BodyFields and hands the client's address to the
// service along with the fields.
void addAccountRoutes(Router& router, AccountService& accounts, CaptchaService& captcha) {
  router.add("POST", "/auth/register", [&accounts](const RouteContext& ctx) {
    const BodyFields f(ctx);
    // Registration answers with a message only and carries no tokens, so it is not wrapped in
    // private_. captcha_id is the same kind of id that /captcha/challenge hands out and
    // /captcha/verify checks.
    return jsonData(messageJson(accounts.registerAccount(
        f.text("email"), f.text("password"), f.text("captcha_id"), ctx.request.remoteAddress)));
  });
  router.add("POST", "/auth/verify-email", [&accounts](const RouteContext& ctx) {
    const BodyFields f(ctx);
    // A successful verification answers like a sign-in, with tokens for the named device, hence
    // private_.
    return private_(jsonData(loginJson(accounts.verifyEmail(
        f.text("email"), f.text("code"), deviceOf(f), ctx.request.remoteAddress))));
  });
  router.add("POST", "/auth/login", [&accounts](const RouteContext& ctx) {
    const BodyFields f(ctx);
    return private_(
        jsonData(loginJson(accounts.login(f.text("email"), f.text("password"), f.text("captcha_id"),
                                          deviceOf(f), ctx.request.remoteAddress))));
  });
  router.add("POST", "/auth/forgot-password", [&accounts](const RouteContext& ctx) {
    const BodyFields f(ctx);
    // Like registration, the answer is only a message and needs a captcha id.
    return jsonData(messageJson(
        accounts.forgotPassword(f.text("email"), f.text("captcha_id"), ctx.request.remoteAddress)));
  });
  router.add("POST", "/auth/reset-password", [&accounts](const RouteContext& ctx) {
    const BodyFields f(ctx);
    return jsonData(messageJson(accounts.resetPassword(
        f.text("email"), f.text("code"), f.text("new_password"), ctx.request.remoteAddress)));
  });
  router.add("POST", "/auth/change-password", [&accounts](const RouteContext& ctx) {
    // The session is resolved before the body is read, so a call without a valid token fails on
    // authentication first.
    const AuthSession session = requireSession(accounts, ctx.request);
    const BodyFields f(ctx);
    return jsonData(messageJson(accounts.changePassword(
        session, f.text("old_password"), f.text("new_password"), ctx.request.remoteAddress)));
  });
  router.add("POST", "/auth/refresh", [&accounts](const RouteContext& ctx) {
    const BodyFields f(ctx);
    // No session header is needed: the refresh token in the body is the only credential, and the
    // answer is a full LoginResult with tokens.
    return private_(jsonData(loginJson(accounts.refresh(f.text("refresh_token")))));
  });

  router.add("GET", "/captcha/challenge", [&captcha](const RouteContext& ctx) {
    const CaptchaChallenge c = captcha.challenge(ctx.request.remoteAddress);
    // The challenge gives the fixed canvas and piece sizes and the piece's gapY, but no x
    // position; the client sends an x to /captcha/verify.
    return private_(jsonData(Json{{"id", c.id},
                                  {"bg", c.background},
                                  {"piece", c.piece},
                                  {"canvas_w", kCanvasWidth},
                                  {"canvas_h", kCanvasHeight},
                                  {"piece_w", kPieceWidth},
                                  {"piece_h", kPieceHeight},
                                  {"gap_y", c.gapY}}));
  });
  router.add("POST", "/captcha/verify", [&captcha](const RouteContext& ctx) {
    const BodyFields f(ctx);
    // number() yields an empty optional when x is missing or not a number, which is rejected
    // before the captcha service is called. verify's result is not used, so answering verified
    // true relies on verify throwing when the check fails.
    const auto x = f.number("x");
    if (!x) throw fieldTypeError("x");
    captcha.verify(f.text("id"), *x, ctx.request.remoteAddress);
    return jsonData(Json{{"verified", true}});
  });

  router.add("GET", "/devices", [&accounts](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    Json list = Json::array();
    // Revoked devices stay in the list, marked by their revoked flag.
    for (const DeviceInfo& d : accounts.devices(session)) {
      list.push_back(Json{{"id", d.id},
                          {"device_name", d.name},
                          {"device_type", d.type},
                          {"last_active_at", d.lastActiveAt},
                          {"revoked", d.revoked}});
    }
    return jsonData(Json{{"devices", std::move(list)}});
  });
  router.add("PUT", "/devices/me", [&accounts](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    const BodyFields f(ctx);
    // Answers with the name renameDevice returns instead of echoing the request.
    return jsonData(Json{{"device_name", accounts.renameDevice(session, f.text("device_name"))}});
  });
  router.add("DELETE", "/devices/{id}", [&accounts](const RouteContext& ctx) {
    const AuthSession session = requireSession(accounts, ctx.request);
    // Holds the {id} segment of the matched path.
    const std::string& id = ctx.params.at("id");
    accounts.revokeDevice(session, id);
    return jsonData(Json{{"id", id}, {"revoked", true}});
  });
}

}  // namespace tessaly::service

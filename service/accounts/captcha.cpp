/*
 * Issues, checks and spends slider captchas whose answers live only in the captchas table, so any
 * instance can handle any step. challenge draws a hole at a random offset, stores its x with an
 * expiry and returns the pictures with the hole's y. verify marks the row tried and compares the
 * slider's x. consume deletes a solved, unexpired row. Each step is one conditional statement on
 * the row, and tried_at and solved_at carry the state from call to call.
 */
#include "accounts/captcha.h"

#include <cmath>

#include "accounts/captcha_image.h"
#include "api/service_error.h"

namespace tessaly::service {
namespace {

// The hole stays clear of the left edge, where the piece starts, and of the picture's borders.
constexpr int kGapXMin = 70, kGapXMax = kCanvasWidth - kPieceWidth - 8;
constexpr int kGapYMin = 8, kGapYMax = kCanvasHeight - kPieceHeight - 8;

}  // namespace

CaptchaService::CaptchaService(Database& db, const Clock& clock, Random& random,
                               RateLimiter& limiter, CaptchaPolicy policy)
    : db_(db), clock_(clock), random_(random), limiter_(limiter), policy_(policy) {}

CaptchaChallenge CaptchaService::challenge(std::string_view clientAddress) {
  limiter_.hit(rate_rules::captchaChallengePerAddress, clientAddress);
  const int gapX = kGapXMin + static_cast<int>(random_.uniform(kGapXMax - kGapXMin + 1));
  const int gapY = kGapYMin + static_cast<int>(random_.uniform(kGapYMax - kGapYMin + 1));
  const CaptchaPictures pictures = drawCaptcha(random_, gapX, gapY);
  // Only gapY goes to the client, to place the piece at the hole's height; the x stays in the row
  // as the answer.
  CaptchaChallenge c{random_.token(18), pngDataUrl(pictures.backgroundPng),
                     pngDataUrl(pictures.piecePng), gapY};
  const std::int64_t now = clock_.nowMs();
  db_.run(
      "INSERT INTO captchas (id, answer_x, expires_at, tried_at, solved_at, created_at) "
      "VALUES ($1, $2, $3, NULL, NULL, $4)",
      {c.id, std::int64_t{gapX}, now + policy_.challengeTtlMs, now});
  return c;
}

void CaptchaService::verify(std::string_view id, double x, std::string_view clientAddress) {
  limiter_.hit(rate_rules::captchaVerifyPerAddress, clientAddress);
  const std::int64_t now = clock_.nowMs();
  // Marking the try and reading the answer in one statement makes the single try hold even when
  // two instances receive the same id at once.
  const auto r = db_.run(
      "UPDATE captchas SET tried_at = $2 "
      "WHERE id = $1 AND tried_at IS NULL AND expires_at > $2 RETURNING answer_x",
      {std::string(id), now});
  // No row means the id is unknown, already tried or expired; all three give the same error.
  if (r.empty()) throw ServiceError(400, "captcha_expired", "验证已失效，请换一张");
  // With answer 120 and a tolerance of 4, an x of 124.0 passes and 124.5 fails; a miss leaves
  // tried_at set, so the id is spent.
  if (std::fabs(x - static_cast<double>(r.first().integer(0))) > policy_.tolerancePixels)
    throw ServiceError(400, "captcha_mismatch", "没对准，请再试一次");
  // Solving restarts the expiry, leaving solvedTtlMs for the form's submission.
  db_.run("UPDATE captchas SET solved_at = $2, expires_at = $3 WHERE id = $1",
          {std::string(id), now, now + policy_.solvedTtlMs});
}

void CaptchaService::consume(std::string_view id) {
  if (id.empty()) throw ServiceError(400, "captcha_required", "请先完成图形验证");
  const auto r =
      db_.run("DELETE FROM captchas WHERE id = $1 AND solved_at IS NOT NULL AND expires_at > $2",
              {std::string(id), clock_.nowMs()});
  // Deleting the row lets a solved id serve one submission; any other change count means unsolved,
  // expired, spent or unknown.
  if (r.changes != 1) throw ServiceError(400, "captcha_invalid", "图形验证已失效，请重新验证");
}

void CaptchaService::sweep() {
  db_.run("DELETE FROM captchas WHERE expires_at <= $1", {clock_.nowMs()});
}

}  // namespace tessaly::service

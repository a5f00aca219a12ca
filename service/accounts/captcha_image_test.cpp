/*
 * Checks the slider captcha drawing by decoding both PNGs with libpng and comparing the pixels,
 * not by relying on how the encoder wrote them. decode turns either picture into an Image of RGB
 * or RGBA bytes. holeMatchesPiece compares the darkened hole in the background with the piece's
 * pixels. The tests check that this match holds only at the answer's position, and that the shape
 * has its knobs and stays inside its box.
 */
#include "accounts/captcha_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "testing/seeded_random.h"

namespace tessaly::service {
namespace {

struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> pixels;
  // Row-major lookup with no bounds check, so callers keep x below width and y below height; e.g.
  // (3, 2) on a 56-wide RGBA image starts at byte (2·56+3)·4 = 460.
  const std::uint8_t* at(int x, int y) const { return &pixels[(y * width + x) * channels]; }
};

// Decodes with libpng's simplified reader, independently of how the encoder wrote the file.
Image decode(const std::string& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Asking for RGBA only when the file has alpha keeps the background at 3 channels and the piece
  // at 4, so at() uses the right stride for each file.
  const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Image out{static_cast<int>(image.width), static_cast<int>(image.height), alpha ? 4 : 3, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr));
  return out;
}

// Whether the background at the hole placed at (x0, y0) is the piece darkened, pixel by pixel,
// over the inside of the shape (the outline aside).
bool holeMatchesPiece(const Image& bg, const Image& piece, int x0, int y0) {
  for (int y = 1; y < kPieceHeight - 1; ++y) {
    for (int x = 1; x < kPieceWidth - 1; ++x) {
      // Only points whose four neighbours are also inside the shape count, so an outline drawn
      // along the hole's edge does not spoil the comparison.
      if (!(insidePiece(x, y) && insidePiece(x - 1, y) && insidePiece(x + 1, y) &&
            insidePiece(x, y - 1) && insidePiece(x, y + 1)))
        continue;
      for (int c = 0; c < 3; ++c) {
        // The hole is expected at 40% of the piece's brightness, within 1.5 for rounding; e.g. a
        // piece value of 200 needs a background value between 78.5 and 81.5.
        if (std::abs(bg.at(x0 + x, y0 + y)[c] - piece.at(x, y)[c] * 0.4) > 1.5) return false;
      }
    }
  }
  return true;
}

TEST(CaptchaImage, PieceFitsTheHoleExactlyWhereTheAnswerSays) {
  testing::SeededRandom random(42);
  for (const auto& [gapX, gapY] : {std::pair{70, 8}, std::pair{140, 60}, std::pair{256, 108}}) {
    const CaptchaPictures pictures = drawCaptcha(random, gapX, gapY);
    const Image bg = decode(pictures.backgroundPng);
    const Image piece = decode(pictures.piecePng);
    ASSERT_EQ(bg.width, kCanvasWidth);
    ASSERT_EQ(bg.height, kCanvasHeight);
    ASSERT_EQ(piece.width, kPieceWidth);
    ASSERT_EQ(piece.height, kPieceHeight);
    for (int y = 0; y < kPieceHeight; ++y)
      for (int x = 0; x < kPieceWidth; ++x)
        ASSERT_EQ(piece.at(x, y)[3], insidePiece(x, y) ? 255 : 0) << x << "," << y;
    EXPECT_TRUE(holeMatchesPiece(bg, piece, gapX, gapY)) << gapX << "," << gapY;
    // Shifting 3 px left or 2 px down must break the match, which proves the hole sits exactly at
    // the answer's position.
    EXPECT_FALSE(holeMatchesPiece(bg, piece, gapX - 3, gapY));
    EXPECT_FALSE(holeMatchesPiece(bg, piece, gapX, gapY + 2));
  }
}

TEST(CaptchaImage, ShapeHasKnobsAndStaysInsideItsBox) {
  int inside = 0;
  for (int y = 0; y < kPieceHeight; ++y)
    for (int x = 0; x < kPieceWidth; ++x) inside += insidePiece(x, y);
  // More than the points of a 40 × 28 body must lie inside the shape.
  EXPECT_GT(inside, 40 * 28);
  EXPECT_TRUE(insidePiece(23, 5));    // top knob above the body
  EXPECT_TRUE(insidePiece(49, 26));   // right knob beside the body
  EXPECT_FALSE(insidePiece(49, 12));  // corner beside the knobs
  // Rows 0 and kPieceHeight must be empty for every x, including columns -1 and kPieceWidth, which
  // lie just outside the box.
  for (int x = -1; x <= kPieceWidth; ++x) {
    EXPECT_FALSE(insidePiece(x, 0));
    EXPECT_FALSE(insidePiece(x, kPieceHeight));
  }
  // rfind(prefix, 0) == 0 is a prefix test.
  EXPECT_EQ(pngDataUrl("\x89PNG").rfind("data:image/png;base64,iVBORw==", 0), 0u);
}

}  // namespace
}  // namespace tessaly::service

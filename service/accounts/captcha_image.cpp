/*
 * Draws the slider captcha's two pictures and encodes them as PNG data URLs. drawCaptcha paints a
 * random background into a floating-point canvas, copies the piece-shaped patch at (gapX, gapY)
 * into a transparent RGBA piece, then darkens that same patch into a hole, and hands both byte
 * buffers to encodePng. pngDataUrl wraps the bytes in base64. insidePiece defines the shape for
 * both piece and hole, so they match.
 */
#include "accounts/captcha_image.h"

#include <png.h>
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessaly::service {
namespace {

struct Rgb {
  double r, g, b;
};

// Converts a hue in degrees, with saturation and value in 0..1, to 0..255 channels; hue 450 wraps
// to 90, giving h = 1.5, case 1 and x = c × 0.5.
Rgb fromHsv(double hueDegrees, double s, double v) {
  const double h = std::fmod(hueDegrees, 360.0) / 60.0;
  const double c = v * s;
  const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  const double m = v - c;
  Rgb out{0, 0, 0};
  switch (static_cast<int>(h)) {
    case 0:
      out = {c, x, 0};
      break;
    case 1:
      out = {x, c, 0};
      break;
    case 2:
      out = {0, c, x};
      break;
    case 3:
      out = {0, x, c};
      break;
    case 4:
      out = {x, 0, c};
      break;
    default:
      out = {c, 0, x};
      break;
  }
  return {(out.r + m) * 255, (out.g + m) * 255, (out.b + m) * 255};
}

std::uint8_t clampByte(double v) {
  // lround rounds halves away from zero, so 208.5 becomes 209 before the clamp to a byte.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

bool inCircle(int x, int y, int cx, int cy, int r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Inside the shape with a neighbour outside it: where the outline is drawn.
bool onPieceEdge(int x, int y) {
  // insidePiece is false outside the piece's box, so shape pixels on the box border count as edge.
  return insidePiece(x, y) && (!insidePiece(x - 1, y) || !insidePiece(x + 1, y) ||
                               !insidePiece(x, y - 1) || !insidePiece(x, y + 1));
}

// libpng's write callback: appends each chunk of bytes to the string set as the io pointer.
void writeToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

}  // namespace

bool insidePiece(int x, int y) {
  if (x < 0 || y < 0 || x >= kPieceWidth || y >= kPieceHeight) return false;
  // The shape is a rectangle with a radius-7 knob centred on its top edge and another on its right
  // edge.
  const bool body = x >= 3 && x <= 43 && y >= 11 && y <= 40;
  return body || inCircle(x, y, 23, 11, 7) || inCircle(x, y, 43, 26, 7);
}

CaptchaPictures drawCaptcha(Random& random, int gapX, int gapY) {
  // A fraction in steps of 1/10000.
  const auto unit = [&random] { return random.uniform(10'000) / 10'000.0; };
  std::vector<Rgb> canvas(static_cast<std::size_t>(kCanvasWidth * kCanvasHeight));

  // A diagonal gradient between two hues, soft translucent discs over it, and grain, so that the
  // hole is not the only edge in the picture.
  const double hue0 = unit() * 360, hue1 = hue0 + 60 + unit() * 120;
  const Rgb from = fromHsv(hue0, 0.45, 0.85), to = fromHsv(hue1, 0.5, 0.7);
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      // t runs from 0 at the top-left corner to just under 1 at the bottom-right, blending from
      // one colour to the other along the diagonal.
      const double t = (x + y) / double(kCanvasWidth + kCanvasHeight);
      canvas[y * kCanvasWidth + x] = {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                                      from.b + (to.b - from.b) * t};
    }
  }
  for (int i = 0; i < 12; ++i) {
    const int cx = static_cast<int>(random.uniform(kCanvasWidth));
    const int cy = static_cast<int>(random.uniform(kCanvasHeight));
    const int radius = 10 + static_cast<int>(random.uniform(40));
    const Rgb colour = fromHsv(unit() * 360, 0.6, 0.4 + unit() * 0.6);
    const double alpha = 0.2 + unit() * 0.35;
    for (int y = std::max(0, cy - radius); y < std::min(kCanvasHeight, cy + radius + 1); ++y) {
      for (int x = std::max(0, cx - radius); x < std::min(kCanvasWidth, cx + radius + 1); ++x) {
        if (!inCircle(x, y, cx, cy, radius)) continue;
        Rgb& p = canvas[y * kCanvasWidth + x];
        // Each pixel inside the disc moves alpha of the way toward the disc's colour.
        p = {p.r + (colour.r - p.r) * alpha, p.g + (colour.g - p.g) * alpha,
             p.b + (colour.b - p.b) * alpha};
      }
    }
  }
  // Grain in 2 × 2 blocks: enough texture, and the picture stays small to send.
  std::vector<std::uint8_t> grain(canvas.size() / 4);
  random.fill(grain);
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      // Each grain byte covers a 2 × 2 block; taken mod 13 minus 6, it shifts all three channels
      // by the same amount, from −6 to +6.
      const double d = (grain[(y / 2) * (kCanvasWidth / 2) + x / 2] % 13) - 6;
      Rgb& p = canvas[y * kCanvasWidth + x];
      p = {std::clamp(p.r + d, 0.0, 255.0), std::clamp(p.g + d, 0.0, 255.0),
           std::clamp(p.b + d, 0.0, 255.0)};
    }
  }

  // The piece: the background under the hole, with a light outline; transparent elsewhere.
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(kPieceWidth * kPieceHeight * 4), 0);
  for (int y = 0; y < kPieceHeight; ++y) {
    for (int x = 0; x < kPieceWidth; ++x) {
      if (!insidePiece(x, y)) continue;
      // The piece is copied before the hole is darkened below, so it shows the plain background;
      // the gap bounds keep the patch inside the canvas.
      Rgb p = canvas[(gapY + y) * kCanvasWidth + gapX + x];
      if (onPieceEdge(x, y))
        p = {p.r + (255 - p.r) * 0.7, p.g + (255 - p.g) * 0.7, p.b + (255 - p.b) * 0.7};
      std::uint8_t* out = &piece[(y * kPieceWidth + x) * 4];
      out[0] = clampByte(p.r);
      out[1] = clampByte(p.g);
      out[2] = clampByte(p.b);
      out[3] = 255;
    }
  }
  // The hole: the same shape darkened, with a faint outline.
  for (int y = 0; y < kPieceHeight; ++y) {
    for (int x = 0; x < kPieceWidth; ++x) {
      if (!insidePiece(x, y)) continue;
      Rgb& p = canvas[(gapY + y) * kCanvasWidth + gapX + x];
      // The hole's outline moves halfway to white (100 becomes 177.5); its inside keeps 40% of its
      // brightness (200 becomes 80).
      p = onPieceEdge(x, y)
              ? Rgb{p.r + (255 - p.r) * 0.5, p.g + (255 - p.g) * 0.5, p.b + (255 - p.b) * 0.5}
              : Rgb{p.r * 0.4, p.g * 0.4, p.b * 0.4};
    }
  }
  std::vector<std::uint8_t> background(canvas.size() * 3);
  for (std::size_t i = 0; i < canvas.size(); ++i) {
    background[i * 3] = clampByte(canvas[i].r);
    background[i * 3 + 1] = clampByte(canvas[i].g);
    background[i * 3 + 2] = clampByte(canvas[i].b);
  }
  return {encodePng(kCanvasWidth, kCanvasHeight, 3, background),
          encodePng(kPieceWidth, kPieceHeight, 4, piece)};
}

std::string encodePng(int width, int height, int channels,
                      const std::vector<std::uint8_t>& pixels) {
  // Each row is read as width × channels bytes, so the buffer must hold exactly width × height ×
  // channels.
  if (pixels.size() != static_cast<std::size_t>(width * height * channels))
    throw std::invalid_argument("pixel count does not match the size");
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("libpng could not start");
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; nothing with a destructor is made below.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, &writeToString, &flushNothing);
  // 8-bit samples; 4 channels are written as RGBA, any other count as RGB.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + std::size_t(y) * width * channels));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string pngDataUrl(const std::string& png) {
  ensureSodium();
  const auto variant = sodium_base64_VARIANT_ORIGINAL;
  std::string encoded(sodium_base64_ENCODED_LEN(png.size(), variant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(png.data()), png.size(), variant);
  // The encoded length counts a terminating nul, which is cut off here.
  encoded.resize(encoded.find('\0'));
  return "data:image/png;base64," + encoded;
}

}  // namespace tessaly::service

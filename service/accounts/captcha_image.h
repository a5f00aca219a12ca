// The slider captcha's two pictures: a background with a jigsaw-shaped hole and the matching
// piece, as PNG files. The interface draws the piece at the left edge at height gap_y and moves
// it right by the slider's offset; it fits the hole when the offset equals the hole's x.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/random.h"

namespace tessaly::service {

inline constexpr int kCanvasWidth = 320;
inline constexpr int kCanvasHeight = 160;
inline constexpr int kPieceWidth = 56;
inline constexpr int kPieceHeight = 44;

// Whether a point of the piece's 56 × 44 box belongs to the jigsaw shape: a square body with
// round knobs on its top and right sides.
bool insidePiece(int x, int y);

struct CaptchaPictures {
  std::string backgroundPng;  // 320 × 160 RGB
  std::string piecePng;       // 56 × 44 RGBA, transparent outside the shape
};

// Draws a random background with the hole's box at (gapX, gapY), and the piece cut from it.
CaptchaPictures drawCaptcha(Random& random, int gapX, int gapY);

// Encodes 8-bit pixels, rows top to bottom, 3 (RGB) or 4 (RGBA) bytes each.
std::string encodePng(int width, int height, int channels, const std::vector<std::uint8_t>& pixels);

// "data:image/png;base64,…"
std::string pngDataUrl(const std::string& png);

}  // namespace tessaly::service

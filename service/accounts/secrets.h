// Bearer tokens and mailed codes. Both are random; the database keeps only their SHA-256
// hashes, so a copy of the database lets nobody sign in.
#pragma once

#include <string>
#include <string_view>

#include "shell/random.h"

namespace tessaly::service {

// 256 random bits as URL-safe base64 (43 characters).
std::string newToken(Random& random);

// Six decimal digits, uniformly drawn.
std::string newCode(Random& random);

// Lower-case hex SHA-256 of the text.
std::string sha256Hex(std::string_view text);

// Compares two texts in time independent of where they differ.
bool equalSecrets(std::string_view a, std::string_view b);

}  // namespace tessaly::service

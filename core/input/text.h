// White space as people type it, for every reader of typed text: the ASCII blanks and the Unicode
// spaces a JavaScript \s matches, among them the full-width U+3000 of Chinese input methods and
// the no-break space pasted from web pages.
//
//   trimSpaces("\u3000 开会 ")           == "开会"
//   collapseSpaces("  去  超市\t买菜 ")   == "去 超市 买菜"
//   cutToCharacters("考研英语", 2)        == "考研"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::input {

// Byte length of the white-space character at `pos`, or 0 (also past the end).
std::size_t spaceAt(std::string_view text, std::size_t pos);

// Byte length of a white-space character that ends just before `end`, or 0.
std::size_t spaceEndingAt(std::string_view text, std::size_t end);

std::string_view trimSpaces(std::string_view text);

// Every run of white space becomes one ASCII blank; none is left at either end.
std::string collapseSpaces(std::string_view text);

// The first `count` characters (Unicode code points) of a UTF-8 text; a malformed byte counts as
// one character, and a character is never cut in two.
std::string_view cutToCharacters(std::string_view text, std::size_t count);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off character.
bool isValidUtf8(std::string_view text);

// Byte length of the UTF-8 character at `pos` of a valid UTF-8 text; 0 at the end.
std::size_t characterLength(std::string_view text, std::size_t pos);

}  // namespace tessaly::input

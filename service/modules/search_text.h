// How texts are compared and indexed for search (modules/search_store.h).
//
// Matching is a case-insensitive substring match. Both sides are first folded: letters of the
// Latin (pinyin tone letters included), Greek and Cyrillic alphabets and the full-width Latin
// letters become lower case, a malformed UTF-8 byte and U+0000 become U+FFFD; everything else,
// Chinese included, stays as it is. A folded query matches a record when it occurs in the
// record's folded text.
//
// Chinese is written without spaces between words, so the index cannot work with words. A
// record's folded text is indexed by its terms: every character it holds and every pair of
// adjacent characters. A record that contains a query contains the query's terms: its character
// when it is one character long, each of its adjacent pairs otherwise. The terms narrow the
// candidates; the substring check on the folded text decides.
//
//   foldForSearch("Tessaly 周报")  "tessaly 周报"
//   queryTerms("周报")              {"b5468x62a5"}           (one pair)
//   queryTerms("周")                {"u5468"}                (one character)
//
// Terms are written as index tokens of lower-case letters and digits only ("u" + the code point
// in hexadecimal; "b" + the first, "x", the second), so both backends store and look them up as
// plain words. The tokens of a stored text must never change without rebuilding the index: the
// SQLite index removes a record by naming the tokens it was stored with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::service {

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

std::string foldForSearch(std::string_view utf8);

// The tokens of every character and every adjacent pair of a folded text, each once, sorted.
std::vector<std::string> textTerms(std::string_view folded);

// The tokens every text containing the folded, non-empty query has; each once, sorted.
std::vector<std::string> queryTerms(std::string_view folded);

// The token every record of one kind in one scope carries in the SQLite index, so that looking up
// a query in one scope and kind is one FTS5 query that skips every other account's records.
std::string listTerm(std::string_view scope, std::string_view kind);

}  // namespace tessaly::service

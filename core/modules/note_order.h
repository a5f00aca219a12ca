// The order in which notes are listed: pinned notes first, then the most recently changed first.
// Notes cross as JSON records; only `pinned` and `updated_at` are read.
//
//   order of { id a, pinned false, updated_at 9 }, { id b, pinned true, updated_at 1 },
//            { id c, pinned false, updated_at 5 }
//        -> b, a, c: a pin outranks any time; among equals the newer change comes first
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::modules {

struct NoteOrderKey {
  bool pinned = false;
  double updatedAt = 0;
};

// Reads the key from a note record; a missing or mistyped `pinned` is false, `updated_at` 0.
NoteOrderKey noteOrderKey(const nlohmann::ordered_json& note);

// Positions of the notes in display order; notes the order cannot tell apart keep their order.
std::vector<std::size_t> noteOrder(const std::vector<NoteOrderKey>& notes);

// The same for a JSON list of note records: the positions as a JSON list; absent when the text
// is not a list of objects.
std::optional<std::string> noteOrderJson(std::string_view notesJson);

}  // namespace tessaly::modules

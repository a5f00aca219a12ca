/*
 * Puts notes in display order by turning each record into a pinned flag and a change time, then
 * stably sorting positions so pinned notes come first and newer changes come before older ones.
 * The JSON form reads a list of records, refuses anything that is not a list of objects, and
 * answers with the positions in display order.
 */
#include "modules/note_order.h"

#include <algorithm>
#include <numeric>

namespace tessaly::modules {

using Json = nlohmann::ordered_json;

NoteOrderKey noteOrderKey(const Json& note) {
  NoteOrderKey key;
  // A non-object keeps the defaults: not pinned, time 0.
  if (!note.is_object()) return key;
  if (const auto it = note.find("pinned"); it != note.end() && it->is_boolean())
    key.pinned = it->get<bool>();
  if (const auto it = note.find("updated_at"); it != note.end() && it->is_number())
    key.updatedAt = it->get<double>();
  return key;
}

std::vector<std::size_t> noteOrder(const std::vector<NoteOrderKey>& notes) {
  std::vector<std::size_t> order(notes.size());
  // Sorting the positions 0..n-1 leaves the input untouched and gives the display order directly.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = notes[a];
    const auto& y = notes[b];
    // When exactly one is pinned, that one goes first whatever its time.
    if (x.pinned != y.pinned) return x.pinned;
    // Equal keys compare false both ways, so stable_sort keeps them in their given order.
    return x.updatedAt > y.updatedAt;
  });
  return order;
}

std::optional<std::string> noteOrderJson(std::string_view notesJson) {
  // Without exceptions a parse failure gives a value that is not an array, which the next check
  // refuses.
  const Json list = Json::parse(notesJson, nullptr, /*allow_exceptions=*/false);
  if (!list.is_array()) return std::nullopt;
  std::vector<NoteOrderKey> keys;
  keys.reserve(list.size());
  for (const auto& note : list) {
    // A single non-object anywhere refuses the whole list.
    if (!note.is_object()) return std::nullopt;
    keys.push_back(noteOrderKey(note));
  }
  return Json(noteOrder(keys)).dump();
}

}  // namespace tessaly::modules

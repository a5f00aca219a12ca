// The WebAssembly boundary for the note list's order. The list crosses as JSON text in one call;
// malformed input gives an empty text, which web/src/core/notes.ts turns into an error.

#include <emscripten/bind.h>

#include <string>

#include "modules/note_order.h"

EMSCRIPTEN_BINDINGS(tessaly_notes) {
  emscripten::function(
      "noteOrder", +[](const std::string& notesJson) {
        return tessaly::modules::noteOrderJson(notesJson).value_or("");
      });
}

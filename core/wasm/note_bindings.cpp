// The WebAssembly boundary for the note list's order. The list crosses as JSON text in one call;
// answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <string>

#include "modules/note_order.h"
#include "wasm/result.h"

EMSCRIPTEN_BINDINGS(tessaly_notes) {
  emscripten::function(
      "noteOrder", +[](const std::string& notesJson) {
        return tessaly::wasm::okJsonOr(tessaly::modules::noteOrderJson(notesJson), "not a list");
      });
}

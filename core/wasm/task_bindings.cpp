// The WebAssembly boundary for task ordering and tag rules. Lists cross as JSON text and a day's
// tasks (or a whole grid's days) are ordered in one call; answers follow core/wasm/result.h.

#include <emscripten/bind.h>

#include <string>

#include "tasks/task_order.h"
#include "wasm/result.h"

EMSCRIPTEN_BINDINGS(tessaly_tasks) {
  using emscripten::function;
  using tessaly::wasm::okJsonOr;
  function(
      "taskOrder", +[](const std::string& listsJson) {
        return okJsonOr(tessaly::tasks::taskOrderJson(listsJson), "not a list of task lists");
      });
  function(
      "normalizeTags", +[](const std::string& tagsJson) {
        return okJsonOr(tessaly::tasks::normalizeTagsJson(tagsJson), "not a list of texts");
      });
}

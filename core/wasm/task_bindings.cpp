// The WebAssembly boundary for task ordering and tag rules. Lists cross as JSON text and a day's
// tasks (or a whole grid's days) are ordered in one call; malformed input gives an empty text,
// which web/src/core/tasks.ts turns into an error.

#include <emscripten/bind.h>

#include <string>

#include "tasks/task_order.h"

EMSCRIPTEN_BINDINGS(tessaly_tasks) {
  using emscripten::function;
  function(
      "taskOrder", +[](const std::string& listsJson) {
        return tessaly::tasks::taskOrderJson(listsJson).value_or("");
      });
  function(
      "normalizeTags", +[](const std::string& tagsJson) {
        return tessaly::tasks::normalizeTagsJson(tagsJson).value_or("");
      });
}

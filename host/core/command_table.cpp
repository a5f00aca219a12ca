/*
 * Keeps each entry as a name, its declared parameters and one uniform run function taking the
 * arguments and a Reply. The three add methods differ only in how that function reaches the reply:
 * in the same call, when the entry chooses, or on the main thread after work on a worker. call
 * finds the entry by exact name, treats null arguments as an empty object, and checks the declared
 * parameters in declaration order, stopping at the first failure. Only then does it run the entry,
 * so a refused call has run nothing.
 */
#include "core/command_table.h"

#include <memory>
#include <utility>

namespace tessaly::host {
namespace {

// is_number accepts integers and floating values alike, so 7 and 7.5 both pass as Number, while 1
// and "true" fail as Boolean.
bool hasType(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::Number:
      return value.is_number();
    case ArgType::String:
      return value.is_string();
    case ArgType::Object:
      return value.is_object();
    case ArgType::Array:
      return value.is_array();
  }
  return false;
}

std::string_view typeName(ArgType type) {
  switch (type) {
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Number:
      return "a number";
    case ArgType::String:
      return "a string";
    case ArgType::Object:
      return "an object";
    case ArgType::Array:
      return "an array";
  }
  return "a value";
}

}  // namespace

// Example: ("sync_reminders", "payload", "missing required argument") gives "invalid args
// `payload` for command `sync_reminders`: missing required argument".
std::string invalidArg(std::string_view command, std::string_view arg, std::string_view why) {
  std::string text = "invalid args `";
  text.append(arg).append("` for command `").append(command).append("`: ").append(why);
  return text;
}

void CommandTable::addMain(std::string name, std::vector<Parameter> params,
                           std::function<CommandResult(const nlohmann::json& args)> run) {
  entries_.push_back(
      {std::move(name), std::move(params),
       [run = std::move(run)](const nlohmann::json& args, Reply reply) { reply(run(args)); }});
}

void CommandTable::addDeferred(std::string name, std::vector<Parameter> params,
                               std::function<void(const nlohmann::json& args, Reply reply)> run) {
  entries_.push_back({std::move(name), std::move(params), std::move(run)});
}

void CommandTable::addWorker(std::string name, std::vector<Parameter> params,
                             std::function<CommandResult(const nlohmann::json& args)> work) {
  // The work is held in a shared_ptr so every call's tasks share one function instead of copying
  // it.
  auto shared =
      std::make_shared<std::function<CommandResult(const nlohmann::json&)>>(std::move(work));
  // The table keeps only a reference to the executor, so the lambdas capture a pointer to it. The
  // executor must outlive every pending task.
  Executor* executor = &executor_;
  entries_.push_back(
      {std::move(name), std::move(params),
       [shared, executor](const nlohmann::json& args, Reply reply) {
         // The arguments are copied into the task because the caller's JSON may be gone by the
         // time the worker runs. mutable lets the reply be moved out below.
         executor->runOnWorker([shared, executor, args, reply = std::move(reply)]() mutable {
           // The result is put in a shared_ptr so the main-thread task stays copyable for
           // std::function while carrying it, and it is moved into the reply there.
           auto result = std::make_shared<CommandResult>((*shared)(args));
           executor->runOnMainThread(
               [result, reply = std::move(reply)] { reply(std::move(*result)); });
         });
       }});
}

// Linear search with exact, case-sensitive comparison; the first entry with the name wins.
const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool CommandTable::contains(std::string_view name) const {
  return find(name) != nullptr;
}

void CommandTable::forEachEntry(
    const std::function<void(std::string_view name, const std::vector<Parameter>& params)>& visit)
    const {
  for (const Entry& entry : entries_) visit(entry.name, entry.params);
}

void CommandTable::call(std::string_view name, const nlohmann::json& args, Reply reply) const {
  const Entry* entry = find(name);
  if (entry == nullptr) {
    reply(CommandResult::failure("command " + std::string(name) + " not found"));
    return;
  }
  static const nlohmann::json kNoArgs = nlohmann::json::object();
  // With null treated as an empty object, a call without arguments reports each missing required
  // parameter instead of failing the object check.
  const nlohmann::json& given = args.is_null() ? kNoArgs : args;
  if (!given.is_object()) {
    reply(CommandResult::failure("invalid args for command `" + std::string(name) +
                                 "`: expected an object of named arguments"));
    return;
  }
  // Parameters are checked in declaration order and the first failure is the answer. For example,
  // pin_to_desktop {"btn": null} reports the missing pinned.
  for (const Parameter& param : entry->params) {
    const auto found = given.find(param.name);
    // Null counts as absent only for an optional parameter. A required {"enabled": null} is
    // present and fails the type check with "expected a boolean".
    const bool absent = found == given.end() || (!param.required && found->is_null());
    if (absent) {
      if (!param.required) continue;
      reply(CommandResult::failure(invalidArg(name, param.name, "missing required argument")));
      return;
    }
    if (!hasType(*found, param.type)) {
      reply(CommandResult::failure(
          invalidArg(name, param.name, "expected " + std::string(typeName(param.type)))));
      return;
    }
  }
  // Undeclared keys are passed through untouched; `given` may be the shared empty object.
  entry->run(given, std::move(reply));
}

}  // namespace tessaly::host

// The table of everything the page may call on the host: the host's own commands and the
// platform services. A call names an entry and passes a JSON object of named arguments; the
// answer is a JSON value or a failure text.
//
// Every argument an entry declares is checked (present when required, of its JSON type) before
// the entry runs, so a failed check changes nothing:
//   set_close_to_quit {"enabled": true}   -> null
//   set_close_to_quit {"enabled": "yes"}  -> "invalid args `enabled` for command
//                                             `set_close_to_quit`: expected a boolean"
//   sync_reminders {}                     -> "invalid args `payload` for command
//                                             `sync_reminders`: missing required argument"
//   xyz {}                                -> "command xyz not found"
// An optional argument may be absent or null. Arguments an entry does not declare are ignored.
//
// Threads: calls arrive on the main thread and every answer is delivered on the main thread.
// Worker entries run their work on a worker thread and hand the answer back through the
// Executor; the caller's call stays pending meanwhile.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace tessaly::host {

// What an entry answers: the JSON value handed to the page, or the failure text its promise
// rejects with.
using CommandResult = Outcome<nlohmann::json>;

// Where work runs. The backend provides the main thread; workers may be a pool of its own.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void runOnWorker(std::function<void()> task) = 0;      // any thread
  virtual void runOnMainThread(std::function<void()> task) = 0;  // any thread
};

enum class ArgType { Boolean, Number, String, Object, Array };

struct Parameter {
  std::string_view name;
  ArgType type;
  bool required = true;
};

// Called exactly once per call, on the main thread.
using Reply = std::function<void(CommandResult)>;

class CommandTable {
 public:
  explicit CommandTable(Executor& executor) : executor_(executor) {}

  // Answers at once, on the main thread.
  void addMain(std::string name, std::vector<Parameter> params,
               std::function<CommandResult(const nlohmann::json& args)> run);
  // Answers later (a dialog waiting for the user); `run` must call the reply exactly once.
  void addDeferred(std::string name, std::vector<Parameter> params,
                   std::function<void(const nlohmann::json& args, Reply reply)> run);
  // Runs `work` on a worker; the answer is delivered on the main thread when it ends. `work`
  // gets its own copy of the arguments.
  void addWorker(std::string name, std::vector<Parameter> params,
                 std::function<CommandResult(const nlohmann::json& args)> work);

  bool contains(std::string_view name) const;
  // Every entry's name and declared arguments, in the order they were added.
  void forEachEntry(const std::function<void(std::string_view name,
                                             const std::vector<Parameter>& params)>& visit) const;

  // Checks the arguments (an object; null counts as none) and runs the entry `name`.
  void call(std::string_view name, const nlohmann::json& args, Reply reply) const;

 private:
  struct Entry {
    std::string name;
    std::vector<Parameter> params;
    std::function<void(const nlohmann::json& args, Reply reply)> run;
  };
  const Entry* find(std::string_view name) const;

  Executor& executor_;
  std::vector<Entry> entries_;
};

// The text of a failed argument check, for entries that check the inside of an argument
// themselves: "invalid args `<arg>` for command `<command>`: <why>".
std::string invalidArg(std::string_view command, std::string_view arg, std::string_view why);

}  // namespace tessaly::host

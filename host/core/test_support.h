// Stand-ins for the backend in the core's tests: an executor whose worker and main-thread queues
// the test runs by hand, a window with the level and flags of the pinning model, a hotkey
// registry and an HTTP transport that answer as the test says, and a backend made of them.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/command_table.h"
#include "core/commands.h"
#include "core/desktop_pin.h"
#include "core/hotkey.h"
#include "core/http_route.h"

namespace tessaly::host::testing {

class QueueExecutor : public Executor {
 public:
  void runOnWorker(std::function<void()> task) override { workers.push_back(std::move(task)); }
  void runOnMainThread(std::function<void()> task) override { main.push_back(std::move(task)); }

  // Runs what is queued until both queues are empty.
  void drain() {
    while (!workers.empty() || !main.empty()) {
      auto& queue = !workers.empty() ? workers : main;
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }

  std::deque<std::function<void()>> workers;
  std::deque<std::function<void()>> main;
};

// Collects the one answer of a call.
struct Answer {
  std::optional<CommandResult> result;
  int calls = 0;
  Reply reply() {
    return [this](CommandResult r) {
      ++calls;
      result = std::move(r);
    };
  }
};

class FakeWindow : public DesktopWindow {
 public:
  int level() const override { return level_; }
  void setLevel(int level) override { level_ = level; }
  unsigned collectionBehavior() const override { return flags_; }
  void setCollectionBehavior(unsigned flags) override { flags_ = flags; }

  int level_ = kNormalWindowLevel;
  unsigned flags_ = 0;
};

class FakeHotkeys : public HotkeyRegistry {
 public:
  std::optional<std::string> unregisterAll() override {
    ++unregisterCalls;
    if (unregisterError) return unregisterError;
    registered.reset();
    onPress = nullptr;
    return std::nullopt;
  }
  std::optional<std::string> registerHotkey(const Hotkey& hotkey,
                                            std::function<void()> press) override {
    if (registerError) return registerError;
    registered = hotkey;
    onPress = std::move(press);
    return std::nullopt;
  }

  std::optional<Hotkey> registered;
  std::function<void()> onPress;
  std::optional<std::string> unregisterError;
  std::optional<std::string> registerError;
  int unregisterCalls = 0;
};

class FakeTransport : public HttpTransport {
 public:
  HttpOutcome perform(const HttpRequest& request, const std::function<bool()>& cancelled) override {
    requests.push_back(request);
    if (during) during(cancelled);
    return outcome;
  }

  HttpOutcome outcome = HttpOutcome::success(HttpResponse{200, "OK", {}, ""});
  std::vector<HttpRequest> requests;
  std::function<void(const std::function<bool()>& cancelled)> during;
};

// A backend without a window: hotkeys and HTTP answer as the fakes above say.
class WindowlessBackend : public CommandBackend {
 public:
  NativeWindow nativeWindow() override { return NativeWindow::failure("no window here"); }
  HotkeyRegistry& hotkeyRegistry() override { return hotkeys; }
  void quickAdd() override {}
  HttpTransport& transport() override { return http; }
  std::string ipLocationUrl() const override { return "http://127.0.0.1:9"; }
  bool stopping() const override { return false; }
  FakeHotkeys hotkeys;
  FakeTransport http;
};

inline HttpOutcome jsonBody(std::string body) {
  return HttpOutcome::success(
      HttpResponse{200, "OK", {{"content-type", "application/json"}}, std::move(body)});
}

}  // namespace tessaly::host::testing

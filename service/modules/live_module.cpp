// The live channel (live/live_channel.h; the protocol is in README.md, "Live channel"):
//   GET /sync/live   a WebSocket upgrade → the channel; 426 for a plain request
// Needs the accounts module before it. Publishes the change notifier (live/notifier.h), which the
// synchronisation module after it tells of every push and restore.
#include "live/channel_registry.h"
#include "live/live_channel.h"
#include "live/notifier.h"
#include "modules/service_module.h"

namespace tessaly::service {
namespace {

class Live final : public ServiceModule {
 public:
  explicit Live(ModuleContext& c)
      : notifier_(registry_, c.database().backend(), c.settings().effectiveDatabaseUrl()),
        channels_(c.accounts(), c.database(), c.clock(), registry_) {
    c.publishChangeNotifier(notifier_);
  }

  void addRoutes(Router& router) override {
    router.add("GET", "/sync/live",
               [this](const RouteContext& ctx) { return channels_.answer(ctx.request); });
  }

 private:
  ChannelRegistry registry_;
  ChangeNotifier notifier_;
  LiveChannels channels_;
};

}  // namespace

ModuleDefinition liveModule() {
  return {"live", {}, nullptr, [](ModuleContext& c) -> std::unique_ptr<ServiceModule> {
            return std::make_unique<Live>(c);
          }};
}

}  // namespace tessaly::service

/*
 * Unit checks of ChannelRegistry with RecordingPeer, which stores each text sent to it. Notices
 * can therefore be compared as plain strings without sockets or a server.
 */
#include "live/channel_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaly::service {
namespace {

class RecordingPeer final : public ChannelPeer {
 public:
  // Appends at once, so `sent` can be checked as soon as notify returns.
  void send(std::string text) override { sent.push_back(std::move(text)); }
  void close(std::uint16_t, std::string) override {}
  void recheckAfter(std::chrono::milliseconds) override {}
  std::vector<std::string> sent;
};

TEST(ChannelRegistry, TellsTheAccountsNamedExceptTheChannelsOfTheOriginDevice) {
  ChannelRegistry registry;
  auto aliceLaptop = std::make_shared<RecordingPeer>();
  auto alicePhone = std::make_shared<RecordingPeer>();
  auto aliceLaptopAgain = std::make_shared<RecordingPeer>();  // a second window, same device
  auto bob = std::make_shared<RecordingPeer>();
  // Device ids are the clients' own: another account may use the same one.
  auto carolOnTheLaptop = std::make_shared<RecordingPeer>();
  auto dave = std::make_shared<RecordingPeer>();
  registry.add("alice", "laptop", aliceLaptop);
  registry.add("alice", "phone", alicePhone);
  registry.add("alice", "laptop", aliceLaptopAgain);
  registry.add("bob", "tablet", bob);
  registry.add("carol", "laptop", carolOnTheLaptop);
  registry.add("dave", "phone", dave);

  // "nobody" has no channels and must be passed over. Dave has a channel but is not listed, so he
  // must hear nothing.
  const std::vector<std::string> users = {"alice", "bob", "carol", "nobody"};
  registry.notify(users, "alice", "laptop");

  const std::vector<std::string> once = {std::string(kChangedMessage)};
  // Both laptop windows of the origin device are skipped, not just one.
  EXPECT_TRUE(aliceLaptop->sent.empty());
  EXPECT_TRUE(aliceLaptopAgain->sent.empty());
  EXPECT_EQ(alicePhone->sent, once);
  EXPECT_EQ(bob->sent, once);
  // Carol's device id equals the origin's, but her account differs, so she is told.
  EXPECT_EQ(carolOnTheLaptop->sent, once);
  EXPECT_TRUE(dave->sent.empty());
}

TEST(ChannelRegistry, ARemovedChannelHearsNothingAndOthersOfItsAccountStillDo) {
  ChannelRegistry registry;
  auto first = std::make_shared<RecordingPeer>();
  auto second = std::make_shared<RecordingPeer>();
  const auto h1 = registry.add("alice", "phone", first);
  registry.add("alice", "tablet", second);
  EXPECT_EQ(registry.size(), 2u);
  registry.remove(h1);
  // By the second call the handle is gone from userOf_, so it returns early and the size stays 1.
  registry.remove(h1);  // twice is harmless
  EXPECT_EQ(registry.size(), 1u);

  const std::vector<std::string> users = {"alice"};
  registry.notify(users, "bob", "laptop");
  EXPECT_TRUE(first->sent.empty());
  EXPECT_EQ(second->sent.size(), 1u);

  registry.notifyAll();
  // notifyAll has no origin to skip, so the remaining channel gets a second notice and the removed
  // one still gets none.
  EXPECT_EQ(second->sent.size(), 2u);
  EXPECT_TRUE(first->sent.empty());
}

}  // namespace
}  // namespace tessaly::service

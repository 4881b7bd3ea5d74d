// ZebConfigSendTest.cpp — configurations saved from pages that hold every built card kind go
// through the mixer daemon's configuration generator without an error line.
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "ravozo/Zeb9ConfigGenerator.h"
#include "support/LogCapture.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Frame slot order: A, B, C, Slot 0, hardware 1-4, Slot X.
MessageRef SavedFrameEntry(ZebConfigDisplay& page) {
  MessageRef state = GetMessageFromPool();
  EXPECT_EQ(page.SaveToMessage(*state, nullptr), 0);
  MessageRef entry = GetMessageFromPool();
  EXPECT_EQ(entry->AppendBool("enabled", true), 0);
  EXPECT_EQ(entry->AppendMessage("state", state), 0);
  return entry;
}

TEST(ZebConfigSendTest, EveryBuiltKindPassesTheGenerator) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::FakeConfigOwner owner;
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> frameCards = {
      {{0, 12}, {1, 11}, {2, 13}, {4, 15}, {5, 9}, {6, 19}, {8, 23}},
      {{0, 10}, {1, 30}, {2, 35}, {4, 15}, {5, 18}, {6, 28}},
      {{0, 36}, {1, 34}, {2, 37}},
      {{2, 8}},
      {{2, 4}},
  };
  std::vector<std::unique_ptr<ZebFrame>> frames;
  for (size_t f = 0; f < frameCards.size(); ++f) {
    frames.push_back(std::make_unique<ZebFrame>(nullptr, &owner, int32_t(f), QStringLiteral("Frame %1").arg(f + 1)));
    Message empty;
    frames.back()->RestoreFromMessage(empty, false);
    for (const auto& [slot, type] : frameCards[f]) {
      frames.back()->GetSlots()[slot]->SelectCardType(type);
      ASSERT_EQ(frames.back()->GetSlots()[slot]->GetCard()->GetCardType(), type) << "frame " << f << " slot " << slot;
    }
  }
  ZebSystemPlugins extensions(nullptr, &owner, QStringLiteral("System"));
  Message extensionState;
  for (int32_t type : {22, 25, 22}) {
    Message card;
    ASSERT_EQ(card.AppendInt32("cardType", type), 0);
    Message entry;
    ASSERT_EQ(entry.AppendMessageCopy("card", card), 0);
    ASSERT_EQ(extensionState.AppendMessageCopy("slot", entry), 0);
  }
  extensions.RestoreFromMessage(extensionState, true);

  Message config;
  for (auto& frame : frames) ASSERT_EQ(config.AppendMessage("frame", SavedFrameEntry(*frame)), 0);
  for (size_t f = frames.size(); f < 32; ++f) {
    MessageRef off = GetMessageFromPool();
    ASSERT_EQ(off->AppendBool("enabled", false), 0);
    ASSERT_EQ(config.AppendMessage("frame", off), 0);
  }
  ASSERT_EQ(config.AppendMessage("frame", SavedFrameEntry(extensions)), 0);

  msgkit_test::RecordingSender sender;
  Zeb9ConfigGenerator generator(&sender);
  msgkit_test::ScopedLogLevel level(kLogWarning);
  msgkit_test::LogCapture errors(kLogError);
  generator.SendConfig(Zeb9ConfigGenerator::GetConfigTargets(config), config, nullptr, true, true, nullptr);
  EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
  EXPECT_FALSE(sender.sent.empty());
  frames.clear();
}

}  // namespace
}  // namespace msgkit

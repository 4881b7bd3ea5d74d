// ZebConfigSendTest.cpp — configurations saved from pages that hold every built card kind go
// through the mixer daemon's configuration generator without an error line.
#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "ravozo/Zeb9ConfigGenerator.h"
#include "support/LogCapture.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCPXCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebSlot.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Frame slot order: A, B, C, Slot 0, hardware 1-4, Slot X.
MessageRef SavedFrameEntry(ZebConfigDisplay& page, Message* sendSide = nullptr) {
  // The page's own data goes under "state", beside the "enabled" flag, which makes one "frame"
  // entry of a configuration. sendSide is handed on to the page and is not added to the entry.
  MessageRef state = GetMessageFromPool();
  EXPECT_EQ(page.SaveToMessage(*state, sendSide), 0);
  MessageRef entry = GetMessageFromPool();
  EXPECT_EQ(entry->AppendBool("enabled", true), 0);
  EXPECT_EQ(entry->AppendMessage("state", state), 0);
  return entry;
}

TEST(ZebConfigSendTest, EveryBuiltKindPassesTheGenerator) {
  // Qt needs an application object before any widget is created, so this comes before the pages.
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::FakeConfigOwner owner;
  // Each row is one frame and each pair is a slot index and a card type. With the slot order
  // above, {4, 15} puts type 15 in hardware 1 and {8, 23} puts type 23 in Slot X.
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
      // Reads the type back, so a card that wasn't built as asked stops the test instead of
      // silently dropping out of the coverage.
      ASSERT_EQ(frames.back()->GetSlots()[slot]->GetCard()->GetCardType(), type) << "frame " << f << " slot " << slot;
    }
  }
  ZebSystemPlugins extensions(nullptr, &owner, QStringLiteral("System"));
  Message extensionState;
  // Type 22 comes twice, so the page is also tried with two cards of the same type. Each pass adds
  // another value to the same "slot" field.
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
  // Fills up to 32 entries with disabled frames, here 5 built and 27 off, so that the extensions
  // page added next lands at index 32.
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
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
  // A generator that sent nothing would log no errors either, so some output is required as well.
  EXPECT_FALSE(sender.sent.empty());
  frames.clear();
}

// The controller's send mark reaches the generator under the name it looks for, and the
// generator re-checks the addresses itself; the password never reaches a log line.
TEST(ZebConfigSendTest, ControllerSendMarkSendsItsNetworkSettings) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::FakeConfigOwner owner;
  struct Case {
    const char* name;
    const char* ip;
    // Searched for as part of a log line, so text before or after it doesn't matter.
    const char* expected;
  };
  const Case kCases[] = {
      {"Valid", "10.0.0.7", "Sending Corvane network settings to frame 1:"},
      {"SecondAddressUnreadable", "10.0.0.1:x", "Not sending Corvane network settings to frame 1: IP address [10.0.0.1:x]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZebFrame frame(nullptr, &owner, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame.RestoreFromMessage(empty, false);
    // Slots 0 to 3 are A, B, C and Slot 0, so index 4 is the first hardware slot.
    ZebSlot* hardware1 = frame.GetSlots()[4];
    hardware1->SelectCardType(31);
    auto* card = dynamic_cast<ZebCPXCard*>(hardware1->GetCard());
    ASSERT_NE(card, nullptr);
    card->GetIPField()->setText(QString::fromLatin1(c.ip));
    card->GetLoginBox()->setChecked(true);
    // An unusual string, so that finding it in a log line can only mean that the password was
    // written there.
    card->GetPasswordField()->setText(QStringLiteral("Zq7secret"));
    card->GetSendBox()->setChecked(true);

    Message side;
    Message config;
    // Saving must come before SendConfig: it fills both the configuration entry and side, and the
    // generator takes side as a separate argument.
    ASSERT_EQ(config.AppendMessage("frame", SavedFrameEntry(frame, &side)), 0);
    msgkit_test::RecordingSender sender;
    Zeb9ConfigGenerator generator(&sender);
    msgkit_test::ScopedLogLevel level(kLogWarning);
    msgkit_test::LogCapture log(kLogWarning);
    generator.SendConfig(Zeb9ConfigGenerator::GetConfigTargets(config), config, &side, true, true, nullptr);
    bool found = false;
    for (const std::string& line : log.lines) {
      // The loop goes on after a match, because every captured line must also be checked for the
      // password.
      found = found || line.find(c.expected) != std::string::npos;
      EXPECT_EQ(line.find("Zq7secret"), std::string::npos) << line;
    }
    EXPECT_TRUE(found) << c.expected;
  }
}

}  // namespace
}  // namespace msgkit

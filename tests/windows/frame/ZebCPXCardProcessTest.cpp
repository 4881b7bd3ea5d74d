// ZebCPXCardProcessTest.cpp — a controller card's send mark and network settings, saved from its
// page, make the real mixer daemon send them to the frame, or refuse an address it cannot read.
#include "windows/frame/ZebCPXCard.h"

#include "controlpoints/ControlPointTestSupport.h"
#include "msgkit/message/Message.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebSlot.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

class ZebCPXCardProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    run = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(run->Started()) << run->Output();
  }
  void TearDown() override {
    if (!run) return;
    const std::string output = run->DaemonOutput();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
  // Frame 1 with a controller in hardware slot 1, "Send" checked, sent with its side message.
  void SendFrame(const char* ip) {
    ZebFrame frame(nullptr, &owner, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame.RestoreFromMessage(empty, false);
    frame.GetSlots()[4]->SelectCardType(16);
    auto* card = dynamic_cast<ZebCPXCard*>(frame.GetSlots()[4]->GetCard());
    ASSERT_NE(card, nullptr);
    card->GetIPField()->setText(QString::fromLatin1(ip));
    card->GetSendBox()->setChecked(true);
    MessageRef side = ObtainMessageFromPool(MakeTypeCode("ovtD"));
    MessageRef state = ObtainMessageFromPool(0);
    MessageRef entry = ObtainMessageFromPool(0);
    MessageRef config = ObtainMessageFromPool(MakeTypeCode("ovt5"));
    ASSERT_TRUE(side && state && entry && config);
    ASSERT_EQ(frame.SaveToMessage(*state, side.GetItem()), 0);
    ASSERT_TRUE(side->HasField("cpx-send-0-0"));
    ASSERT_EQ(entry->AppendBool("enabled", true), 0);
    ASSERT_EQ(entry->AppendMessage("state", state), 0);
    ASSERT_EQ(config->AppendInt32("numbuses", 2), 0);
    ASSERT_EQ(config->AppendInt32("numvgroups", 1), 0);
    ASSERT_EQ(config->AppendInt32("numassigns", 1), 0);
    ASSERT_EQ(config->AppendMessage("frame", entry), 0);
    ASSERT_EQ(run->connection.SendMessageToSession(side), 0);
    ASSERT_EQ(run->connection.SendMessageToSession(config), 0);
  }

  testkit::FrameTranslatorScope translator;
  msgkit_test::FakeConfigOwner owner;
  std::unique_ptr<msgkit_test::MixerChain> run;
};

TEST_F(ZebCPXCardProcessTest, MarkedControllerSettingsReachTheFrameOrAreRefused) {
  SendFrame("10.0.0.7");
  // The daemon logs the heading and the address as two lines: wait for the second.
  ASSERT_TRUE(WaitUntilTrue([&] {
    return run->Output().find("Sending Corvane network settings to frame 1:") != std::string::npos &&
           run->Output().find("Sending IP address: 10.0.0.7") != std::string::npos;
  })) << run->Output();

  SendFrame("10.0.0.1:x");
  ASSERT_TRUE(WaitUntilTrue([&] {
    return run->Output().find("Not sending Corvane network settings to frame 1: IP address [10.0.0.1:x]") !=
           std::string::npos;
  })) << run->Output();
}

}  // namespace
}  // namespace msgkit

// ZebLoopbackPluginTest.cpp — the loopback extension's rows by slot, their routing fields, forced
// sub-types, DSP entries and load; and the diagnostic extension's rows and fields.
#include "windows/frame/ZebLoopbackPlugin.h"

#include "msgkit/message/Message.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebDiagnosticPlugin.h"
#include "windows/frame/ZebPlugInConfigList.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FieldOrder;

// Restores an extensions page from a message built by MakePage(), then checks the cards in its
// slots through their rows and through what they save. The saved message is taken apart level by
// level: card, row, then channel or DSP entry, then parameters. Both extensions write DSP entries
// for a row once it is set to execute on a DSP, so the tests call SetExecuteOnDSP() before saving.
// The page refers to the fake owner and has to be destroyed before it.
class ZebLoopbackPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // An extensions page whose slots hold `types` in order.
  void MakePage(const std::vector<int32_t>& types) {
    page_ = std::make_unique<ZebSystemPlugins>(nullptr, &owner_, QStringLiteral("System"));
    Message state;
    for (int32_t type : types) {
      Message card;
      ASSERT_EQ(card.AppendInt32("cardType", type), 0);
      Message entry;
      ASSERT_EQ(entry.AppendMessageCopy("card", card), 0);
      ASSERT_EQ(state.AppendMessageCopy("slot", entry), 0);
    }
    page_->RestoreFromMessage(state, false);
  }
  template <typename Card>
  Card* At(int32_t slot) {
    // Null when the slot is empty or holds another kind of card; the slot index itself is not
    // checked.
    return dynamic_cast<Card*>(page_->GetSlots()[slot]->GetCard());
  }
  static MessageRef Row(const Message& card, uint32_t i) {
    MessageRef row;
    EXPECT_EQ(card.ReadMessage("row", i, row), 0);
    return row;
  }
  // Reads items until the first failing read, so a message without "param" gives an empty list.
  static std::vector<int32_t> Params(const Message& entry) {
    std::vector<int32_t> params;
    int32_t value = 0;
    for (uint32_t i = 0; entry.ReadInt32("param", i, value) == 0; ++i) params.push_back(value);
    return params;
  }

  msgkit_test::FakeConfigOwner owner_;
  std::unique_ptr<ZebSystemPlugins> page_;
};

TEST_F(ZebLoopbackPluginTest, RowBiasesFollowTheExtensionSlot) {
  // Both slots hold the same type, so any difference between the two cards comes from the slot.
  MakePage({22, 22});
  for (int32_t slot : {0, 1}) {
    SCOPED_TRACE(slot);
    auto* card = At<ZebLoopbackPlugin>(slot);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetCardName().toStdString(), "Loopback Extension");
    EXPECT_EQ(card->GetChannelTitlePrefix().toStdString(), "Lm");
    ASSERT_EQ(card->GetRows().size(), 2);
    auto* returns = static_cast<ZebEightChannelView*>(card->GetRows()[0]);
    auto* sends = static_cast<ZebEightChannelView*>(card->GetRows()[1]);
    // The second slot shifts the two rows in opposite directions: returns by +8, sends by -8.
    EXPECT_EQ(returns->GetInputOnCardBias(), slot == 1 ? 8 : 0);
    EXPECT_EQ(sends->GetInputOnCardBias(), slot == 1 ? -8 : 0);
    EXPECT_EQ(returns->GetRowKind(), 0);
    EXPECT_EQ(sends->GetRowKind(), 1);
    EXPECT_TRUE(returns->HasFollowers());
    int32_t inputs = 0;
    int32_t remote = 0;
    card->CountChannels(inputs, remote);
    // Two rows of eight but a count of 8: the sends are not counted as inputs.
    EXPECT_EQ(inputs, 8);
    EXPECT_EQ(remote, 0);
  }
}

TEST_F(ZebLoopbackPluginTest, RowsWriteRoutingFieldsAndForcedSubTypes) {
  MakePage({22});
  auto* card = At<ZebLoopbackPlugin>(0);
  auto* sends = static_cast<ZebEightChannelView*>(card->GetRows()[1]);
  // Four special sub-types, one per cell, followed by four cells left at 0. They do not all reach
  // the message in the same place: 1 and 16 go into their channels, while 13 appears on the row.
  const int32_t types[8] = {1, 13, 14, 16, 0, 0, 0, 0};
  for (int32_t cell = 0; cell < 8; ++cell) sends->GetChannel(cell)->SetSubType(types[cell], false);
  // DSP 4 returns below as "remoteframe" in both DSP entries and as the only DSP that is charged
  // load.
  sends->SetExecuteOnDSP(4, false, true);
  for (const char* item : {"eq", "delay"}) sends->GetPlugIns()->SetItemChecked(QString::fromLatin1(item), true);
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);

  MessageRef returnsRow = Row(saved, 0);
  // The returns have no "dspplugins" and no sub-type or sub-chain fields, but they alone carry
  // "disableexpansion".
  EXPECT_EQ(FieldOrder(*returnsRow),
            (std::vector<std::string>{"channel", "plugins", "inputoncardbias", "executeon", "meteron", "mixpointlimit",
                                      "disablelinkxmit", "forcemeterframe", "disableexpansion"}));
  MessageRef sendsRow = Row(saved, 1);
  EXPECT_EQ(FieldOrder(*sendsRow),
            (std::vector<std::string>{"channel", "plugins", "inputoncardbias", "executeon", "meteron", "mixpointlimit",
                                      "dspplugins", "disablelinkxmit", "forcemeterframe", "fixmetersubchainbias",
                                      "expansionchannelbias", "forcechannelsubtype"}));
  int32_t value = 0;
  ASSERT_EQ(sendsRow->ReadInt32("fixmetersubchainbias", value), 0);
  EXPECT_EQ(value, -16);
  ASSERT_EQ(sendsRow->ReadInt32("forcechannelsubtype", value), 0);
  EXPECT_EQ(value, 13);
  std::vector<int32_t> forced;
  MessageRef channel;
  for (uint32_t cell = 0; sendsRow->ReadMessage("channel", cell, channel) == 0; ++cell) {
    // The read runs before value is used, and -1 marks a channel without the field. Without that
    // marker, value would still hold the number from the read before.
    forced.push_back(channel->ReadInt32("forcechannelsubtype", value) == 0 ? value : -1);
  }
  // Cells 1 and 2, set to 13 and 14, write nothing of their own, and neither do the cells left at
  // 0.
  EXPECT_EQ(forced, (std::vector<int32_t>{1, -1, -1, 16, -1, -1, -1, -1}));

  // Transport always naming the executing DSP, then processing with 0x1A0 set (the restored
  // list: 1360 ms, four EQs, "Type 2 (Single)").
  MessageRef transport;
  ASSERT_EQ(sendsRow->ReadMessage("dspplugins", 0, transport), 0);
  ASSERT_EQ(transport->ReadInt32("type", value), 0);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(transport->ReadInt32("remoteframe", value), 0);
  EXPECT_EQ(value, 4);
  MessageRef processing;
  ASSERT_EQ(sendsRow->ReadMessage("dspplugins", 1, processing), 0);
  ASSERT_EQ(processing->ReadInt32("priority", value), 0);
  EXPECT_EQ(value, 6);
  const std::vector<int32_t> params = Params(*processing);
  ASSERT_EQ(params.size(), 21u);
  // The flag word is 0x1A0 plus 0x4 for the EQs and 0x1 for the delay, which gives 0x1A5. The
  // delay is stored at 48 units per millisecond: 1360 * 48 = 65280.
  EXPECT_EQ(std::vector<int32_t>(params.begin(), params.begin() + 5), (std::vector<int32_t>{0x1A5, 1360 * 48, 4 + 16, 0, -5}));
  ASSERT_EQ(processing->ReadInt32("remoteframe", value), 0);
  EXPECT_EQ(value, 4);
  EXPECT_FALSE(returnsRow->HasField("dspplugins"));

  // Only the sends cost load, and only where they execute.
  EXPECT_EQ(card->GetRows()[0]->GetDSPLoadEstimate(4), 0);
  // 3592 is the load of a delay on an output and 4 * 590 that of four output EQs, the same figures
  // as in the plug-in list's load table. With the other two terms the row comes to 10900 units.
  EXPECT_EQ(sends->GetDSPLoadEstimate(4), 3592 + 4 * 590 + 32 * 104 + 1620);
  EXPECT_EQ(sends->GetDSPLoadEstimate(0), 0);
}

TEST_F(ZebLoopbackPluginTest, DiagnosticRowsAndTheirFields) {
  // Type 26 is the card with three rows, type 24 the one with a single row.
  MakePage({26, 24});
  auto* three = At<ZebDiagnosticPlugin>(0);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetCardName().toStdString(), "Diagnostic Extension (3 rows)");
  EXPECT_EQ(At<ZebDiagnosticPlugin>(1)->GetCardName().toStdString(), "Diagnostic Extension (1 row)");
  ASSERT_EQ(three->GetRows().size(), 3);
  // Only row 0 is sent to a DSP, so the other two rows must save no "dspplugins" entry.
  static_cast<ZebEightChannelView*>(three->GetRows()[0])->SetExecuteOnDSP(2, false, true);
  int32_t inputs = 0;
  int32_t remote = 0;
  three->CountChannels(inputs, remote);
  // All three rows count here, 3 * 8 channels, unlike the loopback card with its uncounted sends.
  EXPECT_EQ(inputs, 24);
  EXPECT_EQ(remote, 0);

  Message saved;
  ASSERT_EQ(three->SaveToMessage(saved, nullptr), 0);
  ASSERT_EQ(saved.CountFieldItems("row"), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    MessageRef row = Row(saved, i);
    // The last row is the one without "nosubchainid".
    EXPECT_EQ(row->HasField("nosubchainid"), i < 2);
    EXPECT_EQ(row->CountFieldItems("dspplugins"), i == 0 ? 1u : 0u);
    bool on = false;
    ASSERT_EQ(row->ReadBool("disablepassthroughs", on), 0);
    EXPECT_TRUE(on);
    // Starts at -1 so that the expected 0 has to come from the message.
    int32_t bias = -1;
    ASSERT_EQ(row->ReadInt32("linkxmitchannelbias", bias), 0);
    EXPECT_EQ(bias, 0);
  }
  MessageRef entry;
  ASSERT_EQ(Row(saved, 0)->ReadMessage("dspplugins", 0, entry), 0);
  int32_t value = 0;
  ASSERT_EQ(entry->ReadInt32("type", value), 0);
  EXPECT_EQ(value, 8);
  ASSERT_EQ(entry->ReadInt32("priority", value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Params(*entry), (std::vector<int32_t>{1, -2, 0, 0, 3}));
  ASSERT_EQ(entry->ReadInt32("remoteframe", value), 0);
  // The DSP given to SetExecuteOnDSP() above.
  EXPECT_EQ(value, 2);
}

}  // namespace
}  // namespace msgkit

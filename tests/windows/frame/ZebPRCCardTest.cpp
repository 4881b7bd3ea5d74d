// ZebPRCCardTest.cpp — DSP module cards: names and kinds, the "dspid" field, the report line with
// its load, and DSP IDs typed or restored with conflicts resolved.
#include "windows/frame/ZebPRCCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Checks DSP module cards in a real frame: the system module that the frame has after an empty
// restore, and expansion modules restored into its hardware slots. Expansion() wraps a card
// message in a slot entry, restores the slot and hands back the card found there. DSP IDs count
// from 0 in the code and in messages but from 1 in the field and the report, so most expectations
// differ by one. The cards share the owner's set of DSP IDs, so a card left in one slot affects
// what another gets.
constexpr int32_t kPRCDSPSlot = 3;
// Hardware slots follow from here, so Expansion() with 0 to 3 uses frame slots 4 to 7.
constexpr int32_t kPRCHardware1 = 4;

class ZebPRCCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Frame index 1, which is also the ID expected of its system module.
    frame_ = std::make_unique<ZebFrame>(nullptr, &owner_, 1, QStringLiteral("Frame 2"));
    Message empty;
    frame_->RestoreFromMessage(empty, false);
  }
  ZebSlot* Slot(int32_t index) { return frame_->GetSlots()[index]; }
  ZebPRCCard* Expansion(int32_t hardwareSlot, const Message& card, bool resolve) {
    Message entry;
    EXPECT_EQ(entry.AppendMessageCopy("card", card), 0);
    // With resolve set, the restore may pick a free ID; without it, the stored ID stays even if
    // another card has it.
    Slot(kPRCHardware1 + hardwareSlot)->RestoreFromMessage(entry, resolve);
    return dynamic_cast<ZebPRCCard*>(Slot(kPRCHardware1 + hardwareSlot)->GetCard());
  }
  static Message ExpansionMessage(int32_t dspid) {
    Message card;
    EXPECT_EQ(card.AppendInt32("cardType", 15), 0);
    // -100 stands for "leave the field out". It cannot be -1 or -9, since negative IDs are
    // themselves restored in a test.
    if (dspid != -100) EXPECT_EQ(card.AppendInt32("dspid", dspid), 0);
    return card;
  }

  // Outlives the frame, whose cards claim their IDs in this owner's set.
  msgkit_test::FakeConfigOwner owner_;
  std::unique_ptr<ZebFrame> frame_;
};

TEST_F(ZebPRCCardTest, SystemAndExpansionModulesAnswerAsTheirType) {
  auto* system = dynamic_cast<ZebPRCCard*>(Slot(kPRCDSPSlot)->GetCard());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetCardName().toStdString(), "System DSP Module");
  EXPECT_EQ(system->GetCardKind(), 7);
  EXPECT_EQ(system->GetDSPID(), 1);
  EXPECT_EQ(system->GetDSPIDField()->text().toStdString(), "2");
  EXPECT_TRUE(system->GetDSPIDField()->isReadOnly());
  EXPECT_EQ(system->GetChannelTitlePrefix().toStdString(), "dsp");
  Message systemSaved;
  ASSERT_EQ(system->SaveToMessage(systemSaved, nullptr), 0);
  // The system module saves no "dspid", and its field is read-only; an expansion module saves the
  // ID as well.
  EXPECT_EQ(msgkit_test::FieldOrder(systemSaved), (std::vector<std::string>{"cardType"}));

  ZebPRCCard* expansion = Expansion(0, ExpansionMessage(40), false);
  ASSERT_NE(expansion, nullptr);
  EXPECT_EQ(expansion->GetCardName().toStdString(), "Expansion DSP Module");
  EXPECT_EQ(expansion->GetCardKind(), 8);
  EXPECT_FALSE(expansion->GetDSPIDField()->isReadOnly());
  Message saved;
  ASSERT_EQ(expansion->SaveToMessage(saved, nullptr), 0);
  EXPECT_EQ(msgkit_test::FieldOrder(saved), (std::vector<std::string>{"cardType", "dspid"}));
  int32_t dspid = -1;
  ASSERT_EQ(saved.ReadInt32("dspid", dspid), 0);
  EXPECT_EQ(dspid, 40);
  EXPECT_EQ(expansion->GetFirstUnnumberedKind(), -1);
  // -1 takes the number away, and the card then names DSP IDs as the kind it lacks; before that it
  // answered -1 for nothing lacking.
  EXPECT_EQ(expansion->SetDSPID(-1), 0);
  EXPECT_EQ(expansion->GetFirstUnnumberedKind(), kIndexKindDSPIDs);

  // Constructed directly to give it a type that names no module; the name must fall back and not
  // fail.
  ZebPRCCard odd(nullptr, Slot(kPRCHardware1 + 3), 99);
  EXPECT_EQ(odd.GetCardName().toStdString(), "Unknown DSP Module");
}

TEST_F(ZebPRCCardTest, ReportsItsIDAndEstimatedLoad) {
  ZebPRCCard* expansion = Expansion(0, ExpansionMessage(32), false);
  // 9040 of 20000 units is 45.20%, and ID 32 prints as 33.
  owner_.loads[32] = 9040;
  String report;
  expansion->AppendReportText(report);
  EXPECT_STREQ(report.Cstr(), "Expansion DSP Module: DSP ID=33 45.20%");
  // Without an ID the printed number is -1 + 1 = 0, and no load is looked up under a real ID.
  expansion->SetIndex(-1);
  String none;
  expansion->AppendReportText(none);
  EXPECT_STREQ(none.Cstr(), "Expansion DSP Module: DSP ID=0 0.00%");
}

TEST_F(ZebPRCCardTest, RestoresAndTypesIDsWithinRange) {
  // Without "dspid", resolving conflicts: 33 and 34 (shown), each once.
  EXPECT_EQ(Expansion(0, ExpansionMessage(-100), true)->GetDSPIDField()->text().toStdString(), "33");
  // The first card has taken 32, so this one gets 33. Both cards stay in their slots, which is why
  // the twin below brings the claims on 32 to two.
  EXPECT_EQ(Expansion(1, ExpansionMessage(-100), true)->GetDSPIDField()->text().toStdString(), "34");
  // A restored duplicate stays when conflicts are not resolved, and shows on both.
  ZebPRCCard* twin = Expansion(2, ExpansionMessage(32), false);
  EXPECT_EQ(twin->GetDSPID(), 32);
  EXPECT_EQ(owner_.GetIndexSet(kIndexKindDSPIDs)->GetClaimCount(32), 2);
  // A light red background marks an ID that is claimed more than once.
  EXPECT_EQ(twin->GetDSPIDField()->palette().color(QPalette::Base), QColor(255, 230, 230));

  struct Case {
    const char* name;
    int32_t restored;
    const char* typed;
    int32_t id;
  };
  // The highest ID is 55, shown as 56. Restored numbers count from 0, typed ones from 1: "60"
  // means 59 and is cut to 55, while "0" means -1, no ID. Letters also give no ID, and a run of
  // digits too long for an integer ends at the maximum.
  const Case kCases[] = {
      {"RestoredAboveMax", 70, nullptr, 55}, {"RestoredNegative", -9, nullptr, -1}, {"TypedAboveMax", 0, "60", 55},
      {"TypedZero", 0, "0", -1},             {"TypedLetters", 0, "ab", -1},         {"TypedLongRun", 0, "9999999999999", 55},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZebPRCCard* card = Expansion(3, ExpansionMessage(c.restored), false);
    if (c.typed != nullptr) {
      card->GetDSPIDField()->setText(QString::fromLatin1(c.typed));
      // setText() does not emit editingFinished, so the signal is sent by hand to make the card
      // take the text.
      Q_EMIT card->GetDSPIDField()->editingFinished();
    }
    EXPECT_EQ(card->GetDSPID(), c.id);
    EXPECT_EQ(card->GetDSPIDField()->text().toStdString(), c.id < 0 ? "" : std::to_string(c.id + 1));
  }
}

}  // namespace
}  // namespace msgkit

// ZebDigitalIOCardTest.cpp — the analog and digital I/O cards: their rows, biases and meter
// choices by slot, their names, and the digital cards' clock source.
#include "windows/frame/ZebDigitalIOCard.h"

#include "msgkit/message/Message.h"
#include "widgets/OrvComboBox.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// One row as "kind/row number/bias/meter".
std::vector<std::string> RowShapes(const ZebChannelCard& card) {
  std::vector<std::string> shapes;
  for (ZebChannelRow* each : card.GetRows()) {
    // The cast is unchecked, so this helper suits cards whose rows are ZebEightChannelViews. A
    // result of "1/1/-8/0" reads as kind 1, row number 1, bias -8, meter 0.
    auto* row = static_cast<ZebEightChannelView*>(each);
    shapes.push_back(std::to_string(row->GetRowKind()) + "/" + std::to_string(row->GetRowNumber()) + "/" +
                     std::to_string(row->GetInputOnCardBias()) + "/" + std::to_string(row->GetMeterOn()));
  }
  return shapes;
}

// Builds cards against the slots of one frame page that was restored from an empty message. Card()
// keeps a single card at a time, so a pointer it returned is dead after the next call.
class ZebDigitalIOCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    frame_ = std::make_unique<ZebFrame>(nullptr, &owner_, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame_->RestoreFromMessage(empty, false);
  }
  // Made for the slot without entering it: the slots offer only some types in some places.
  ZebChannelCard* Card(int32_t slot, int32_t type) {
    // Destroys the previous card before the next is created. With the second reset alone, the new
    // card would be built while the old one still existed.
    made_.reset();
    made_.reset(CreateCardOfType(type, nullptr, frame_->GetSlots()[slot], true));  // as the operator picks it
    // The result is null when the type does not make a channel card; made_ keeps the ownership
    // either way.
    return dynamic_cast<ZebChannelCard*>(made_.get());
  }
  void TearDown() override { made_.reset(); }

  msgkit_test::FakeConfigOwner owner_;
  std::unique_ptr<ZebFrame> frame_;
  std::unique_ptr<ZebCard> made_;
};

TEST_F(ZebDigitalIOCardTest, RowsBiasesAndMetersFollowTheSlot) {
  struct Case {
    const char* name;
    int32_t slot;  // audio slot index: A 0, B 1, C 2
    int32_t type;
    const char* cardName;
    const char* prefix;
    int32_t kind;
    std::vector<std::string> rows;
  };
  // Input rows have a bias of 8 times the slot index and a meter of the index plus one: slot C
  // gives 16 and 3, slot B 8 and 2. Analog output rows follow the same meter rule, but their bias
  // is 0 in B and 8 in A and C. Digital output rows have meter 0, a bias of -8 in B and 0
  // elsewhere, and row number 1 even where they are the card's one row.
  const Case kCases[] = {
      {"AnalogInputInC", 2, 12, "Analog Input", "ai", 5, {"0/0/16/3"}},
      {"MicLineInA", 0, 30, "Analog Mic/Line Input", "ml", 14, {"0/0/0/1"}},
      {"AnalogOutputInA", 0, 13, "Analog Output", "ao", 6, {"1/0/8/1"}},
      {"AnalogOutputInB", 1, 13, "Analog Output", "ao", 6, {"1/0/0/2"}},
      {"AnalogOutputInC", 2, 13, "Analog Output", "ao", 6, {"1/0/8/3"}},
      {"AESInB", 1, 11, "AES/EBU", "ae", 4, {"0/0/8/2", "1/1/-8/0"}},
      {"AESInC", 2, 11, "AES/EBU", "ae", 4, {"0/0/16/3", "1/1/0/0"}},
      {"AESInputOnly", 0, 34, "AES/EBU - input only", "ae", 4, {"0/0/0/1"}},
      {"AESOutputOnly", 2, 35, "AES/EBU - output only", "ae", 4, {"1/1/0/0"}},
      {"ADAT", 1, 10, "ADAT Lightpipe", "aL", 3, {"0/0/8/2", "1/1/-8/0"}},
      {"ADATInputOnly", 0, 36, "ADAT Lightpipe - input only", "aL", 3, {"0/0/0/1"}},
      {"ADATOutputOnly", 0, 37, "ADAT Lightpipe - output only", "aL", 3, {"1/1/0/0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZebChannelCard* card = Card(c.slot, c.type);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetCardType(), c.type);
    EXPECT_EQ(card->GetCardName().toStdString(), c.cardName);
    EXPECT_EQ(card->GetChannelTitlePrefix().toStdString(), c.prefix);
    EXPECT_EQ(card->GetCardKind(), c.kind);
    EXPECT_TRUE(card->IsAudioInterface());
    EXPECT_EQ(RowShapes(*card), c.rows);
    auto* digital = dynamic_cast<ZebDigitalIOCard*>(card);
    // Types 10 and 11 have both directions, 35 and 37 outputs alone. The input-only types 34 and
    // 36 must have neither a clock box nor a saved "clocksource".
    const bool hasOutputs = c.type == 10 || c.type == 11 || c.type == 35 || c.type == 37;
    if (digital != nullptr) EXPECT_EQ(digital->GetClockSourceBox() != nullptr, hasOutputs);
    Message saved;
    ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
    EXPECT_EQ(saved.HasField("clocksource"), digital != nullptr && hasOutputs);
    EXPECT_EQ(saved.CountFieldItems("row"), uint32_t(c.rows.size()));
  }
}

TEST_F(ZebDigitalIOCardTest, ClockSourceCodesRoundTrip) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t restored;  // -100: no "clocksource"
    const char* shown;
    int32_t saved;
  };
  // A code the card type does not know falls back to "Internal 48Khz" and is saved as 0. Code 1 is
  // kept by ADAT type 10 but not by AES type 11, and code 3 is kept by type 11 but not by ADAT
  // type 37.
  const Case kCases[] = {
      {"AESFirstPair", 11, 3, "First AES Pair", 3},   {"AESEachPair", 35, 2, "Each AES Pair", 2},
      {"AESNoSuchCode", 11, 1, "Internal 48Khz", 0},  {"AESAbsent", 11, -100, "Internal 48Khz", 0},
      {"ADATExternal", 10, 1, "External ADAT Input", 1}, {"ADATNoSuchCode", 37, 3, "Internal 48Khz", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Message card;
    ASSERT_EQ(card.AppendInt32("cardType", c.type), 0);
    if (c.restored != -100) ASSERT_EQ(card.AppendInt32("clocksource", c.restored), 0);
    Message entry;
    ASSERT_EQ(entry.AppendMessageCopy("card", card), 0);
    ZebSlot* slot = frame_->GetSlots()[0];
    slot->SelectCardType(c.type == 35 ? 11 : 12);  // a different card first, so the restore makes a new one
    slot->RestoreFromMessage(entry, false);
    auto* digital = dynamic_cast<ZebDigitalIOCard*>(slot->GetCard());
    ASSERT_NE(digital, nullptr);
    // The box is used without a null check, which holds because the types in this table all have
    // outputs.
    OrvQuickComboBox* box = digital->GetClockSourceBox();
    EXPECT_EQ(box->itemText(box->currentIndex()).toStdString(), c.shown);
    Message saved;
    ASSERT_EQ(digital->SaveToMessage(saved, nullptr), 0);
    int32_t code = -1;
    ASSERT_EQ(saved.ReadInt32("clocksource", code), 0);
    EXPECT_EQ(code, c.saved);
  }
}

}  // namespace
}  // namespace msgkit

// ZebKRVCardTest.cpp — CobraNet cards: bundle rows per type, bundle numbers and indices, the IP
// field, and restores from a card of another type that realign the rows.
#include "windows/frame/ZebKRVCard.h"

#include "msgkit/message/Message.h"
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

// Makes CobraNet cards for one slot of a real frame and checks them through their rows, their
// fields and the messages they save. SetUp() builds the frame on a fake owner, Card() replaces the
// card under test, and StoredCard() supplies the messages for the restore tests. Shapes() and
// BundleTexts() turn the rows into strings, so a whole card compares in one expectation. One card
// lives at a time: a pointer from Card() ends with the next call.
class ZebKRVCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    frame_ = std::make_unique<ZebFrame>(nullptr, &owner_, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame_->RestoreFromMessage(empty, false);
  }
  void TearDown() override { made_.reset(); }
  // Made for audio slot C (index 2), as the operator picks it.
  ZebKRVCard* Card(int32_t type) {
    // The old card goes before its successor is created. With the second reset alone, the new card
    // would be built while the old one still stood for the same slot.
    made_.reset();
    made_.reset(CreateCardOfType(type, nullptr, frame_->GetSlots()[2], true));
    return dynamic_cast<ZebKRVCard*>(made_.get());
  }
  static ZebBundleEightChannelView* Bundle(ZebKRVCard* card, int32_t i) {
    // Unchecked cast: i must be a valid row, and the card one whose rows are bundle rows.
    return static_cast<ZebBundleEightChannelView*>(card->GetRows()[i]);
  }
  // "kind/row/bundle index/bias/meter" per row.
  static std::vector<std::string> Shapes(ZebKRVCard* card) {
    std::vector<std::string> shapes;
    for (int32_t i = 0; i < card->GetRows().size(); ++i) {
      ZebBundleEightChannelView* row = Bundle(card, i);
      shapes.push_back(std::to_string(row->GetRowKind()) + "/" + std::to_string(row->GetRowNumber()) + "/" +
                       std::to_string(row->GetBundleIndex()) + "/" + std::to_string(row->GetInputOnCardBias()) + "/" +
                       std::to_string(row->GetMeterOn()));
    }
    return shapes;
  }
  static std::vector<std::string> BundleTexts(ZebKRVCard* card) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < card->GetRows().size(); ++i) texts.push_back(Bundle(card, i)->GetBundleField()->text().toStdString());
    return texts;
  }
  // Writes the type and one row per bundle in the order given, receive rows first. EXPECT is used
  // because ASSERT cannot leave a function that returns a value.
  static Message StoredCard(int32_t type, const std::vector<int32_t>& bundles) {
    Message card;
    EXPECT_EQ(card.AppendInt32("cardType", type), 0);
    for (int32_t bundle : bundles) {
      Message row;
      EXPECT_EQ(row.AppendInt32("bundle", bundle), 0);
      EXPECT_EQ(card.AppendMessageCopy("row", row), 0);
    }
    return card;
  }

  // Declared first so that it is destroyed last: the frame holds its address, and the card is made
  // for one of the frame's slots.
  msgkit_test::FakeConfigOwner owner_;
  std::unique_ptr<ZebFrame> frame_;
  std::unique_ptr<ZebCard> made_;
};

TEST_F(ZebKRVCardTest, BundleRowsPerType) {
  struct Case {
    int32_t type;
    const char* name;
    std::vector<std::string> rows;
  };
  // Receive rows (kind 0) come before transmit rows (kind 1), and row numbers restart with the
  // kind. The bundle index is the row number plus 6 for receive and plus 2 for transmit, so type 8
  // gives 6, 7, 2, 3. The first row alone has meter value 3, whichever kind it is.
  const Case kCases[] = {
      {4, "CobraNet (8 in, 8 out)", {"0/0/6/32/3", "1/0/2/32/0"}},
      {2, "CobraNet (0 in, 16 out)", {"1/0/2/32/3", "1/1/3/32/0"}},
      {8, "CobraNet (16 in, 16 out)", {"0/0/6/32/3", "0/1/7/32/0", "1/0/2/32/0", "1/1/3/32/0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    ZebKRVCard* card = Card(c.type);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetCardName().toStdString(), c.name);
    EXPECT_EQ(card->GetCardKind(), 1);
    EXPECT_EQ(Shapes(card), c.rows);
  }
  ZebKRVCard* card = Card(4);
  Message saved;
  ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
  MessageRef row;
  // Row 1 of type 4 is its transmit row, so the saved index must be the 2 from "1/0/2/32/0" above.
  ASSERT_EQ(saved.ReadMessage("row", 1, row), 0);
  const std::vector<std::string> fields = msgkit_test::FieldOrder(*row);
  // Stepping back two from the end is undefined on a shorter vector, so this has to stop the test.
  ASSERT_GE(fields.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(fields.end() - 2, fields.end()), (std::vector<std::string>{"bundle", "bundleindex"}));
  int32_t value = -1;
  ASSERT_EQ(row->ReadInt32("bundleindex", value), 0);
  EXPECT_EQ(value, 2);
}

TEST_F(ZebKRVCardTest, BundleNumbersAndAddressAreKeptInRange) {
  ZebKRVCard* card = Card(4);
  // 70000 is cut to the highest bundle number, 65279; 0 means no bundle and shows as blank.
  card->RestoreFromMessage(StoredCard(4, {70000, 0}), false);
  EXPECT_EQ(BundleTexts(card), (std::vector<std::string>{"65279", ""}));
  card->RestoreFromMessage(StoredCard(4, {-3, 12}), false);
  EXPECT_EQ(BundleTexts(card), (std::vector<std::string>{"", "12"}));
  OrvLineEdit* field = Bundle(card, 0)->GetBundleField();
  // Typed text that is no number becomes a visible "0", unlike a restored 0, which shows blank.
  field->setText(QStringLiteral("abc"));
  Bundle(card, 0)->BundleNumberChanged();
  EXPECT_EQ(field->text().toStdString(), "0");
  // Too large for 32 bits, yet it must end at the maximum and not wrap.
  field->setText(QStringLiteral("99999999999"));
  Bundle(card, 0)->BundleNumberChanged();
  EXPECT_EQ(field->text().toStdString(), "65279");

  card->GetIPField()->setText(QStringLiteral("nodots"));
  Message noDot;
  ASSERT_EQ(card->SaveToMessage(noDot, nullptr), 0);
  EXPECT_FALSE(noDot.HasField("ip"));
  // The field still holds "nodots" here, so this also shows that a message without "ip" clears it.
  card->RestoreFromMessage(noDot, false);
  EXPECT_TRUE(card->GetIPField()->text().isEmpty());
  // The surrounding blanks are trimmed on the way into the message.
  card->GetIPField()->setText(QStringLiteral(" 10.0.0.5 "));
  Message withDot;
  ASSERT_EQ(card->SaveToMessage(withDot, nullptr), 0);
  String ip;
  ASSERT_EQ(withDot.ReadString("ip", ip), 0);
  EXPECT_STREQ(ip.Cstr(), "10.0.0.5");
}

TEST_F(ZebKRVCardTest, RestoreFromAnotherTypeRealignsTheRows) {
  // Type 5 (1 in, 2 out) into type 7 (2 in, 1 out): receive 0, an empty receive 1, transmit 0.
  ZebKRVCard* seven = Card(7);
  seven->RestoreFromMessage(StoredCard(5, {11, 21, 22}), false);
  // Bundle 22 finds no second transmit row in type 7 and is dropped.
  EXPECT_EQ(BundleTexts(seven), (std::vector<std::string>{"11", "", "21"}));
  // Type 8 (2 in, 2 out) into type 3 (1 in): the first receive entry only.
  ZebKRVCard* three = Card(3);
  three->RestoreFromMessage(StoredCard(8, {11, 12, 21, 22}), false);
  EXPECT_EQ(BundleTexts(three), (std::vector<std::string>{"11"}));
  // Type 6 (2 in) into type 2 (0 in, 2 out): both receive entries dropped, nothing left to fill.
  ZebKRVCard* two = Card(2);
  two->RestoreFromMessage(StoredCard(6, {11, 12}), false);
  EXPECT_EQ(BundleTexts(two), (std::vector<std::string>{"", ""}));
  // Type 1 (0 in, 1 out) into type 4: the transmit entry moves behind a new receive row.
  ZebKRVCard* four = Card(4);
  four->RestoreFromMessage(StoredCard(1, {21}), false);
  // Matched by position alone, transmit bundle 21 would land in the receive row.
  EXPECT_EQ(BundleTexts(four), (std::vector<std::string>{"", "21"}));
}

}  // namespace
}  // namespace msgkit

// ZebCardTypesTest.cpp — the card-type table and the factory's refusals.
#include "windows/frame/ZebCardTypes.h"

#include "msgkit/message/Message.h"
#include "qtsupport/GuiTestSupport.h"
#include "windows/frame/ZebCard.h"

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

// Holds the card-type table against literal rows, then uses that table to judge the factory. The
// first test fixes the name, kind and track code of chosen type numbers. The second walks the
// numbers below kNumCardTypes and lets CardKindOfType decide whether a card or null is expected,
// so a wrong kind in the table would also mislead it. Cards it does get are asked for their type,
// kind and name, and are saved to a message.
class ZebCardTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(ZebCardTypesTest, NamesKindsAndTrackCodes) {
  const struct {
    int32_t type;
    const char* name;
    int32_t kind;
  } rows[] = {
      {0, "Empty", 0},
      {1, "CobraNet (0 in, 8 out)", 1},
      {5, "CobraNet (8 in, 16 out)", 1},
      {8, "CobraNet (16 in, 16 out)", 1},
      {9, "Link Module", 2},
      {10, "ADAT Lightpipe", 3},
      {14, "System DSP Module", 7},
      {15, "Expansion DSP Module", 8},
      {16, "Corvane", 9},
      {19, "Ambra DSP (16 channels)", 10},
      {22, "Loopback Extension", 11},
      {23, "Comm/Sync Card", 12},
      {24, "Diagnostic Extension (1 row)", 13},
      {27, "Diagnostic Extension (4 rows)", 13},
      {30, "Analog Mic/Line Input", 14},
      {34, "AES/EBU - input only", 4},
      {36, "ADAT Lightpipe -- input only", 3},
      {37, "ADAT Lightpipe -- output only", 3},
      {20, "???", -1},
      {21, "???", -1},
      {29, "???", -1},
      {-1, "???", -1},
      {38, "???", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(GetCardTypeName(row.type).toStdString(), row.name);
    EXPECT_EQ(CardKindOfType(row.type), row.kind);
  }
  // The codes do not follow type order: 17 gives 2 but 31 gives 1. Type 15 is no controller and
  // gives -1.
  const int32_t trackCodes[][2] = {{16, 0}, {17, 2}, {31, 1}, {32, 3}, {33, 4}, {15, -1}};
  for (const auto& code : trackCodes) EXPECT_EQ(ControllerTrackCodeOfType(code[0]), code[1]) << code[0];
}

TEST_F(ZebCardTypesTest, FactoryMakesCardsOnlyForTypesWithACard) {
  for (int32_t type : {20, 21, 29, -1, 38}) {
    EXPECT_EQ(CreateCardOfType(type, nullptr, nullptr, false), nullptr) << type;
  }
  // 15 is a valid type number, so the null result shows that text is not converted to a number.
  Message textType;
  ASSERT_EQ(textType.AppendString("cardType", "15"), 0);
  EXPECT_EQ(CreateCardFromMessage(textType, nullptr, nullptr, false), nullptr);
  Message noType;
  EXPECT_EQ(CreateCardFromMessage(noType, nullptr, nullptr, false), nullptr);

  // Every numbered type with a card makes one that reports its own type and kind.
  for (int32_t type = 0; type < kNumCardTypes; ++type) {
    // No parent is passed, so the unique_ptr owns the card and deletes it at the end of the pass.
    std::unique_ptr<ZebCard> card(CreateCardOfType(type, nullptr, nullptr, false));
    if (CardKindOfType(type) < 0) {
      EXPECT_EQ(card, nullptr) << type;
      continue;
    }
    // This must stop the test on null, because the lines below use the pointer.
    ASSERT_NE(card, nullptr) << type;
    EXPECT_EQ(card->GetCardType(), type);
    EXPECT_EQ(card->GetCardKind(), CardKindOfType(type));
    // The ADAT cards spell their own one-way names with one hyphen, the type table with two,
    // every room-acoustics card calls itself an Ambra extension and a
    // controller with playback "Corvane with Reelix".
    QString name = GetCardTypeName(type);
    if (type == 36 || type == 37) name.replace(QStringLiteral("--"), QStringLiteral("-"));
    if (CardKindOfType(type) == int32_t(ZebCardKind::kRoomAcoustics)) name = QStringLiteral("Ambra Extension");
    if (CardKindOfType(type) == int32_t(ZebCardKind::kController)) {
      name = type == 16 ? QStringLiteral("Corvane") : QStringLiteral("Corvane with Reelix");
    }
    EXPECT_EQ(card->GetCardName(), name);
    Message saved;
    ASSERT_EQ(card->SaveToMessage(saved, nullptr), 0);
    int32_t savedType = -1;
    EXPECT_EQ(saved.ReadInt32("cardType", savedType), 0);
    EXPECT_EQ(savedType, type);
    EXPECT_EQ(card->GetFrameIndex(true), -1);  // no slot, no page
  }
}

}  // namespace
}  // namespace msgkit

// ZebSlotTest.cpp — type entries, ruled-out entries, card changes and coalesced state reports.
#include "windows/frame/ZebSlot.h"

#include "widgets/OrvLineEdit.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "support/LogCapture.h"
#include "widgets/OrvComboBox.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebPRCCard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FakeConfigOwner;
using msgkit_test::FrameHeldKeys;

// Frame slot order: A, B, C, Slot 0, hardware 1-4, Slot X.
constexpr int32_t kSlotA = 0;
constexpr int32_t kSlotC = 2;
constexpr int32_t kHardware1 = 4;

class ZebSlotTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  std::unique_ptr<ZebFrame> MakeFrame(int32_t number) {
    auto frame = std::make_unique<ZebFrame>(nullptr, &owner_, number, QStringLiteral("Frame %1").arg(number + 1));
    Message empty;
    frame->RestoreFromMessage(empty, false);
    return frame;
  }
  ZebSlot* Slot(ZebFrame& frame, int32_t index) { return frame.GetSlots()[index]; }
  static std::vector<bool> Availability(ZebSlot* slot) {
    std::vector<bool> available;
    for (int32_t i = 0; i < slot->GetNumEntries(); ++i) available.push_back(slot->GetTypeChooser()->IsItemAvailable(i));
    return available;
  }

  FakeConfigOwner owner_;
};

TEST_F(ZebSlotTest, EntriesOfEachKind) {
  auto frame = MakeFrame(0);
  const std::vector<std::vector<int32_t>> expected = {
      {0, 12, 30, 13, 10, 36, 37, 11, 34, 35},
      {0, 12, 30, 13, 10, 36, 37, 11, 34, 35},
      {0, 13, 37, 35, 1, 2, 3, 4, 5, 6, 7, 8},
      {14},
      {0, 15, 28, 18, 19, 16, 31, 17, 32, 9},
      {0, 15, 28, 18, 19, 16, 31, 17, 32, 9},
      {0, 15, 28, 18, 19, 16, 31, 17, 32, 9},
      {0, 15, 28, 18, 19, 16, 31, 17, 32, 9},
      {0, 23},
  };
  ASSERT_EQ(frame->GetSlots().size(), 9);
  for (int32_t s = 0; s < 9; ++s) {
    std::vector<int32_t> types;
    for (int32_t e = 0; e < Slot(*frame, s)->GetNumEntries(); ++e) types.push_back(Slot(*frame, s)->GetCardTypeAt(e));
    EXPECT_EQ(types, expected[s]) << "slot " << s;
  }
  EXPECT_EQ(Slot(*frame, 3)->GetCard()->GetCardName().toStdString(), "System DSP Module");
  EXPECT_EQ(Slot(*frame, kHardware1)->GetTypeChooser()->itemText(5).toStdString(), "Corvane (MASTER)");
  auto second = MakeFrame(1);
  EXPECT_EQ(Slot(*second, kHardware1)->GetTypeChooser()->itemText(8).toStdString(), "Corvane w/24 Reelix (SLAVE)");
  EXPECT_EQ(Slot(*frame, kSlotA)->GetSlotText().toStdString(), "A");
  EXPECT_EQ(Slot(*frame, kHardware1)->GetSlotText().toStdString(), "1");
}

TEST_F(ZebSlotTest, ShiftAndControlAtConstructionOfferTheThirtyTwoTrackControllerAndDiagnostics) {
  ZebSystemPluginSlot::ResetDiagnosticsEnabled();
  {
    FrameHeldKeys held(kModifierShift);  // Shift alone is not enough
    auto frame = MakeFrame(0);
    EXPECT_EQ(Slot(*frame, kHardware1)->GetNumEntries(), 10);
  }
  std::unique_ptr<ZebFrame> frame;
  {
    FrameHeldKeys held(kModifierShift | kModifierCtrl);
    frame = MakeFrame(0);
  }
  ZebSlot* hardware = Slot(*frame, kHardware1);
  ASSERT_EQ(hardware->GetNumEntries(), 11);
  EXPECT_EQ(hardware->GetCardTypeAt(9), 33);
  EXPECT_EQ(hardware->GetCardTypeAt(10), 9);

  ZebSystemPlugins plugins(nullptr, &owner_, QStringLiteral("Extensions"));
  Message empty;
  plugins.RestoreFromMessage(empty, false);
  EXPECT_EQ(plugins.GetSlots()[0]->GetNumEntries(), 2);
  {
    FrameHeldKeys held(kModifierShift | kModifierCtrl);
    ZebSystemPlugins once(nullptr, &owner_, QStringLiteral("Extensions"));
    once.RestoreFromMessage(empty, false);
  }
  // From then on, process-wide, every new extension slot offers them.
  ZebSystemPlugins later(nullptr, &owner_, QStringLiteral("Extensions"));
  later.RestoreFromMessage(empty, false);
  std::vector<int32_t> types;
  for (int32_t e = 0; e < later.GetSlots()[0]->GetNumEntries(); ++e) types.push_back(later.GetSlots()[0]->GetCardTypeAt(e));
  EXPECT_EQ(types, (std::vector<int32_t>{0, 22, 24, 25, 26, 27}));
  ZebSystemPluginSlot::ResetDiagnosticsEnabled();
}

// The grounds of each row of a combo box's open popup, most frequent colour per row.
std::vector<QColor> SlotPopupRowGrounds(OrvComboBox* box, int* unreadableRows) {
  box->showPopup();
  QAbstractItemView* view = box->view();
  std::vector<QColor> grounds;
  if (!msgkit_test::WaitForGui([&] { return view->isVisible(); }, 10000)) return grounds;
  QWidget* popup = view->window();
  const QImage image = popup->grab().toImage();
  for (int row = 0; row < box->count(); ++row) {
    const QRect item = view->visualRect(view->model()->index(row, 0));
    const QRect rect(view->viewport()->mapTo(popup, item.topLeft()), item.size());
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if (image.rect().contains(x, y)) ++counts[image.pixel(x, y)];
      }
    }
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
      if (it.value() > most) {
        most = it.value();
        ground = it.key();
      }
    }
    int text = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
      if (msgkit_test::ContrastRatio(QColor::fromRgba(it.key()), QColor::fromRgba(ground)) >= 3.0) text += it.value();
    }
    if (text < 8) ++*unreadableRows;  // black on black gives none; a short word on the highlight about 15
    grounds.push_back(QColor::fromRgba(ground));
  }
  box->hidePopup();
  return grounds;
}

// A slot's card chooser sits on the page's black ground: its popup still draws every row on
// the scheme's own list ground with readable text. It showed black rows but the highlighted
// one, the black text on them unreadable in the light scheme.
TEST_F(ZebSlotTest, CardChooserPopupRowsReadInBothSchemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    OrvComboBox plain;
    plain.addItems({QStringLiteral("Empty"), QStringLiteral("Analog Input")});
    plain.show();
    int unreadable = 0;
    const std::vector<QColor> plainGrounds = SlotPopupRowGrounds(&plain, &unreadable);
    ASSERT_EQ(plainGrounds.size(), 2u);

    auto frame = MakeFrame(0);  // a page with a black ground
    ZebSlot* a = Slot(*frame, kSlotA);
    frame->show();
    (void)a->GetTypeChooser()->EnsureComboBoxAllocated();
    OrvComboBox* box = a->GetTypeChooser()->GetComboBox();
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(0);
    const std::vector<QColor> grounds = SlotPopupRowGrounds(box, &unreadable);
    ASSERT_EQ(grounds.size(), size_t(box->count()));
    EXPECT_EQ(unreadable, 0);
    for (size_t row = 1; row < grounds.size(); ++row) {
      EXPECT_EQ(grounds[row], plainGrounds[1]) << "row " << row << " on " << grounds[row].name().toStdString();
    }
  }
  ApplyColorScheme(false);
}

TEST_F(ZebSlotTest, OutputCardsRuleOutTheOtherAudioSlotsEntriesWhichStayPickable) {
  auto frame = MakeFrame(0);
  ZebSlot* a = Slot(*frame, kSlotA);
  ZebSlot* b = Slot(*frame, 1);
  ZebSlot* c = Slot(*frame, kSlotC);
  a->SelectCardType(12);  // Analog Input
  c->SelectCardType(13);  // Analog Output
  EXPECT_EQ(Availability(a), (std::vector<bool>{true, true, true, false, false, false, false, false, true, false}));
  EXPECT_EQ(a->GetCard()->GetCardType(), 12);
  EXPECT_EQ(Availability(b), std::vector<bool>(10, true));

  // Ruled out is drawn in the disabled text colour, yet picking it still makes the card.
  ASSERT_TRUE(a->GetTypeChooser()->EnsureComboBoxAllocated() || a->GetTypeChooser()->GetComboBox() != nullptr);
  OrvComboBox* box = a->GetTypeChooser()->GetComboBox();
  const QColor disabledText = QApplication::palette(box).color(QPalette::Disabled, QPalette::Text);
  EXPECT_EQ(box->itemData(3, Qt::ForegroundRole).value<QBrush>().color(), disabledText);
  EXPECT_FALSE(box->itemData(1, Qt::ForegroundRole).isValid());
  // And that is what the list paints: a ruled-out row's text is in the disabled colour,
  // which no normal row shows but in the odd blended edge pixel.
  box->showPopup();
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->isVisible(); }, 2000));
  const QImage image = view->grab().toImage();
  const auto pixelsOf = [&](int row, const QColor& colour) {
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if (!image.rect().contains(x, y)) continue;
        const QColor pixel(image.pixel(x, y));
        count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                         std::abs(pixel.blue() - colour.blue()) <= 12
                     ? 1
                     : 0;
      }
    }
    return count;
  };
  EXPECT_GT(pixelsOf(3, disabledText), 3 * pixelsOf(1, disabledText) + 10)
      << pixelsOf(3, disabledText) << " vs " << pixelsOf(1, disabledText);
  box->hidePopup();
  a->SelectCardTypeIndex(7);  // AES/EBU, ruled out
  EXPECT_EQ(a->GetCard()->GetCardType(), 11);
  // A card with outputs in A rules out C's output-only entries.
  EXPECT_EQ(Availability(c), (std::vector<bool>{true, false, false, false, true, true, true, true, true, true, true, true}));
  a->SelectCardType(12);
  EXPECT_EQ(Availability(c), std::vector<bool>(12, true));
}

TEST_F(ZebSlotTest, HardwareSlotsCountOnlyTheSlotsAfterThemAgainstTheirLimits) {
  auto frame = MakeFrame(0);
  Slot(*frame, kHardware1 + 2)->SelectCardType(15);  // hardware 3
  Slot(*frame, kHardware1 + 3)->SelectCardType(15);  // hardware 4
  Slot(*frame, kHardware1 + 1)->SelectCardType(16);  // hardware 2: a controller
  const std::vector<bool> dspEntries1 = Availability(Slot(*frame, kHardware1));
  EXPECT_EQ(std::vector<bool>(dspEntries1.begin() + 1, dspEntries1.begin() + 5), std::vector<bool>(4, false));
  const std::vector<bool> dspEntries4 = Availability(Slot(*frame, kHardware1 + 3));
  EXPECT_EQ(std::vector<bool>(dspEntries4.begin() + 1, dspEntries4.begin() + 5), std::vector<bool>(4, true));
  // Without the controller the limit is three.
  Slot(*frame, kHardware1 + 1)->SelectCardTypeIndex(0);
  const std::vector<bool> without = Availability(Slot(*frame, kHardware1));
  EXPECT_EQ(std::vector<bool>(without.begin() + 1, without.begin() + 5), std::vector<bool>(4, true));
  // A link module after hardware 1 rules out its link entry.
  Slot(*frame, kHardware1 + 1)->SelectCardType(9);
  EXPECT_FALSE(Availability(Slot(*frame, kHardware1))[9]);
}

TEST_F(ZebSlotTest, ATypeChangeRestoresTheRememberedStateOfTheNewKindAndKeepsTheDSPID) {
  auto frame = MakeFrame(0);
  ZebSlot* hardware = Slot(*frame, kHardware1);
  hardware->SelectCardType(15);
  ASSERT_EQ(hardware->GetCard()->SetDSPID(11), 0);  // shown 12
  hardware->SelectCardType(19);
  EXPECT_EQ(hardware->GetCard()->GetCardType(), 19);
  EXPECT_EQ(hardware->GetCard()->GetCardName().toStdString(), "Ambra Extension");
  EXPECT_EQ(hardware->GetCard()->GetDSPID(), 11);
  EXPECT_GE(owner_.contentsChanged, 2);

  // The page remembers the last reported state per kind; changing back starts from it.
  Message remembered;
  ASSERT_EQ(remembered.AppendInt32("cardType", 15), 0);
  ASSERT_EQ(remembered.AppendInt32("dspid", 40), 0);
  Message state;
  ASSERT_EQ(frame->SaveToMessage(state, nullptr), 0);
  MessageRef cats;
  ASSERT_EQ(state.ReadMessage("cats", cats), 0);
  ASSERT_EQ(cats->AppendMessageCopy("8", remembered), 0);
  frame->RestoreFromMessage(state, false);
  hardware = Slot(*frame, kHardware1);
  (void)hardware->GetCard()->SetDSPID(-1);  // no DSP ID carried over
  hardware->SelectCardType(15);
  EXPECT_EQ(hardware->GetCard()->GetDSPID(), 40);
}

TEST_F(ZebSlotTest, ACardThatCannotBeMadeKeepsTheOldCardAndIsLogged) {
  auto frame = MakeFrame(0);
  ZebSlot* a = Slot(*frame, kSlotA);
  a->SelectCardType(12);
  ZebCard* before = a->GetCard();
  ASSERT_EQ(a->AddCardPrototype(20, QStringLiteral("nothing")), 0);
  msgkit_test::LogCapture log(kLogError);
  QSignalSpy changed(a, qOverload<>(&ZebSlot::CardTypeChanged));
  a->SelectCardTypeIndex(a->GetNumEntries() - 1);
  EXPECT_EQ(a->GetCard(), before);
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ZebSlot::CardTypeChanged():  Couldn't instantiate card!"), std::string::npos);
}

TEST_F(ZebSlotTest, TenStateChangesInOnePassReportOnce) {
  auto frame = MakeFrame(0);
  ZebSlot* hardware = Slot(*frame, kHardware1);
  hardware->SelectCardType(15);
  ZebCard* card = hardware->GetCard();
  QTest::qWait(1);
  owner_.delayedRequests = 0;
  (void)card->SetDSPID(40);  // changes the field's text: a state change
  for (int i = 0; i < 9; ++i) card->StateChanged();
  EXPECT_EQ(owner_.delayedRequests, 1);
  const MessageRef before = frame->GetRememberedCardState(8);
  QTest::qWait(1);
  const MessageRef after = frame->GetRememberedCardState(8);
  ASSERT_TRUE(after.IsValid());
  EXPECT_NE(after.GetItem(), before.GetItem());
  int32_t dsp = -1;
  EXPECT_EQ(after->ReadInt32("dspid", dsp), 0);
  EXPECT_EQ(dsp, 40);
  // Reported once: nothing more comes in the next pass, and a later change starts a new burst.
  QTest::qWait(1);
  EXPECT_EQ(frame->GetRememberedCardState(8).GetItem(), after.GetItem());
  card->StateChanged();
  EXPECT_EQ(owner_.delayedRequests, 2);
}

TEST_F(ZebSlotTest, TheStateOfACardOnItsWayOutIsNotRemembered) {
  auto frame = MakeFrame(0);
  ZebSlot* hardware = Slot(*frame, kHardware1);
  hardware->SelectCardType(15);
  QTest::qWait(1);
  const MessageRef remembered = frame->GetRememberedCardState(8);
  ASSERT_TRUE(remembered.IsValid());
  (void)hardware->GetCard()->SetDSPID(44);  // reported in the next pass, were the card to stay
  hardware->SelectCardType(19);
  QTest::qWait(1);
  EXPECT_EQ(frame->GetRememberedCardState(8).GetItem(), remembered.GetItem());
}

TEST_F(ZebSlotTest, SlotEntriesAndRestores) {
  auto frame = MakeFrame(0);
  // A slot without a card writes an empty entry.
  ZebHardwareSlot bare(nullptr, frame.get(), &frame->GetName(), 0);
  Message bareEntry;
  EXPECT_EQ(bare.SaveToMessage(bareEntry, nullptr), 0);
  EXPECT_EQ(bareEntry.GetNumFields(), 0u);

  ZebSlot* a = Slot(*frame, kSlotA);
  // A card of a type the slot does not offer stays; the chooser shows the first entry.
  Message entry;
  Message card;
  ASSERT_EQ(card.AppendInt32("cardType", 23), 0);
  ASSERT_EQ(entry.AppendMessageCopy("card", card), 0);
  a->RestoreFromMessage(entry, false);
  EXPECT_EQ(a->GetCard()->GetCardType(), 23);
  EXPECT_EQ(a->GetTypeChooser()->currentIndex(), 0);
  // Types without a card, and an absent card, restore the first entry's card.
  for (int32_t type : {20, 21, 29}) {
    Message unusable;
    Message unusableCard;
    ASSERT_EQ(unusableCard.AppendInt32("cardType", type), 0);
    ASSERT_EQ(unusable.AppendMessageCopy("card", unusableCard), 0);
    a->RestoreFromMessage(unusable, false);
    EXPECT_EQ(a->GetCard()->GetCardType(), 0) << type;
  }
  Message empty;
  Slot(*frame, 3)->RestoreFromMessage(empty, false);
  EXPECT_EQ(Slot(*frame, 3)->GetCard()->GetCardType(), 14);
}

TEST_F(ZebSlotTest, ProcessingCardsClaimDSPIDs) {
  auto frame = MakeFrame(1);
  ZebIndexSet* dsps = owner_.GetIndexSet(kIndexKindDSPIDs);
  // The system module takes its frame's index and cannot be edited; its message has no "dspid".
  ZebCard* system = Slot(*frame, 3)->GetCard();
  EXPECT_EQ(system->GetDSPID(), 1);
  EXPECT_EQ(system->SetDSPID(5), -1);
  Message saved;
  ASSERT_EQ(system->SaveToMessage(saved, nullptr), 0);
  EXPECT_FALSE(saved.HasField("dspid"));
  auto* field = static_cast<ZebPRCCard*>(system)->GetDSPIDField();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isReadOnly());
  EXPECT_EQ(field->text().toStdString(), "2");

  // Two expansion modules restored without "dspid" and resolving conflicts get 33 and 34.
  Message bare;
  ASSERT_EQ(bare.AppendInt32("cardType", 15), 0);
  Message entry;
  ASSERT_EQ(entry.AppendMessageCopy("card", bare), 0);
  Slot(*frame, kHardware1)->RestoreFromMessage(entry, true);
  Slot(*frame, kHardware1 + 1)->RestoreFromMessage(entry, true);
  EXPECT_EQ(Slot(*frame, kHardware1)->GetCard()->GetDSPID(), 32);
  EXPECT_EQ(Slot(*frame, kHardware1 + 1)->GetCard()->GetDSPID(), 33);
  EXPECT_EQ(dsps->GetClaimedIndices(), (std::vector<int32_t>{1, 32, 33}));
  // Typing clamps to 56, and 0 releases the ID.
  auto* expansion = static_cast<ZebPRCCard*>(Slot(*frame, kHardware1)->GetCard());
  expansion->GetDSPIDField()->setText(QStringLiteral("60"));
  Q_EMIT expansion->GetDSPIDField()->editingFinished();
  EXPECT_EQ(expansion->GetDSPIDField()->text().toStdString(), "56");
  expansion->GetDSPIDField()->setText(QStringLiteral("0"));
  Q_EMIT expansion->GetDSPIDField()->editingFinished();
  EXPECT_EQ(expansion->GetDSPID(), -1);
  EXPECT_TRUE(expansion->GetDSPIDField()->text().isEmpty());
  // Deleting the page releases every claim.
  frame.reset();
  EXPECT_TRUE(dsps->GetClaimedIndices().empty());
}

}  // namespace
}  // namespace msgkit

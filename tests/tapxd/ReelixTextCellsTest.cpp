// ReelixTextCellsTest.cpp — the unit label's blinking and acknowledgement, the deck label's subcue link, the position cell's time-code offset.
#include "tapxd/BlinkingTextWidget.h"
#include "tapxd/PositionTextWidget.h"
#include "tapxd/RedBracketsTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "db/ReelixDeckData.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "windows/standard/OrvStandardWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

constexpr int16_t kCellsUnit = 2;
constexpr int16_t kCellsDeck = 1;
// The tests give the unit label only this address. The label works out kUnitStatus from it,
// keeping the unit number, and listens there for the status.
const ControlPointAddress kUnitLabel(kReelix, kLabel, kCellsUnit);
const ControlPointAddress kUnitStatus(kReelix, kShapeFactor, kStatus, kCellsUnit);
const ControlPointAddress kDeckLabel(kReelix, kDeck, kLabel, kCellsUnit, kCellsDeck);
const ControlPointAddress kDeckPosition(kReelix, kDeck, kPosition, kCellsUnit, kCellsDeck);
const ControlPointAddress kDeckDuration(kReelix, kDeck, kDuration, kCellsUnit, kCellsDeck);
// Never set on the position cell by a test: the cell derives it from kDeckPosition. The duration,
// in contrast, is set on the cell's maximum subscriber by the fixture.
const ControlPointAddress kDeckMedia(kReelix, kDeck, kMedia, kCellsUnit, kCellsDeck);
// As a deck's duration, the largest int64 stands for a deck without media.
constexpr int64_t kCellsNoMedia = std::numeric_limits<int64_t>::max();

// The expected colour of a cell that has not set one of its own. It is read at each call, because
// a constant at namespace scope would be initialised before main, ahead of the application.
QColor BaseColor() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }

// The colour a cell shows in its middle, left of any centred text.
QColor PaintedBackground(QWidget& cell) {
  // Grabbing makes the widget paint itself, so this checks what is really drawn, while
  // GetBaseColor() reports only the colour the cell has stored.
  const QImage image = cell.grab().toImage();
  return image.pixelColor(3, image.height() / 2);
}

class ReelixTextCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Looks at the first address of each call and keeps the order of the calls, which tests rely on
  // when they compare sets[0] and sets[1].
  std::vector<testkit::GatewayCall> SetsTo(const ControlPointAddress& address) const {
    std::vector<testkit::GatewayCall> out;
    for (const testkit::GatewayCall& call : gateway.CallsOf("Set")) {
      if (!call.addresses.empty() && call.addresses[0] == address) out.push_back(call);
    }
    return out;
  }
  RecordingGateway gateway;
};

// --- Unit label ---

TEST_F(ReelixTextCellsTest, UnitLabelBlinksWhileItsUnitReportsAStatus) {
  const QColor yellow(Qt::yellow), white(Qt::white);
  struct Step {
    ControlPointValue status;
    bool blinking;
    QColor background;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Stopping leaves the label white, not in the palette's colour. Only a label that has not
  // blinked keeps BaseColor(), as the last case shows. The float 1.5 is not converted to 1 but
  // counts as zero, so it stops the blinking.
  const Case cases[] = {
      {"PositiveStartsOnYellowAtOnce", {{ControlPointValue(int32_t(1)), true, yellow}}},
      {"ZeroStopsOnWhite", {{ControlPointValue(int32_t(3)), true, yellow}, {ControlPointValue(int32_t(0)), false, white}}},
      {"NegativeStops", {{ControlPointValue(int32_t(1)), true, yellow}, {ControlPointValue(int32_t(-1)), false, white}}},
      {"NotAnInt32CountsAsZero",
       {{ControlPointValue(int32_t(1)), true, yellow}, {ControlPointValue(1.5f), false, white}}},
      {"ZeroWhileStillChangesNothing", {{ControlPointValue(int32_t(0)), false, BaseColor()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh label, since one that has blinked before would be white and the last
    // case would fail.
    RecordingGateway g;
    BlinkingTextWidget label(&g, nullptr, nullptr);
    label.SetBaseAddress(kUnitLabel);
    label.show();
    ASSERT_EQ(label.GetStatusWatcher().GetSubscribedAddress(), kUnitStatus);
    for (const Step& step : c.steps) {
      // The update is delivered by a direct call and the checks follow without running the event
      // loop, so they see the colour set by the status itself and not one set later by the timer.
      label.ControlPointValueUpdated(kUnitStatus, step.status);
      EXPECT_EQ(label.IsBlinking(), step.blinking);
      EXPECT_EQ(label.GetBaseColor(), step.background);
    }
  }
}

TEST_F(ReelixTextCellsTest, UnitLabelKeepsItsRhythmOnASecondPositiveStatus) {
  BlinkingTextWidget label(&gateway, nullptr, nullptr);
  label.SetBaseAddress(kUnitLabel);
  label.show();
  label.ControlPointValueUpdated(kUnitStatus, ControlPointValue(int32_t(1)));
  // The timer turns it white after yellow, and yellow again.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return label.GetBaseColor() == QColor(Qt::white); }, 10000));
  // This has to arrive during the white phase. During the yellow phase a restarted rhythm and an
  // undisturbed one would look the same.
  label.ControlPointValueUpdated(kUnitStatus, ControlPointValue(int32_t(2)));
  EXPECT_EQ(label.GetBaseColor(), QColor(Qt::white)) << "a restart would have turned it yellow at once";
  EXPECT_TRUE(label.IsBlinking());
  // Yellow coming back shows that the second status did not stop the timer either.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return label.GetBaseColor() == QColor(Qt::yellow); }, 10000));
  EXPECT_EQ(PaintedBackground(label), QColor(Qt::yellow));
}

TEST_F(ReelixTextCellsTest, ClickOnABlinkingUnitLabelAcknowledgesTheStatus) {
  BlinkingTextWidget label(&gateway, nullptr, nullptr);
  label.SetBaseAddress(kUnitLabel);
  label.resize(80, 24);
  label.show();

  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_TRUE(SetsTo(kUnitStatus).empty()) << "a still label sends nothing";

  label.ControlPointValueUpdated(kUnitStatus, ControlPointValue(int32_t(4)));
  ASSERT_TRUE(label.IsBlinking());
  QTest::mouseClick(&label, Qt::LeftButton);
  // Acknowledging means writing int32 zero to the status address: status 4 starts the blinking,
  // and the click must produce exactly one Set with the value 0.
  const auto sets = SetsTo(kUnitStatus);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].values, std::vector<ControlPointValue>{ControlPointValue(int32_t(0))});
  EXPECT_FALSE(label.IsBlinking()) << "stops without waiting for the echo";
  EXPECT_EQ(label.GetBaseColor(), QColor(Qt::white));
}

TEST_F(ReelixTextCellsTest, UnitLabelWatchesTheStatusOnlyWhileShown) {
  BlinkingTextWidget label(&gateway, nullptr, nullptr);
  label.SetBaseAddress(kUnitLabel);
  auto subscribedStatus = [&](const char* op) {
    // One call can carry several addresses, so every address of every matching call is searched.
    for (const testkit::GatewayCall& call : gateway.CallsOf(op)) {
      for (const ControlPointAddress& a : call.addresses) {
        if (a == kUnitStatus) return true;
      }
    }
    return false;
  };
  // Setting the base address alone must not subscribe; that waits for show().
  EXPECT_FALSE(subscribedStatus("Subscribe"));
  label.show();
  EXPECT_TRUE(subscribedStatus("Subscribe"));
  label.hide();
  EXPECT_TRUE(subscribedStatus("Unsubscribe"));
  // An empty base address has to reach the status watcher too, or the watcher would stay tied to
  // the old unit.
  label.SetBaseAddress(ControlPointAddress());
  EXPECT_EQ(label.GetStatusWatcher().GetBaseAddress(), ControlPointAddress());
}

// --- Deck label ---

/// A subcue library window that records what it is handed.
class RecordingLibraryWindow : public OrvStandardWindow {
 public:
  RecordingLibraryWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw8"); }
  // Storing the reference keeps the message alive, so the test can read its fields after the
  // double-click.
  void MessageReceivedFromHost(const MessageRef& message) override { received.push_back(message); }
  std::vector<MessageRef> received;
};

TEST_F(ReelixTextCellsTest, DeckLabelTintsBracketsAndOpensTheNamedSubcue) {
  const QColor tinted(255, 200, 200);
  struct Case {
    const char* name;
    ControlPointValue label;
    QColor background;
    int32_t opened;  // -1: nothing
  };
  // Tint and link are decided separately. The tint needs both an opening and a closing bracket, so
  // "[#7" stays plain yet opens 7. The link needs a number sign with a usable number, so "[#-3]"
  // and "[#40000]" are tinted but open nothing; 40000 is refused, not cut down to some other id.
  const Case cases[] = {
      {"BracketedReference", ControlPointValue(String("[#12 Intro]")), tinted, 12},
      {"ReferenceWithoutBrackets", ControlPointValue(String("#12 Intro")), BaseColor(), 12},
      {"BracketsWithoutNumberSign", ControlPointValue(String("[Intro]")), tinted, -1},
      {"OnlyAnOpeningBracket", ControlPointValue(String("[#7")), BaseColor(), 7},
      {"NegativeNumber", ControlPointValue(String("[#-3]")), tinted, -1},
      {"NumberPastASubcueId", ControlPointValue(String("[#40000]")), tinted, -1},
      {"Empty", ControlPointValue(String("")), BaseColor(), -1},
      {"NotAString", ControlPointValue(int32_t(12)), BaseColor(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingGateway g;
    // The test never delivers the label by hand. The cell gets it from the gateway by the time
    // show() returns, so the value has to be in place first.
    g.SetKnownValue(kDeckLabel, c.label);
    RecordingLibraryWindow window;
    RedBracketsTextWidget cell(&window, &g, nullptr, nullptr);
    cell.SetBaseAddress(kDeckLabel);
    cell.resize(120, 24);
    cell.show();
    EXPECT_EQ(cell.GetBaseColor(), c.background);
    EXPECT_EQ(PaintedBackground(cell), c.background);
    QTest::mouseDClick(&cell, Qt::LeftButton);
    if (c.opened < 0) {
      EXPECT_TRUE(window.received.empty());
      continue;
    }
    ASSERT_EQ(window.received.size(), 1u);
    const MessageRef& show = window.received[0];
    EXPECT_EQ(show->what, MakeTypeCode("Scl0"));
    int32_t id = -1;
    EXPECT_EQ(show->ReadInt32("subcueID", id), 0);
    EXPECT_EQ(id, c.opened);
    EXPECT_TRUE(cell.GetEditText().isNull()) << "a double-click opens, it does not start an edit";
  }
}

TEST_F(ReelixTextCellsTest, DeckLabelWithoutAWindowOrAfterItClosedOpensNothing) {
  gateway.SetKnownValue(kDeckLabel, ControlPointValue(String("[#12 Intro]")));
  RedBracketsTextWidget alone(nullptr, &gateway, nullptr, nullptr);
  alone.SetBaseAddress(kDeckLabel);
  alone.show();
  QTest::mouseDClick(&alone, Qt::LeftButton);  // no crash, nothing to open

  // The cell outlives its window here. After reset() it must notice that the window is gone, or
  // the double-click would call into a destroyed object.
  auto window = std::make_unique<RecordingLibraryWindow>();
  RedBracketsTextWidget cell(window.get(), &gateway, nullptr, nullptr);
  cell.SetBaseAddress(kDeckLabel);
  cell.show();
  window.reset();
  QTest::mouseDClick(&cell, Qt::LeftButton);
  // Reaching this point is the whole check; the failure being guarded against is a crash.
  SUCCEED();
}

TEST_F(ReelixTextCellsTest, LabelCellsShowOnlyText) {
  // The daemon answers a label nobody set with bool false; a label cell shows text alone.
  struct Case {
    const char* name;
    ControlPointValue label;
    const char* shown;
  };
  // Values that are not strings must give an empty text, not "false", "true" or "12".
  const Case cases[] = {
      {"Text", ControlPointValue(String("Intro")), "Intro"},
      {"EmptyText", ControlPointValue(String("")), ""},
      {"BoolFalse", ControlPointValue(false), ""},
      {"BoolTrue", ControlPointValue(true), ""},
      {"Number", ControlPointValue(int32_t(12)), ""},
      {"Unset", ControlPointValue(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingGateway g;
    g.SetKnownValue(kDeckLabel, c.label);
    // Both kinds of label cell must follow the same rule, so both addresses hold the same value.
    g.SetKnownValue(kUnitLabel, c.label);
    RedBracketsTextWidget deck(nullptr, &g, nullptr, nullptr);
    deck.SetBaseAddress(kDeckLabel);
    BlinkingTextWidget unit(&g, nullptr, nullptr);
    unit.SetBaseAddress(kUnitLabel);
    deck.show();
    unit.show();
    EXPECT_EQ(deck.GetDisplayText().toStdString(), c.shown);
    EXPECT_EQ(unit.GetDisplayText().toStdString(), c.shown);
    EXPECT_EQ(std::string(deck.GetValueText().Cstr()), c.shown);
  }
}

// --- Position cell ---

MessageRef DeckMessage(bool locked, int64_t lockTime) {
  // Saving through ReelixDeckData itself gives the message the form that class writes, without
  // field names spelled out here. Only the lock flag and the lock time are set.
  ReelixDeckData data;
  data.SetLockedToTimeCode(locked);
  data.SetLockTime(lockTime);
  MessageRef m = ObtainMessageFromPool();
  EXPECT_EQ(data.SaveToMessage(*m), 0);
  return m;
}

class PositionCellTest : public ReelixTextCellsTest {
 protected:
  void SetUp() override {
    ReelixTextCellsTest::SetUp();
    gateway.SetKnownValue(kDeckPosition, ControlPointValue(int64_t(0)));
    // At 48 kHz, 480000 samples are ten seconds, which leaves room for the positions the tests
    // type in.
    gateway.SetKnownValue(kDeckDuration, ControlPointValue(int64_t(480000)));
    cell = std::make_unique<PositionTextWidget>(&gateway, nullptr, nullptr);
    cell->SetDisplayNormalizer(GetSampleSMPTEDisplayNormalizer(0));  // seconds and samples at 48 kHz
    cell->GetMaximumSubscriber().SetBaseAddress(kDeckDuration);
    cell->SetBaseAddress(kDeckPosition);
    cell->resize(160, 24);
    cell->show();
  }
  // Passes deck data to the cell as if the gateway had sent it. It also serves to unlock, with a
  // message whose lock flag is false.
  void Lock(const ControlPointValue& media) { cell->ControlPointValueUpdated(kDeckMedia, media); }
  // As a member of the derived fixture, the cell is destroyed before the base fixture's gateway
  // that it points to.
  std::unique_ptr<PositionTextWidget> cell;
};

TEST_F(PositionCellTest, FollowsTheDecksTimeCodeLock) {
  const QColor locked(255, 200, 255);
  struct Case {
    const char* name;
    ControlPointValue media;
    const char* shown;  // of position 0
    QColor background;
  };
  // The lock time is added to the position: 0 + 90000 samples is one second (48000) and 42000
  // samples, shown as "00:00:01.42000". A lock at 0 counts as no lock, so the cell keeps its
  // normal colour even though the flag is set.
  const Case cases[] = {
      {"LockedAt90000", ControlPointValue(DeckMessage(true, 90000)), "00:00:01.42000", locked},
      {"LockedAndCompressed", ControlPointValue(CompressMessage(DeckMessage(true, 90000), 9, true)), "00:00:01.42000", locked},
      {"LockedAtZeroShowsAsNoLock", ControlPointValue(DeckMessage(true, 0)), "00:00:00.00000", BaseColor()},
      {"OffsetWithoutTheLock", ControlPointValue(DeckMessage(false, 90000)), "00:00:00.00000", BaseColor()},
      {"NotAMessage", ControlPointValue(int32_t(5)), "00:00:00.00000", BaseColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Unlocking first makes each result depend on its own media value and not on the offset left
    // by the case before.
    Lock(ControlPointValue(DeckMessage(false, 0)));
    Lock(c.media);
    EXPECT_EQ(cell->GetDisplayText().toStdString(), c.shown);
    EXPECT_EQ(PaintedBackground(*cell), c.background);
  }
}

TEST_F(PositionCellTest, TypedTimeCodeTimeMovesTheDeckToThePlainPosition) {
  Lock(ControlPointValue(DeckMessage(true, 90000)));
  // Typed times include the offset, which is taken off before sending: one second and 42480
  // samples is 90480, minus 90000 gives 480. The second entry is the lock time itself and gives 0.
  cell->SetEditTextAndCommit(QStringLiteral("00:00:01.42480"), true);
  cell->SetEditTextAndCommit(QStringLiteral("00:00:01.42000"), true);
  const auto sets = SetsTo(kDeckPosition);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int64_t(480)));
  EXPECT_EQ(sets[1].values[0], ControlPointValue(int64_t(0)));
  // Puts the deck at 480, so the final text tells the two states apart: "00:00:01.42480" with the
  // offset, "00:00:00.00480" without it.
  cell->ControlPointValueUpdated(kDeckPosition, ControlPointValue(int64_t(480)));

  // Turning the lock off shows the plain position again.
  Lock(ControlPointValue(DeckMessage(false, 90000)));
  // The message still carries 90000, but with the flag off that time must not be used.
  EXPECT_EQ(cell->GetTimeCodeOffset(), PositionTextWidget::kNoOffset);
  EXPECT_EQ(cell->GetDisplayText().toStdString(), "00:00:00.00480");
}

TEST_F(PositionCellTest, TypingWithoutMediaLeavesThePositionAlone) {
  cell->GetMaximumSubscriber().ControlPointValueUpdated(kDeckDuration, ControlPointValue(kCellsNoMedia));
  cell->SetEditTextAndCommit(QStringLiteral("00:00:00.01000"), true);
  EXPECT_TRUE(SetsTo(kDeckPosition).empty());

  // Repeating the same entry with a real duration shows that the missing media was what held it
  // back. With no lock there is no offset, so the typed 1000 samples are sent unchanged.
  cell->GetMaximumSubscriber().ControlPointValueUpdated(kDeckDuration, ControlPointValue(int64_t(480000)));
  cell->SetEditTextAndCommit(QStringLiteral("00:00:00.01000"), true);
  ASSERT_EQ(SetsTo(kDeckPosition).size(), 1u);
  EXPECT_EQ(SetsTo(kDeckPosition)[0].values[0], ControlPointValue(int64_t(1000)));
}

TEST_F(PositionCellTest, SubscribesTheDeckDataBesideThePosition) {
  auto has = [&](const char* op, const ControlPointAddress& address) {
    for (const testkit::GatewayCall& call : gateway.CallsOf(op)) {
      for (const ControlPointAddress& a : call.addresses) {
        if (a == address) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has("Subscribe", kDeckPosition));
  // The fixture sets only the position and duration addresses, so this subscription shows that the
  // cell adds the deck's media address by itself.
  EXPECT_TRUE(has("Subscribe", kDeckMedia));
  // The lock gives the cell an offset to lose. Without it, the last check would hold even if
  // hide() left the offset alone.
  Lock(ControlPointValue(DeckMessage(true, 90000)));
  cell->hide();
  EXPECT_TRUE(has("Unsubscribe", kDeckPosition));
  EXPECT_TRUE(has("Unsubscribe", kDeckMedia));
  EXPECT_EQ(cell->GetTimeCodeOffset(), PositionTextWidget::kNoOffset) << "a new deck starts unlocked";
}

}  // namespace
}  // namespace msgkit

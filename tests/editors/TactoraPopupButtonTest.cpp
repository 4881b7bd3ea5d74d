// TactoraPopupButtonTest.cpp — console control selector buttons: items from the template's text, texts per control ID, values in and out.
#include "editors/OrvTactoraPopupButton.h"

#include "editors/OrvTactoraPopup.h"
#include "msgkit/util/Log.h"
#include "support/LogCapture.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <iterator>
#include <map>
#include <vector>

namespace msgkit {
namespace {

class TactoraPopupButtonTest : public ::testing::Test {
 protected:
  // A failed assertion here makes googletest skip the test body, which matters because Qt widgets
  // can't be constructed without an application object.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

// Each row gives the items text, an ID and the label expected. An item's value picks a control
// group by its first ID, and the label counts from 1 within that group. The group at 0x300 (768)
// has 16 IDs in two runs, 768 to 775 and 1024 to 1031, so 1031 becomes 8 + (1031 - 1024) + 1 =
// #16, while 776 falls in the gap. Groups with a single ID, such as 272, show the bare name.
TEST_F(TactoraPopupButtonTest, ItemsNameGroupsOfControlIds) {
  const struct {
    TactoraModuleKind kind;
    const char* items;
    int32_t id;
    const char* shown;
  } cases[] = {
      {TactoraModuleKind::kFader, "Buttons = 0x300", 768, "Buttons #1"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 775, "Buttons #8"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 1024, "Buttons #9"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 1031, "Buttons #16"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", 776, "<Unassigned>"},
      {TactoraModuleKind::kFader, "Buttons = 0x300", -1, "<Unassigned>"},
      {TactoraModuleKind::kFader, "Fader = 272", 272, "Fader"},
      {TactoraModuleKind::kFader, "Knob = 300\nFader=272", 300, "<Unassigned>"},  // 300 is no fader group
      {TactoraModuleKind::kFader, "Fader=272\tLonely", 272, "Fader"},             // a name without a value
      {TactoraModuleKind::kFader, "Big = 0x100000100\nMute=2", 256, "<Unassigned>"},  // beyond 32 bits
      {TactoraModuleKind::kFader, "Big = 0x100000100\nMute=2", 3, "Mute #2"},
      {TactoraModuleKind::kFader, "Old=0400\nNew=256", 260, "New #5"},  // octal; a later name replaces
      {TactoraModuleKind::kMeter, "Sel=1792", 2048, "Sel #9"},
      {TactoraModuleKind::kMeter, "Sel=2048", 2048, "Sel #9"},
      {TactoraModuleKind::kTransporter, "Jog=3590", 3590, "Jog"},
      {TactoraModuleKind::kEditor, "Keys=4119", 4124, "Keys #6"},
      {TactoraModuleKind::kEditor, "Keys=4120", 4120, "<Unassigned>"},
  };
  // Less obvious rows: 0x100000100 cut to 32 bits would be 256, a valid fader group, so the row
  // proves the value is dropped rather than truncated, and Mute after it still parses. Old=0400 is
  // octal for 256, the same group as New=256, hence 260 - 256 + 1 = #5 under the later name.
  // Sel=2048 starts at the second run yet still counts 2048 as #9, just as Sel=1792 does.
  // Keys=4120 lies inside the group of 4119 but doesn't start it, so it names nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " @" << c.id);
    OrvTactoraPopupButton button(c.kind, nullptr, c.items, nullptr, nullptr);
    EXPECT_EQ(button.GetTextForControlId(c.id), QString::fromLatin1(c.shown));
  }
}

TEST_F(TactoraPopupButtonTest, StoredIdsComeBackWithTheirTextEvenWithoutAnItem) {
  OrvTactoraPopupButton button(TactoraModuleKind::kFader, nullptr, "Buttons = 0x300", nullptr, nullptr);
  EXPECT_EQ(button.text(), QStringLiteral("<Unassigned>"));
  EXPECT_GE(button.minimumWidth(), 20);
  QSignalSpy selected(&button, &OrvTactoraPopupButton::ControlSelected);

  // Two values under one name let the reads below pick by index: 770 belongs to the item (770 -
  // 768 + 1 = #3), 4000 to none.
  Message m(0);
  ASSERT_EQ(m.AppendInt32("id", 770), 0);
  ASSERT_EQ(m.AppendInt32("id", 4000), 0);
  ASSERT_EQ(button.ReadValueFromMessage(m, "id", 0), 0);
  EXPECT_EQ(button.text(), QStringLiteral("Buttons #3"));
  ASSERT_EQ(button.ReadValueFromMessage(m, "id", 1), 0);
  EXPECT_EQ(button.text(), QStringLiteral("<Unassigned>"));
  // The failed read must leave the held ID alone; the write below still yields 4000.
  EXPECT_EQ(button.ReadValueFromMessage(m, "missing", 0), -1);
  Message out(0);
  // The raw ID is written, not the label, so a stored ID survives a load and save even when the
  // items text doesn't cover it.
  ASSERT_EQ(button.WriteValueToMessage(out, "id"), 0);
  int32_t id = 0;
  ASSERT_EQ(out.ReadInt32("id", id), 0);
  EXPECT_EQ(id, 4000);
  // Loading a value isn't a user choice and must not emit the signal. The spy was attached before
  // the reads so that it would catch one.
  EXPECT_EQ(selected.count(), 0);

  button.ControlSelectedSlot(-1);  // the popup closed without a choice
  EXPECT_EQ(button.GetControlId(), 4000);
  EXPECT_EQ(selected.count(), 0);
  // 1030 is in the second run: 8 + (1030 - 1024) + 1 = #15.
  button.ControlSelectedSlot(1030);
  EXPECT_EQ(button.text(), QStringLiteral("Buttons #15"));
  EXPECT_EQ(selected.count(), 1);
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST_F(TactoraPopupButtonTest, PopupHitsTheNearestControlWithinTwentyPixelsAndHandsItBack) {
  OrvTactoraPopupButton button(TactoraModuleKind::kFader, nullptr, "Buttons = 0x300\nMute=2", nullptr, nullptr);
  // Counts are keyed by control ID and supplied before the popup opens. IDs left out, such as 771,
  // count as unused.
  button.SetUsageProvider([] { return TactoraUsageCounts{{769, 2}, {770, 1}}; });
  button.click();
  OrvTactoraPopup* popup = button.GetPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return popup->isVisible(); }, 5000));
  EXPECT_EQ(popup->size(), QSize(529, 342));
  EXPECT_EQ(popup->GetRegions().size(), 18u);  // one per control ID of the items

  // The distance limit is exclusive: with 768's region starting at x = 26, x = 7 is 19 pixels away
  // and hits, x = 6 is 20 away and gives -1. Neighbouring keys are 31 pixels apart.
  const struct {
    QPoint point;
    int32_t id;
  } hits[] = {
      {{30, 170}, 768},  {{7, 170}, 768},   // 19 pixels left of 768's region
      {{6, 170}, -1},    {{26 + 31 + 5, 180}, 769},
      {{273, 166}, 1024}, {{168, 33}, 2},  {{167 + 56, 32}, 3},
      {{249, 183}, 775},  {{279, 183}, 1024},  // keys 8 and 9 side by side, neither under the other
  };
  for (const auto& h : hits) EXPECT_EQ(popup->HitTest(h.point), h.id) << h.point.x() << "," << h.point.y();

  // Colours as painted: in use by two buttons yellow, by one or none green, hovered cyan.
  const QImage picture = popup->grab().toImage();
  // Coordinates are image pixels, which match widget coordinates at a device pixel ratio of 1.
  auto tint = [&](int x, int y) { return picture.pixelColor(x, y); };
  EXPECT_GT(tint(26 + 31 + 7, 180).red(), 150);   // 769: yellow over the picture
  EXPECT_GT(tint(26 + 31 + 7, 180).green(), 150);
  EXPECT_LT(tint(26 + 62 + 7, 180).red(), tint(26 + 62 + 7, 180).green());  // 770: green
  // Opacity separates used from unused controls: 128 for 769 with two users, 32 for 771 with none.
  EXPECT_EQ(popup->GetRegionColor(769).alpha(), 128);
  EXPECT_EQ(popup->GetRegionColor(771).alpha(), 32);

  QSignalSpy selected(&button, &OrvTactoraPopupButton::ControlSelected);
  QTest::mouseMove(popup, QPoint(6, 170));
  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(6, 170));  // on no control
  EXPECT_FALSE(popup->isVisible());
  // Nothing was loaded into this button, so -1 is its starting ID, kept because the click chose no
  // control.
  EXPECT_EQ(button.GetControlId(), -1);
  EXPECT_EQ(selected.count(), 0);

  // The pointer from the first opening is used again, so the button has to reopen the same popup
  // object.
  button.click();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return popup->isVisible(); }, 5000));
  QTest::mouseMove(popup, QPoint(310, 180));
  EXPECT_EQ(popup->GetHoveredId(), 1025);
  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(310, 180));
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(button.GetControlId(), 1025);
  // 1025 is the second key of the second run: 8 + 1 + 1 = #10.
  EXPECT_EQ(button.text(), QStringLiteral("Buttons #10"));
  EXPECT_EQ(selected.count(), 1);
}

TEST_F(TactoraPopupButtonTest, FaderPopupExpandsItsRowOfSmallButtonsUnderTheMouse) {
  OrvTactoraPopupButton button(TactoraModuleKind::kFader, nullptr, "Row=528\nLeds=256", nullptr, nullptr);
  button.click();
  OrvTactoraPopup* popup = button.GetPopup();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return popup->isVisible(); }, 5000));
  const QPoint secondRow(390, 55);
  EXPECT_EQ(popup->HitTest(secondRow), 528);  // 532 is not active yet: the nearest active control
  // Hovering the row changes what later hit tests return, so the order of these moves matters.
  // Once open, the row stays expanded at (380, 130) and folds when the mouse reaches (100, 300).
  QTest::mouseMove(popup, QPoint(380, 30));
  EXPECT_TRUE(popup->IsExpanded());
  EXPECT_EQ(popup->HitTest(secondRow), 532);
  // 267 is the twelfth LED (256 + 11), hence the column offset of 31 * 11.
  EXPECT_NE(popup->HitTest(QPoint(29 + 31 * 11 + 2, 61)), 267);  // covered by the expansion
  QTest::mouseMove(popup, QPoint(380, 130));
  EXPECT_TRUE(popup->IsExpanded());
  QTest::mouseMove(popup, QPoint(100, 300));
  EXPECT_FALSE(popup->IsExpanded());
}

TEST_F(TactoraPopupButtonTest, AGroupWhoseFirstIdThePictureLacksIsLoggedAndGetsNoRegion) {
  // The capture has to exist before the failing calls, or their messages are missed.
  msgkit_test::LogCapture log(kLogError);
  std::vector<std::pair<int32_t, QRect>> regions;
  EXPECT_EQ(GetTactoraGroupRegions(TactoraModuleKind::kFader, {300, 1, 0}, regions), -1);
  EXPECT_EQ(GetTactoraGroupRegions(TactoraModuleKind::kMeter, {256, 16, 0}, regions), -1);  // a fader group
  EXPECT_TRUE(regions.empty());
  int32_t logged = 0;
  for (const std::string& line : log.lines) {
    logged += line.find("OrvConsolePopup::Unknown control ID 0x12c for fader module") != std::string::npos;
    logged += line.find("OrvConsolePopup::Unknown control ID 0x100 for meter module") != std::string::npos;
  }
  EXPECT_EQ(logged, 2);
}

// Every control ID a kind accepts has one region on its picture, inside it, apart from the
// others (the fader's expansion rows excepted: they cover the LEDs only while expanded).
TEST_F(TactoraPopupButtonTest, EveryAcceptedControlIdHasItsOwnRegionOnTheModulePicture) {
  const struct {
    TactoraModuleKind kind;
    QSize size;
    size_t ids;  // counted from the accepted-ID table
  } kinds[] = {
      {TactoraModuleKind::kFader, {529, 342}, 2 + 16 + 1 + 1 + 16 + 16 + 16 + 8 + 8},
      {TactoraModuleKind::kMeter, {529, 271}, 2 + 16 + 16 + 7 * 8 * 2},
      {TactoraModuleKind::kTransporter, {529, 217}, 2 + 20 + 16 + 2 + 19 + 1},
      {TactoraModuleKind::kEditor, {682, 515}, 2 + 4 + 6 * 7 + 8 * 3 + 16 * 7 + 1 + 4 + 29 + 2 + 8 + 10 + 11 + 5 + 4 + 2 + 15 + 2 + 2 + 1},
  };
  msgkit_test::LogCapture log(kLogError);
  for (const auto& k : kinds) {
    SCOPED_TRACE(int(k.kind));
    // Keyed by ID, so an ID reached through more than one group counts once in the total below.
    std::map<int32_t, QRect> regions;
    // Tries each 16-bit value as a first ID; where the lookup returns no group, the inner loop
    // does nothing.
    for (uint32_t firstId = 0; firstId < 0x10000; ++firstId) {
      for (const TactoraControlGroup& group : LookupTactoraControlGroups(k.kind, firstId)) {
        std::vector<std::pair<int32_t, QRect>> out;
        ASSERT_EQ(GetTactoraGroupRegions(k.kind, group, out), 0) << group.firstId;
        EXPECT_EQ(out.size(), group.idCount) << group.firstId;
        for (const auto& [id, r] : out) regions[id] = r;
      }
    }
    // The sums come to 84 IDs for the fader, 146 for the meter, 60 for the transporter and 280 for
    // the editor.
    EXPECT_EQ(regions.size(), k.ids);
    const QRect picture(QPoint(0, 0), k.size);
    for (auto a = regions.begin(); a != regions.end(); ++a) {
      EXPECT_TRUE(picture.contains(a->second)) << a->first;
      for (auto b = std::next(a); b != regions.end(); ++b) {
        // Checking b alone is enough: the map is sorted, and the LED IDs 256 to 271 come before
        // 532 to 543, so in such a pair the expansion row is always b.
        const bool expansionRow = k.kind == TactoraModuleKind::kFader && (b->first >= 532 && b->first <= 543);
        if (!expansionRow) EXPECT_FALSE(a->second.intersects(b->second)) << a->first << " and " << b->first;
      }
    }
    const QImage light = DrawTactoraModulePicture(k.kind, false).toImage();
    const QImage dark = DrawTactoraModulePicture(k.kind, true).toImage();
    EXPECT_EQ(light.size(), k.size);
    EXPECT_EQ(dark.size(), k.size);
    EXPECT_GT(light.pixelColor(1, 1).lightness(), dark.pixelColor(1, 1).lightness());
  }
  // Covers the whole sweep, since the capture was created ahead of the loop: no accepted group may
  // log an error.
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(TactoraPopupButtonTest, AMeterPopupHandsBackTheChannelKeyUnderTheMouse) {
  OrvTactoraPopupButton button(TactoraModuleKind::kMeter, nullptr, "Keys=1792", nullptr, nullptr);
  button.click();
  OrvTactoraPopup* popup = button.GetPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return popup->isVisible(); }, 5000));
  EXPECT_EQ(popup->size(), QSize(529, 271));
  ASSERT_EQ(popup->GetRegions().size(), 16u);
  // Regions follow the group's order, so index 8 is the first key of the second run, 2048,
  // labelled #9. The size assertion above keeps the index valid.
  const QRect ninth = popup->GetRegions()[8].second;
  QTest::mouseMove(popup, ninth.center());
  QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, ninth.center());
  EXPECT_EQ(button.GetControlId(), 2048);
  EXPECT_EQ(button.text(), QStringLiteral("Keys #9"));
}

}  // namespace
}  // namespace msgkit

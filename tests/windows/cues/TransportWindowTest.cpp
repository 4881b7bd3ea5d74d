// TransportWindowTest.cpp — the transport window: type, Display menu, flags, state keys, MASTER STOP and the keys' conditions.
#include "windows/cues/TransportWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/PageGroupView.h"
#include "windows/cues/TimeCodeLabelWidget.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportTableWidget.h"
#include "windows/cues/TransportView.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;

// Each test gets a fresh window that no mixer feeds: the helpers hand it a configuration, an
// access answer or a saved state directly, and the tests then read back flags, ticks and widget
// states. Players must run before a test asks for rows, and OpenAccess before keys can act. A
// failed ASSERT inside a helper ends only that helper, so tests that call Players check the strip
// count themselves before using a row.
class TransportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Built only after the application check, because a QWidget needs a living QApplication. A
    // fatal failure in SetUp keeps the test body from running, so no test meets a null window_.
    window_ = std::make_unique<TransportWindow>(Queue<String>(), kAllWindowTypesAllowed);
  }
  std::vector<std::pair<std::string, int32_t>> MenuItems() const {
    std::vector<std::pair<std::string, int32_t>> items;
    for (QAction* action : window_->GetDisplayMenu()->actions()) {
      // A separator is listed as "-" with -1, a number no flag bit can have, so the expected list
      // fixes the grouping as well as the order.
      items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(),
                         action->isSeparator() ? -1 : action->data().toInt());
    }
    return items;
  }
  int32_t TickedFlags() const {
    int32_t flags = 0;
    for (QAction* action : window_->GetDisplayMenu()->actions()) {
      // An action's data is its bit number: ticking "Show Time Code" (2) adds 1 << 2 = 4.
      // Separators are skipped because their empty data would read as 0, which is the bit of "Show
      // Cue List".
      if (!action->isSeparator() && action->isChecked()) flags |= 1 << action->data().toInt();
    }
    return flags;
  }
  void Restore(const Message& state) {
    uint32_t mode = 0;
    ASSERT_EQ(window_->RestoreState(state, mode), 0);
  }
  void Players(int16_t last) {
    ConfigRef config(new Config);
    IndexRangeSet set;
    // The range includes its last index, so Players(2) makes players 0, 1 and 2, hence three rows
    // and last + 1 visible cells below.
    ASSERT_EQ(set.AppendRange(IndexRange(0, last)), 0);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAutomation), set), 0);
    TransportView* view = window_->GetView();
    view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
    // The pager starts with one row: show them all, once the view's first update is answered.
    view->GetPagerWidget(true)->SetNumVisibleCells(last + 1);
    // The reply key carries the view's current update serial, so it must be read after the
    // configuration and pager changes. The null address and value sets make this an answer without
    // values.
    const std::string key = "pg" + std::to_string(view->GetUpdateSerial());
    view->KeyedValuesReceived(String(key.c_str()), ControlPointAddressSetRef(), ControlPointValueSetRef());
    view->UpdateStrips();
  }
  // The access check answered without policies: every privilege is held.
  void OpenAccess() {
    MessageRef answer = GetMessageFromPool(MakeTypeCode("!Pr5"));
    ASSERT_EQ(answer->AppendBool("accessping", true), 0);
    window_->MessageReceivedFromAutomation(answer);
  }

  std::unique_ptr<TransportWindow> window_;
};

TEST_F(TransportWindowTest, IsTypeOvwDWithTheDisplayMenuInItsOrder) {
  EXPECT_EQ(window_->GetWindowType(), MakeTypeCode("ovwD"));
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(800, 400));
  bool inMenuBar = false;
  for (QAction* action : window_->menuBar()->actions()) inMenuBar |= action->menu() == window_->GetDisplayMenu();
  EXPECT_TRUE(inMenuBar);
  EXPECT_EQ(window_->GetDisplayMenu()->title(), QStringLiteral("&Display"));
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"Show Cue List Name", 9},         {"Show Cue List", 0},
      {"Show Cue Index Prefixes", 1},    {"-", -1},
      {"Show Time Code", 2},             {"Show Master Stop", 10},
      {"-", -1},                         {"Show Transport Controls", 7},
      {"Enable Transport Controls", 13}, {"-", -1},
      {"Show Active Cue Display", 3},    {"Enlarge Active Cue Display", 5},
      {"Color Active Cue Display", 11},  {"-", -1},
      {"Show Cue-On-Deck Display", 4},   {"Enlarge Cue-On-Deck Display", 6},
      {"Color Cue-On-Deck Display", 12}, {"-", -1},
      {"Show Page Group Controls", 8}};
  EXPECT_EQ(MenuItems(), expected);
  // -6465 is ~6464, and 6464 = 4096 + 2048 + 256 + 64, so by default every bit is set except 6, 8,
  // 11 and 12: the enlarged and coloured cue-on-deck, the coloured active cue and the page group.
  EXPECT_EQ(window_->GetView()->GetDisplayFlags(), -6465);
  // The menu covers bits 0 to 13 only, while the negative word also has all higher bits set; the
  // mask 0x3FFF drops those before comparing.
  EXPECT_EQ(TickedFlags(), -6465 & 0x3FFF);
  EXPECT_TRUE(window_->GetPageGroupView()->isHidden());
  EXPECT_FALSE(window_->GetMasterStopButton()->isEnabled()) << "no mixer connection";
}

TEST_F(TransportWindowTest, RestoringFlagsAppliesAndTicksThemAndOldStatesGainTheEnableBit) {
  struct Case {
    const char* name;
    bool hasFlags;
    int32_t flags;
    bool hasEnableMark;
    int32_t expected;
  };
  // The default without bit 13, "Enable Transport Controls": -6465 - 8192 = -14657.
  const int32_t noEnable = -6465 & ~(1 << 13);
  const Case cases[] = {
      {"missing tw_dpy", false, 0, true, -6465},
      {"old state with transport controls shown", true, noEnable, false, -6465},
      {"old state without transport controls", true, noEnable & ~(1 << 7), false, noEnable & ~(1 << 7)},
      {"tw_hen keeps the saved bit", true, noEnable, true, noEnable},
      {"any word", true, 0x7FFFFFFF, true, 0x7FFFFFFF},
      {"nothing shown", true, 0, true, 0},
  };
  // One window takes all the cases in turn, so each state has to replace the flags that the
  // previous one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Message state(MakeTypeCode("ovwD"));
    ASSERT_EQ(state.AppendString("server", ""), 0);  // no connection
    // A missing field differs from a stored 0: the first falls back to the default -6465, the
    // second really shows nothing.
    if (c.hasFlags) ASSERT_EQ(state.AppendInt32("tw_dpy", c.flags), 0);
    // The presence of tw_hen separates new states from old. Without it bit 13 follows bit 7, so
    // -14657 with the controls shown becomes -6465, but with bit 7 clear the enable bit stays
    // clear too.
    if (c.hasEnableMark) ASSERT_EQ(state.AppendBool("tw_hen", true), 0);
    Restore(state);
    EXPECT_EQ(window_->GetView()->GetDisplayFlags(), c.expected);
    EXPECT_EQ(TickedFlags(), c.expected & 0x3FFF);
    // isHidden reports the widget's own hidden state, so it can be checked here although the
    // window itself is never shown.
    EXPECT_EQ(window_->GetPageGroupView()->isHidden(), !HasTransportBit(c.expected, kTransportShowPageGroup));
    EXPECT_EQ(window_->GetTimeCodeLabel()->isHidden(), !HasTransportBit(c.expected, kTransportShowTimeCode));
    EXPECT_EQ(window_->GetMasterStopButton()->isHidden(), !HasTransportBit(c.expected, kTransportShowMasterStop));
  }
}

TEST_F(TransportWindowTest, StateKeysSurviveASaveAndLoad) {
  window_->show();
  Players(2);
  ASSERT_EQ(window_->GetView()->GetNumStrips(), 3u);
  // XOR flips both bits away from their defaults: the page group (8) goes on and the cue list name
  // (9) off, giving -6465 + 256 - 512 = -6721. A load that fell back to the defaults would
  // therefore be noticed.
  const int32_t flags = -6465 ^ (1 << kTransportShowPageGroup) ^ (1 << kTransportShowCueListName);
  window_->ApplyDisplayFlags(flags);
  window_->GetPageGroupView()->GetGroupBox()->setValue(7);
  Message saved;
  ASSERT_EQ(window_->SaveState(saved), 0);
  bool hen = false;
  ASSERT_EQ(saved.ReadBool("tw_hen", hen), 0);
  EXPECT_TRUE(hen);
  int32_t dpy = 0;
  ASSERT_EQ(saved.ReadInt32("tw_dpy", dpy), 0);
  EXPECT_EQ(dpy, flags);
  MessageRef view;
  ASSERT_EQ(saved.ReadMessage("tw_vmsg", view), 0);
  EXPECT_EQ(view->CountFieldItems("tw_row"), 3u);
  MessageRef group;
  ASSERT_EQ(saved.ReadMessage("tw_pg", group), 0);
  EXPECT_TRUE(group->HasField("pgv_pgi"));

  TransportWindow other(Queue<String>(), kAllWindowTypesAllowed);
  uint32_t mode = 0;
  ASSERT_EQ(other.RestoreState(saved, mode), 0);
  EXPECT_EQ(other.GetView()->GetDisplayFlags(), flags);
  EXPECT_EQ(other.GetPageGroupView()->GetGroupBox()->value(), 7);
  Message again;
  // Saving from the second window shows that the restored flags are also what it writes, not just
  // what its view reports.
  ASSERT_EQ(other.SaveState(again), 0);
  ASSERT_EQ(again.ReadInt32("tw_dpy", dpy), 0);
  EXPECT_EQ(dpy, flags);
}

TEST_F(TransportWindowTest, MenuItemsChangeTheFlagsAndShowTimeCodeHidesLabelAndRowGroups) {
  window_->show();
  Players(1);
  ASSERT_EQ(window_->GetView()->GetNumStrips(), 2u);
  QAction* timeCode = nullptr;
  for (QAction* action : window_->GetDisplayMenu()->actions()) {
    // The item is found by its bit number, so the test doesn't depend on the menu text.
    if (!action->isSeparator() && action->data().toInt() == kTransportShowTimeCode) timeCode = action;
  }
  ASSERT_NE(timeCode, nullptr);
  // Triggering a checkable action toggles it, so the first trigger hides the label and both row
  // groups and the second brings them back.
  timeCode->trigger();
  EXPECT_FALSE(HasTransportBit(window_->GetView()->GetDisplayFlags(), kTransportShowTimeCode));
  EXPECT_TRUE(window_->GetTimeCodeLabel()->isHidden());
  for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(window_->GetView()->GetRow(i)->GetTimeCodeGroup()->isHidden());
  timeCode->trigger();
  EXPECT_FALSE(window_->GetTimeCodeLabel()->isHidden());
  for (uint32_t i = 0; i < 2; ++i) EXPECT_FALSE(window_->GetView()->GetRow(i)->GetTimeCodeGroup()->isHidden());
}

TEST_F(TransportWindowTest, TimeCodeLabelGreysUnlessSystemTimeCodeIsOn) {
  window_->show();
  TimeCodeLabelWidget* label = window_->GetTimeCodeLabel();
  const ControlPointAddress enable(kSystem, kTimeCode, kEnable);
  // Hours start at bit 25, minutes at 19, seconds at 13 and the last field at 8, so 1, 2, 3 and 4
  // read as 01:02:03 followed by a part left unchecked.
  const int32_t packed = int32_t((1u << 25) | (2u << 19) | (3u << 13) | (4u << 8));
  label->ControlPointValueUpdated(ControlPointAddress(kTimeCode), ControlPointValue(packed));
  // No enable value has arrived yet, which counts as off; the time is still shown, only greyed.
  EXPECT_TRUE(label->IsGreyed());
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("01:02:03"))) << label->text().toStdString();
  label->ControlPointValueUpdated(enable, ControlPointValue(true));
  EXPECT_FALSE(label->IsGreyed());
  // Sent after a real true, so the grey must come from this value and not from the starting state.
  label->ControlPointValueUpdated(enable, ControlPointValue(int32_t(1)));
  EXPECT_TRUE(label->IsGreyed()) << "a value that is no bool counts as off";
}

TEST_F(TransportWindowTest, KeysActOnlyWithEnableBitPrivilegeAndAnActiveWindow) {
  window_->show();
  Players(0);
  ASSERT_EQ(window_->GetView()->GetNumStrips(), 1u);
  window_->activateWindow();
  if (!QTest::qWaitForWindowActive(window_.get())) GTEST_SKIP() << "the platform does not activate windows";
  TransportRow* row = window_->GetView()->GetRow(0);
  ASSERT_EQ(window_->GetFocusedRow(), row) << "a single row holds the keys";
  QWidget* target = row->GetTable();
  auto consumed = [&](int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // The event goes straight to the window's handler instead of through Qt's delivery; true means
    // the window took the key.
    return window_->HandleApplicationEvent(target, &press);
  };
  // Must come before OpenAccess: with focus and the enable bit already in place, only the
  // privilege is missing.
  EXPECT_FALSE(consumed(Qt::Key_Home, Qt::NoModifier)) << "the access check has not been answered";
  OpenAccess();
  for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Up,
                  Qt::Key_Right, Qt::Key_Down}) {
    EXPECT_TRUE(consumed(key, Qt::NoModifier)) << key;
    EXPECT_TRUE(consumed(key, Qt::AltModifier)) << key;
  }
  EXPECT_FALSE(consumed(Qt::Key_A, Qt::NoModifier));
  // Clears just the enable bit after Home was accepted above, so the refusal that follows can only
  // be due to the flag.
  window_->ApplyDisplayFlags(-6465 & ~(1 << kTransportEnableControls));
  EXPECT_FALSE(consumed(Qt::Key_Home, Qt::NoModifier));
  EXPECT_FALSE(window_->GetMasterStopButton()->isEnabled());
  for (int32_t b = 0; b < 5; ++b) EXPECT_FALSE(row->GetButton(b)->isEnabled());
}

TEST_F(TransportWindowTest, CurrentPlayerIsTheFocusedRowsElseZero) {
  window_->show();
  Players(2);
  ASSERT_EQ(window_->GetView()->GetNumStrips(), 3u);
  // Focus on the window itself leaves none of the three rows focused. With a single row the keys
  // would still go to that row.
  window_->setFocus();
  EXPECT_EQ(window_->GetFocusedRow(), nullptr);
  EXPECT_EQ(window_->GetCurrentCueListPlayer(), 0);
  // -5 is neither a player index nor the fallback 0, so finding it unchanged proves that the call
  // wrote nothing to player.
  int32_t player = -5, list = -5, cue = -5;
  window_->GetCurrentCueContext(player, list, cue);
  EXPECT_EQ(player, -5) << "nothing without a focused row";
}

TEST_F(TransportWindowTest, EveryColumnOfTheCueTableFitsItsTitle) {
  window_->show();
  Players(0);
  ASSERT_EQ(window_->GetView()->GetNumStrips(), 1u);
  TransportTableWidget* table = window_->GetView()->GetRow(0)->GetTable();
  QHeaderView* header = table->horizontalHeader();
  int32_t shown = 0;
  for (int32_t column = 0; column < table->GetNumColumns(); ++column) {
    // Qt reports a width of 0 for a hidden column, which would fail the comparison below.
    if (table->isColumnHidden(column)) continue;
    ++shown;
    const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
    SCOPED_TRACE(title.toStdString());
    // The header's own measure of its section: margins, frame and title.
    EXPECT_GE(table->columnWidth(column), header->sectionSizeHint(column));
  }
  // Without this the test would pass with every column hidden, having compared nothing.
  EXPECT_GT(shown, 0);
}

}  // namespace
}  // namespace msgkit

// ReelixWindowTest.cpp — the Reelix window: Display menu, bar height, time code, peak hold, saved state, unit strips, virtual drives.
#include "tapxd/ReelixWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/OrvSplitter.h"
#include "support/ScopedTemporaryFolder.h"
#include "tapxd/ReelixViewsTestSupport.h"
#include "tapxd/BlinkingTextWidget.h"
#include "tapxd/DriveSetupDialog.h"
#include "tapxd/ReelixChannelsView.h"
#include "tapxd/ReelixDeck.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/ReelixUnit.h"
#include "tapxd/ReelixView.h"
#include "tapxd/TapxDisplayWidget.h"
#include "tapxd/TapxTimeAxis.h"
#include "tapxd/VirtualDiskBrowser.h"
#include "tapxd/VirtualDiskFileDialogs.h"
#include "tapxd/VirtualDiskModel.h"
#include "widgets/CurrentMaxTextWidget.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/OrvWidgetGroups.h"
#include "widgets/PageGroupView.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// `units` playback units 0..units-1 with three decks each, all on frame `frame` when given.
ControlPointValue ReelixConfig(int16_t units, int16_t frame = -1) {
  ConfigRef config(new Config);
  // The range includes both ends: two units give 0 to 1.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kReelix), testkit::Range(0, int16_t(units - 1))), 0);
  DoubleMappingRef decks(NewObject<DoubleMapping>());
  // Each unit gets decks 0 to 2, so a pager over them has three cells.
  for (int16_t u = 0; u < units; ++u) EXPECT_EQ(decks->PutValue(IndexRangeSet(u), testkit::Range(0, 2)), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kReelix, component::kDeck), decks), 0);
  // With the default frame of -1 the loop never runs and the units have no frame at all.
  // ReelixConfig(2, 0) puts units 0 and 1 both on frame 0.
  for (int16_t u = 0; frame >= 0 && u < units; ++u) {
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kReelix, kFrame, u), testkit::Range(frame, frame)), 0);
  }
  return ControlPointValue(config);
}

// The open windows of one type. Qt lists hidden top-level widgets too, so they are filtered out
// here. The pointers are not owned and hold only until their window is deleted, so callers fetch
// the list again after closing one.
template <class T>
std::vector<T*> TopLevels() {
  std::vector<T*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* w = qobject_cast<T*>(widget); w != nullptr && !w->isHidden()) found.push_back(w);
  }
  return found;
}

class ReelixWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-reelix", "HOME"), 0);  // HOME comes back when the folder goes
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Dialogs still there at the end of a test would be counted by TopLevels in the next one.
      // The list being walked is a copy, so deleting its widgets does not disturb the loop.
      if (qobject_cast<QMessageBox*>(widget) != nullptr || qobject_cast<OrvInputDialog*>(widget) != nullptr ||
          qobject_cast<QuilDiskBrowserDialog*>(widget) != nullptr) {
        delete widget;
      }
    }
  }

  // Opens a window without a daemon and always restores a state, by default an empty one, so the
  // plain tests also run through RestoreState with every field missing. Port and connection pool
  // are set before InitializeWindow.
  std::unique_ptr<ReelixWindow> Open(const Message& restored = Message()) {
    auto window = std::make_unique<ReelixWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    // A copy, because the state must carry the window's own type code and the caller's message is
    // const.
    Message state(restored);
    state.what = window->GetWindowType();
    uint32_t mode = 0;
    EXPECT_EQ(window->RestoreState(state, mode), 0);
    return window;
  }

  // Shown with the configuration's units, `visible` of them side by side.
  std::unique_ptr<ReelixWindow> ShowUnits(const ControlPointValue& config, uint32_t visible,
                                          const Message& state = Message()) {
    // The state is restored before any unit exists, so saved unit layouts have to wait in the view
    // until the configuration below creates the strips.
    auto window = Open(state);
    window->resize(1600, 650);
    window->show();
    QCoreApplication::processEvents();
    // With nobody at the daemon port, the configuration is handed to the view directly, as if a
    // subscription had delivered it.
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), config);
    if (OrvPagerWidget* pager = window->GetView()->GetPagerWidget(false)) pager->SetNumVisibleCells(int32_t(visible));
    // A non-fatal check, since gtest's fatal ones cannot be used in a function that returns a
    // value. Tests that depend on the number of strips assert it again themselves.
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window->GetView()->GetNumStrips() == visible; }, 5000))
        << window->GetView()->GetNumStrips();
    // Without a mixer the decks views hear the configuration from here too.
    QCoreApplication::processEvents();
    // Reaches the strips shown at this moment; the channels views are not fed here, and a test
    // that needs channels does that itself.
    for (uint32_t i = 0; i < window->GetView()->GetNumStrips(); ++i) {
      window->GetView()->GetUnit(i)->GetDecksView()->ControlPointValueUpdated(FrameConfigAddress(), config);
    }
    return window;
  }

  // One line per entry: "--" for a separator, the text for a plain item, and the text with its
  // number for a checkable one, such as "Show Meters[0]". One comparison thus covers order,
  // wording and the numbers the items carry.
  static std::string Texts(const QMenu* menu) {
    std::string out;
    for (const QAction* action : menu->actions()) {
      out += action->isSeparator() ? std::string("--") : action->text().toStdString();
      if (action->isCheckable()) out += "[" + std::to_string(GetActionDataInt(action)) + "]";
      out += "\n";
    }
    return out;
  }

  // Declared before the pool, so the folder outlives it. The windows are locals of the tests and
  // are gone before either.
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(ReelixWindowTest, OpensAsReelixWithItsDisplayMenuInOrder) {
  auto window = Open();
  EXPECT_EQ(window->GetWindowType(), MakeTypeCode("ovwK"));
  QSize size;
  window->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(0, 650));
  EXPECT_EQ(window->GetDisplayMenu()->title().toStdString(), "&Display");
  // The symbol is chosen by font metrics, so the expected text asks for it with the window's own
  // instead of spelling it out.
  const std::string ellipsis = GetSymbolText(11, window->fontMetrics()).toStdString();
  // The bracketed numbers are bits of the region mask, and the menu does not list them in numeric
  // order. GetRegionAction takes the bit, not the place in the menu.
  EXPECT_EQ(Texts(window->GetDisplayMenu()),
            "Make Bars Shorter\nMake Bars Taller\nReset to Default Bar Height\n--\n"
            "Browse Virtual Drive File" + ellipsis + "\n--\n"
            "Show Per-Track Display Mode[4]\nShow Track IDs[14]\nShow Track Labels[5]\nShow Level Envelopes[6]\n"
            "Show Level Envelope Handles[7]\nShow Deck Info[1]\nShow Deck Graphics[2]\nShow File Search Path[3]\n"
            "Enable Track Position Dragging[8]\n--\n"
            "Show Meters[0]\nShow Meter Levels[9]\nShow Compression[10]\nShow Meter Labels[12]\nShow Peak Hold[11]\n"
            "Set Peak Hold Duration" + ellipsis + "\n--\nTime Code Display Format\n--\n"
            "Show Page Group Controls[13]\n");
  EXPECT_EQ(window->GetShorterAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+[")));
  EXPECT_EQ(window->GetTallerAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+]")));
  EXPECT_EQ(window->GetDefaultHeightAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+=")));
  EXPECT_EQ(window->GetBrowseAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

  // Every region is on but the page-group selector, which stays hidden.
  EXPECT_EQ(window->GetView()->GetVisibleRegions(), uint32_t(-8193));
  // Bits 0 to 14 are the ones with a menu item. The higher bits are set in the mask as well, but
  // no item switches them.
  for (uint32_t bit = 0; bit <= 14; ++bit) {
    SCOPED_TRACE(bit);
    ASSERT_NE(window->GetRegionAction(bit), nullptr);
    EXPECT_EQ(window->GetRegionAction(bit)->isChecked(), bit != 13);
  }
  EXPECT_TRUE(window->GetPageGroupView()->isHidden());
}

TEST_F(ReelixWindowTest, WithoutAConfigurationEveryMenuStaysInSight) {
  struct Row {
    const char* name;
    int32_t width;  // 0: as the window opens
  };
  const Row rows[] = {{"as it opens", 0}, {"narrowed by the user", 60}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = Open();
    // The width asked for need not be the one the window takes; the checks use the geometry that
    // results.
    if (row.width > 0) window->resize(row.width, 650);
    window->show();
    QCoreApplication::processEvents();
    QMenuBar* bar = window->menuBar();
    for (QAction* menu : bar->actions()) {
      SCOPED_TRACE(menu->text().toStdString());
      // A menu that does not fit is moved behind the bar's extension button and gets no place.
      const QRect place = bar->actionGeometry(menu);
      // The emptiness is checked on its own because it tells a menu without a place apart from one
      // that is placed but cut off.
      EXPECT_FALSE(place.isEmpty());
      EXPECT_TRUE(bar->rect().contains(place));
    }
  }
}

TEST_F(ReelixWindowTest, RegionItemsSetTheirBitAndPageGroupControlsShowTheSelector) {
  auto window = ShowUnits(ReelixConfig(2), 2);
  ReelixView* view = window->GetView();
  window->GetRegionAction(13)->trigger();
  // Adding bit 13 to the default mask of -8193 sets the last missing bit.
  EXPECT_EQ(view->GetVisibleRegions(), 0xFFFFFFFFu);
  EXPECT_FALSE(window->GetPageGroupView()->isHidden());
  Message saved;
  ASSERT_EQ(window->SaveState(saved), 0);
  // The mask is saved as a signed 32-bit number, so all regions on reads back as -1.
  int32_t mask = 0;
  ASSERT_EQ(saved.ReadInt32("rlr_vr", mask), 0);
  EXPECT_EQ(mask, -1);

  // Show Meters (bit 0) and Show File Search Path (bit 3) hide those parts of every unit.
  window->GetRegionAction(0)->trigger();
  window->GetRegionAction(3)->trigger();
  // Clearing bit 0, worth 1, and bit 3, worth 8, takes 9 off 0xFFFFFFFF.
  EXPECT_EQ(view->GetVisibleRegions(), 0xFFFFFFF6u);
  for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(view->GetUnit(i)->GetChannelsPane()->isHidden());
    EXPECT_TRUE(view->GetUnit(i)->GetPathFrame()->isHidden());
  }
  EXPECT_FALSE(window->GetRegionAction(0)->isChecked());
  // An item that was not triggered keeps its check mark, so the toggles touch just their own bit.
  EXPECT_TRUE(window->GetRegionAction(4)->isChecked());
}

TEST_F(ReelixWindowTest, BarsStepByATenthWithinTheirRangeAndDisableAtTheEnds) {
  auto window = Open();
  ReelixView* view = window->GetView();
  window->GetTallerAction()->trigger();
  EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), 110.0f);
  window->GetTallerAction()->trigger();
  EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), 121.0f);
  // The window keeps the height as a float, the view gets it as a whole percentage.
  EXPECT_EQ(view->GetTrackDisplayHeight(), 121);
  // 100 % × 1.1^18 is 556 %; the 19th step would pass 600 % and stops there.
  for (int i = 2; i < 18; ++i) window->GetTallerAction()->trigger();
  EXPECT_NEAR(window->GetTrackDisplayHeight(), 555.99f, 0.01f);
  // A step that will be cut short still counts as possible: the item is disabled at 600 %, not
  // when less than a full step is left.
  EXPECT_TRUE(window->GetTallerAction()->isEnabled());
  window->GetTallerAction()->trigger();
  EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), 600.0f);
  EXPECT_EQ(view->GetTrackDisplayHeight(), 600);
  EXPECT_FALSE(window->GetTallerAction()->isEnabled());
  EXPECT_TRUE(window->GetShorterAction()->isEnabled());

  window->GetDefaultHeightAction()->trigger();
  // The reset also has to work from the upper end, where the item for taller bars has just been
  // disabled.
  EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), 100.0f);
  // 100 % / 1.1^14 is 26.3 %; the 15th step stops at 25 %.
  for (int i = 0; i < 14; ++i) window->GetShorterAction()->trigger();
  EXPECT_NEAR(window->GetTrackDisplayHeight(), 26.33f, 0.01f);
  // 26.33 reaches the view as 26.
  EXPECT_EQ(view->GetTrackDisplayHeight(), 26);
  window->GetShorterAction()->trigger();
  EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), 25.0f);
  EXPECT_FALSE(window->GetShorterAction()->isEnabled());
  EXPECT_TRUE(window->GetTallerAction()->isEnabled());
}

TEST_F(ReelixWindowTest, RestoredBarHeightIsHeldInsideItsRange) {
  struct Row {
    const char* name;
    bool present;
    float saved;
    float height;
    int32_t rounded;
  };
  // Each row names the saved value, the height the window holds and the whole number its view
  // gets. NaN compares false with everything, so a plain range check could let it through; the
  // lower end is expected for it. 150.5 must give 151, where truncation or rounding to the even
  // neighbour would give 150.
  const Row rows[] = {
      {"missing", false, 0.0f, 100.0f, 100},
      {"above the range", true, 1000.0f, 600.0f, 600},
      {"below the range", true, 10.0f, 25.0f, 25},
      {"not a number", true, std::numeric_limits<float>::quiet_NaN(), 25.0f, 25},
      {"a half rounds away from zero", true, 150.5f, 150.5f, 151},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message state;
    // The missing row writes no field at all, which differs from a saved 0: an absent height gives
    // the default of 100, a value that is too small gives 25.
    if (row.present) ASSERT_EQ(state.AppendFloat("rlw_tdh", row.saved), 0);
    auto window = Open(state);
    EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), row.height);
    EXPECT_EQ(window->GetView()->GetTrackDisplayHeight(), row.rounded);
    // The items must match the restored height at once, without a first step: at 600 the taller
    // item is off, at 25 the shorter one.
    EXPECT_EQ(window->GetTallerAction()->isEnabled(), row.height < 600.0f);
    EXPECT_EQ(window->GetShorterAction()->isEnabled(), row.height > 25.0f);
  }
}

TEST_F(ReelixWindowTest, TimeCodeItemsFollowTheWindowsFormat) {
  auto window = Open();
  EXPECT_EQ(Texts(window->GetTimeCodeMenu()),
            "24 fps[1]\n25 fps[2]\n29.97 fps[3]\n29.97 fps (drop frame)[4]\n30 fps [5]\n30 fps (drop frame)[6]\n"
            "Samples[0]\n");
  struct Row {
    const char* text;
    uint32_t format;
  };
  // The texts must match the menu exactly, including the blank at the end of "30 fps ". A text
  // that matches no item triggers nothing, and the format check below then fails.
  const Row rows[] = {{"25 fps", 2}, {"Samples", 0}, {"30 fps ", 5}, {"29.97 fps (drop frame)", 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    for (QAction* action : window->GetTimeCodeMenu()->actions()) {
      if (action->text() == QString::fromLatin1(row.text)) action->trigger();
    }
    EXPECT_EQ(window->GetSMPTEDisplayFormat(), row.format);
    // The window and its view each report the format, so an item that changed just one of them is
    // noticed.
    EXPECT_EQ(window->GetView()->GetSMPTEDisplayFormat(), row.format);
    for (QAction* action : window->GetTimeCodeMenu()->actions()) {
      // Looks at all items, not just the chosen one: the previous choice must lose its mark.
      EXPECT_EQ(action->isChecked(), action->text() == QString::fromLatin1(row.text)) << action->text().toStdString();
    }
  }
}

TEST_F(ReelixWindowTest, PeakHoldPromptShowsMillisecondsAndReadsLeadingDigits) {
  auto window = Open();
  window->ChangePeakHoldDuration();
  std::vector<OrvInputDialog*> prompts = TopLevels<OrvInputDialog>();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0]->windowTitle().toStdString(), "Set Metering Peak Hold Indicator Duration");
  // The view counts in microseconds and the prompt in milliseconds, so the default of 1'200'000
  // reads 1200ms.
  EXPECT_EQ(prompts[0]->TextField()->text().toStdString(), "1200ms");
  struct Row {
    const char* name;
    int button;
    const char* text;
    uint64_t micros;
  };
  // Text in milliseconds against the microseconds expected: 1500 gives 1'500'000. Anything above
  // 604'800 ms is held at that limit, and text without leading digits gives 0. The rows share one
  // window and run in order, so the cancelled row expects what the row before it left.
  const Row rows[] = {
      {"digits before a unit", 1, "1500ms", 1'500'000},
      {"blanks around it", 1, "  250 ", 250'000},
      {"no leading digits", 1, "ms1500", 0},
      {"longer than the limit", 1, "99999999", 604'800'000},
      {"negative", 1, "-5", 604'800'000},
      {"cancelled", 0, "10", 604'800'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    prompts[0]->TextField()->setText(QString::fromLatin1(row.text));
    if (row.button == 1) {
      // Accepting goes through the dialog itself, with Return in its field. The cancelled row
      // calls the handler directly with button 0, which leaves the prompt open for TearDown to
      // delete.
      QTest::keyClick(prompts[0]->TextField(), Qt::Key_Return);
    } else {
      window->ChangePeakHoldDuration(row.button, QString::fromLatin1(row.text));
    }
    EXPECT_EQ(window->GetView()->GetPeakHoldDuration(), row.micros);
    if (row.button == 1) {
      window->ChangePeakHoldDuration();
      // The accepted prompt is finished, so the pointer for the next row is fetched anew. The size
      // check also shows that the old prompt is no longer open beside it.
      prompts = TopLevels<OrvInputDialog>();
      ASSERT_EQ(prompts.size(), 1u);
    }
  }
}

TEST_F(ReelixWindowTest, DisplaySettingsAndUnitLayoutsSurviveCloseAndReopen) {
  // Lives outside the block below: the first window is destroyed before the second one is opened
  // from this message.
  Message saved;
  {
    auto window = ShowUnits(ReelixConfig(2), 2);
    window->GetRegionAction(0)->trigger();   // meters off
    window->GetRegionAction(13)->trigger();  // page group on
    window->GetTallerAction()->trigger();
    window->ChangePeakHoldDuration(1, QStringLiteral("1500"));
    window->GetPageGroupView()->GetModeBox()->setCurrentIndex(2);  // Master
    window->GetPageGroupView()->GetGroupBox()->setValue(7);
    // Deliberately lopsided, 40 for the channels pane against 300 for the decks pane, so a
    // restored layout can be told from a default one.
    window->GetView()->GetUnit(1)->GetSplitter()->setSizes({40, 300});
    ReelixDecksView* decks = window->GetView()->GetUnit(1)->GetDecksView();
    // The deck strip is created later than the unit strip, and GetDeck(0) is dereferenced next.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return decks->GetNumStrips() == 1; }, 5000)) << decks->GetNumStrips();
    decks->GetDeck(0)->GetSplitter()->setSizes({300, 20});
    ASSERT_EQ(window->SaveState(saved), 0);
  }
  // The keys in their order: the page group, the height, then the view's.
  std::vector<std::string> names;
  MessageFieldIterator it(saved);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.push_back(name->Cstr());
  // A key that is missing gets the position after the last one. It then cannot be less than its
  // successor, so the chain of comparisons below checks presence along with order; the last
  // comparison does this for the final key.
  auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("rlw_pg"), at("rlw_tdh"));
  EXPECT_LT(at("rlw_tdh"), at("rlr_un"));
  EXPECT_LT(at("rlr_un"), at("rlr_pdm"));
  EXPECT_LT(at("rlr_pdm"), at("rlr_vr"));
  EXPECT_LT(at("rlr_vr"), std::ptrdiff_t(names.size()));
  MessageRef second;
  // The unit states are one repeated field, indexed by the unit's place; 1 is the unit whose
  // splitters were moved.
  ASSERT_EQ(saved.ReadMessage("rlr_un", 1, second), 0);
  EXPECT_TRUE(second->HasField("rlu_spl"));
  MessageRef deck;
  // Deck states are nested inside their unit's message, not stored beside the units.
  ASSERT_EQ(second->ReadMessage("rldv_dk", 0, deck), 0);
  EXPECT_TRUE(deck->HasField("rld_spl"));

  auto window = ShowUnits(ReelixConfig(2), 2, saved);
  ReelixView* view = window->GetView();
  // Bit 0 was switched off and bit 13 on: all bits but the lowest.
  EXPECT_EQ(view->GetVisibleRegions(), 0xFFFFFFFEu);
  EXPECT_FALSE(window->GetRegionAction(0)->isChecked());
  EXPECT_TRUE(window->GetRegionAction(13)->isChecked());
  EXPECT_FALSE(window->GetPageGroupView()->isHidden());
  EXPECT_FLOAT_EQ(window->GetTrackDisplayHeight(), 110.0f);
  EXPECT_EQ(view->GetPeakHoldDuration(), 1'500'000u);
  EXPECT_EQ(window->GetPageGroupView()->GetMode(), 2);
  EXPECT_EQ(window->GetPageGroupView()->GetGroupBox()->value(), 7);
  ASSERT_EQ(view->GetNumStrips(), 2u);
  EXPECT_TRUE(view->GetUnit(0)->GetChannelsPane()->isHidden());
  // The settings must also reach the channels and decks views inside each unit, which are created
  // after the state was restored.
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view->GetUnit(i)->GetChannelsView()->GetPeakHoldDuration(), 1'500'000u);
    EXPECT_EQ(view->GetUnit(i)->GetChannelsView()->GetVisibleRegions(), 0xFFFFFFFEu);
    EXPECT_EQ(view->GetUnit(i)->GetDecksView()->GetVisibleRegions(), 0xFFFFFFFEu);
    EXPECT_EQ(view->GetUnit(i)->GetDecksView()->GetTrackDisplayHeight(), 110);
  }
  // Unit 2's channels pane was made small, so its decks pane (hidden meters aside) dominates.
  window->GetRegionAction(0)->trigger();
  QCoreApplication::processEvents();
  const QList<int> sizes = view->GetUnit(1)->GetSplitter()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  // The saved ratio is 40 to 300, about 1 to 7.5. Asking for just 1 to 3 leaves room for minimum
  // heights and a different total height.
  EXPECT_LT(sizes[0] * 3, sizes[1]) << sizes[0] << " " << sizes[1];
  // Its deck's layout comes back as it was saved.
  ReelixDecksView* decks = view->GetUnit(1)->GetDecksView();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return decks->GetNumStrips() == 1; }, 5000));
  Message again;
  // The deck's layout is compared by saving once more, so the values come from the live splitter
  // and not from the message that was restored.
  ASSERT_EQ(window->SaveState(again), 0);
  MessageRef unit, savedDeck;
  ASSERT_EQ(again.ReadMessage("rlr_un", 1, unit), 0);
  ASSERT_EQ(unit->ReadMessage("rldv_dk", 0, savedDeck), 0);
  for (uint32_t i = 0; i < 2; ++i) {
    // The two start values differ, so a pair of failed reads cannot pass for equal sizes.
    int32_t before = -1, after = -2;
    EXPECT_EQ(deck->ReadInt32("rld_spl", i, before), 0);
    EXPECT_EQ(savedDeck->ReadInt32("rld_spl", i, after), 0);
    EXPECT_EQ(after, before) << i;
  }
}

TEST_F(ReelixWindowTest, DecksAddedBelowLeaveTheChannelMetersTheirHeight) {
  // A unit without a saved layout: its meters keep a readable height however many decks
  // are shown below them, and the decks pane takes the rest.
  const ControlPointValue config = reelixtest::ReelixConfig(4, {5, 6, 7, 8});
  // Four decks per unit and four channels on unit 1. The channels belong to index 1 alone, which
  // is why the test works on the second strip.
  auto window = ShowUnits(config, 2);
  ReelixUnit* unit = window->GetView()->GetUnit(1);
  ReelixChannelsView* channels = unit->GetChannelsView();
  // ShowUnits gives the configuration to the decks views; the channels view has to get it here, or
  // it would have no strips.
  channels->ControlPointValueUpdated(FrameConfigAddress(), config);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return channels->GetNumStrips() == 4; }, 5000)) << channels->GetNumStrips();
  OrvPagerWidget* pager = unit->GetDecksView()->GetDecksPager();
  ASSERT_NE(pager, nullptr);
  // The same window goes from one deck to four, so the demand of the lower pane grows while the
  // height stays at 650.
  for (int32_t decks : {1, 2, 4}) {
    SCOPED_TRACE(decks);
    pager->SetNumVisibleCells(decks);
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return unit->GetDecksView()->GetNumStrips() == uint32_t(decks); }, 5000));
    QCoreApplication::processEvents();
    const QList<int> sizes = unit->GetSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The pane's own minimum is checked beside the meter's height, since a pane could keep its
    // size while its contents are cut off.
    EXPECT_GE(sizes[0], unit->GetChannelsPane()->minimumSizeHint().height());
    EXPECT_GE(channels->GetChannel(0)->GetMeter()->height(), 90) << "splitter " << sizes[0] << " " << sizes[1];
    EXPECT_GT(sizes[1], sizes[0]) << "the decks pane takes the room left";
  }
}

// Shown decks beyond what the window holds scroll in the decks pane: the window keeps its
// height and every deck can be brought fully into sight.
TEST_F(ReelixWindowTest, DecksBeyondTheWindowsHeightScrollIntoSight) {
  const ControlPointValue config = reelixtest::ReelixConfig(16);
  auto window = ShowUnits(config, 2);
  ReelixUnit* unit = window->GetView()->GetUnit(0);
  ReelixDecksView* decks = unit->GetDecksView();
  OrvPagerWidget* pager = decks->GetDecksPager();
  ASSERT_NE(pager, nullptr);
  QScrollArea* scroll = unit->GetDecksScrollArea();
  for (int32_t shown : {4, 8, 16}) {
    SCOPED_TRACE(shown);
    pager->SetNumVisibleCells(shown);
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return decks->GetNumStrips() == uint32_t(shown); }, 5000));
    // A new minimum height moves up through nested layouts over several event passes, so one pass
    // would be too early to judge the window's size.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The size ShowUnits gave the window. A decks pane that passed its full height on as a minimum
    // would have pushed the window taller.
    EXPECT_EQ(window->size(), QSize(1600, 650));
    ASSERT_NE(scroll, nullptr);
    const struct {
      const char* name;
      uint32_t deck;
      bool toEnd;
    } ends[] = {{"first deck at the top", 0, false}, {"last deck at the bottom", uint32_t(shown - 1), true}};
    for (const auto& end : ends) {
      SCOPED_TRACE(end.name);
      QScrollBar* bar = scroll->verticalScrollBar();
      // The bar is asked for its range again for each count, because the maximum grows with the
      // decks shown.
      bar->setValue(end.toEnd ? bar->maximum() : bar->minimum());
      QCoreApplication::processEvents();
      const ReelixDeck* deck = decks->GetDeck(end.deck);
      // The deck's rectangle in viewport coordinates: a negative y means cut off at the top, a
      // bottom edge past the viewport's height cut off below.
      const QRect inViewport(deck->mapTo(scroll->viewport(), QPoint(0, 0)), deck->size());
      EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport))
          << inViewport.y() << "+" << inViewport.height() << " in " << scroll->viewport()->height();
    }
  }
  // Only the height scrolls: the narrowest window still holds a deck's whole width.
  window->resize(0, 650);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // A width of 0 is raised to the window's minimum, so this checks that the minimum accounts for a
  // deck inside the scroll area, which does not pass it on by itself.
  EXPECT_GE(scroll->viewport()->width(), decks->GetDeck(0)->minimumSizeHint().width());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

// Decks shown several at a time get only their minimum height: each timeline still keeps
// a row of tracks under its ruler at any bar height, instead of the ruler alone.
TEST_F(ReelixWindowTest, DeckTimelinesKeepARowOfTracksUnderTheirRuler) {
  const ControlPointValue config = reelixtest::ReelixConfig(4);
  auto window = ShowUnits(config, 1);
  ReelixDecksView* decks = window->GetView()->GetUnit(0)->GetDecksView();
  // All four decks of the configuration at once, more than fit at a comfortable height, so each is
  // pressed towards its minimum.
  decks->GetDecksPager()->SetNumVisibleCells(4);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return decks->GetNumStrips() == 4; }, 5000));
  for (int32_t percent : {100, 25, 300}) {
    SCOPED_TRACE(percent);
    // Set on the decks view directly, in the whole percentages the window would pass on; 25 is the
    // lowest height the window allows.
    decks->SetTrackDisplayHeight(percent);
    // Each level of the layout takes the new minimum in an event pass of its own.
    const TapxDisplayWidget* last = decks->GetDeck(decks->GetNumStrips() - 1)->GetDisplay();
    (void)msgkit_test::WaitForGui(
        [&] { return last->height() >= kRulerHeightPixels + last->GetTrackRowHeight(); }, 2000);
    // The wait above looks at the last deck and its result is dropped. This loop decides, and
    // names the deck that is too low.
    for (uint32_t d = 0; d < decks->GetNumStrips(); ++d) {
      SCOPED_TRACE(d);
      const TapxDisplayWidget* timeline = decks->GetDeck(d)->GetDisplay();
      EXPECT_GE(timeline->height(), kRulerHeightPixels + timeline->GetTrackRowHeight());
    }
  }
}

// Unit i's splitter saved with the channels pane at `channels` pixels of 330.
MessageRef UnitState(int32_t channels) {
  // Two values of one field, in the splitter's order: channels pane first, decks pane second. For
  // 30 the message holds 30 and 300.
  MessageRef unit = GetMessageFromPool(0);
  EXPECT_EQ(unit->AppendInt32("rlu_spl", channels), 0);
  EXPECT_EQ(unit->AppendInt32("rlu_spl", 330 - channels), 0);
  return unit;
}

TEST_F(ReelixWindowTest, UnitsPastTheSavedOnesTakeTheLastSavedState) {
  Message state;
  // Three saved states for four units; the fourth strip has none of its own.
  for (int32_t channels : {30, 300, 160}) ASSERT_EQ(state.AppendMessage("rlr_un", UnitState(channels)), 0);
  auto window = ShowUnits(ReelixConfig(4), 4, state);
  // With more height than the 650 from ShowUnits, the three layouts can differ instead of all
  // resting on their minimums.
  window->resize(1600, 1000);
  ReelixView* view = window->GetView();
  ASSERT_EQ(view->GetNumStrips(), 4u);
  QCoreApplication::processEvents();
  // The channels pane per unit: small, large, half, and the fourth as the third (the
  // decks below keep their own minimum, so only the order and the copy are certain).
  int channels[4] = {};
  for (uint32_t i = 0; i < 4; ++i) {
    const QList<int> sizes = view->GetUnit(i)->GetSplitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    channels[i] = sizes[0];
  }
  // From the saved 30, 300 and 160 follows the order unit 0, unit 2, unit 1. No pixel values are
  // compared, because a pane may be held at its minimum.
  EXPECT_LT(channels[0], channels[2]);
  EXPECT_LT(channels[2], channels[1]);
  EXPECT_EQ(channels[3], channels[2]);
}

TEST_F(ReelixWindowTest, MalformedViewStateFallsBackToDefaults) {
  struct Row {
    const char* name;
    std::function<void(Message&)> write;
    uint32_t mask;
    uint64_t micros;
  };
  // Each row spoils one field and leaves the others out. A field of the wrong type counts as
  // absent and gives the default, so an int32 of 5 still means 1'200'000. A field of the right
  // type but out of range is held at the nearer end: -5 gives 0, 2 to the power of 62 gives the
  // limit.
  const Row rows[] = {
      {"unit states of another type", [](Message& m) { (void)m.AppendString("rlr_un", "junk"); }, uint32_t(-8193),
       1'200'000},
      {"mask of another type", [](Message& m) { (void)m.AppendString("rlr_vr", "all"); }, uint32_t(-8193), 1'200'000},
      {"negative peak hold", [](Message& m) { (void)m.AppendInt64("rlr_pdm", -5); }, uint32_t(-8193), 0},
      {"peak hold past the limit", [](Message& m) { (void)m.AppendInt64("rlr_pdm", int64_t(1) << 62); },
       uint32_t(-8193), 604'800'000},
      {"peak hold of another type", [](Message& m) { (void)m.AppendInt32("rlr_pdm", 5); }, uint32_t(-8193),
       1'200'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message state;
    row.write(state);
    // A fresh window per row, so nothing from an earlier row can hide a value that was not reset.
    auto window = ShowUnits(ReelixConfig(2), 2, state);
    EXPECT_EQ(window->GetView()->GetVisibleRegions(), row.mask);
    EXPECT_EQ(window->GetView()->GetPeakHoldDuration(), row.micros);
    // Bad saved state must not keep the units from appearing either.
    EXPECT_EQ(window->GetView()->GetNumStrips(), 2u);
  }
}

TEST_F(ReelixWindowTest, FunctionKeysPageTheUnitsWithinTheFourShown) {
  auto window = ShowUnits(ReelixConfig(8), 1);
  ReelixView* view = window->GetView();
  ASSERT_NE(view->GetUnit(0), nullptr);
  EXPECT_EQ(view->GetUnit(0)->GetUnitIndex(), 0);
  QTest::keyClick(window.get(), Qt::Key_F8);
  // The strip is looked up anew at each poll and may be absent for a moment, because paging can
  // replace it.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return view->GetUnit(0) && view->GetUnit(0)->GetUnitIndex() == 1; }, 5000));
  QTest::keyClick(window.get(), Qt::Key_F7);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return view->GetUnit(0) && view->GetUnit(0)->GetUnitIndex() == 0; }, 5000));
  // A window's primary page index pages the units too.
  window->SetPrimaryPageIndex(5);
  // Unit 5 is one of the eight configured; with one strip shown, the page index is the index of
  // the first unit.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return view->GetUnit(0) && view->GetUnit(0)->GetUnitIndex() == 5; }, 5000));
  // No more than four units stand side by side, whatever is asked.
  view->GetPagerWidget(false)->SetNumVisibleCells(9);
  // Eight units exist, so it is the limit of four and not a lack of units that holds the request
  // for nine back.
  EXPECT_LE(view->GetPagerWidget(false)->GetNumVisibleCells(), 4u);
}

// The page group's primary value pages the decks and its secondary value the units; the
// operator's paging of either reports on that axis alone.
TEST_F(ReelixWindowTest, PageGroupAxesAreDecksAndUnits) {
  auto window = ShowUnits(ReelixConfig(4), 2);
  ReelixView* view = window->GetView();
  OrvPagerWidget* firstDecks = view->GetUnit(0)->GetDecksView()->GetDecksPager();
  OrvPagerWidget* secondDecks = view->GetUnit(1)->GetDecksView()->GetDecksPager();
  // Without its cells a pager has nowhere to go; three cells mean decks 0 to 2, and the test pages
  // to deck 2.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return firstDecks->GetNumCells() == 3 && secondDecks->GetNumCells() == 3; }, 5000));
  // The spies start after the setup, so paging done while the units were being shown is not
  // counted.
  QSignalSpy deckPaging(view, &ReelixView::UserChangedFirstDeckIndex);
  QSignalSpy unitPaging(view, &ReelixView::UserChangedFirstUnitIndex);

  // Emitted in place of a click in the selector. The axes are crossed: primary means decks in the
  // page group, while the window's primary page index pages the units.
  Q_EMIT window->GetPageGroupView()->PageGroupPrimaryValueChanged(2);
  EXPECT_EQ(firstDecks->GetFirstVisibleCellIndex(), 2);
  // The first unit's pager has moved within the call; the second follows through the event loop.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return secondDecks->GetFirstVisibleCellIndex() == 2; }, 5000));
  Q_EMIT window->GetPageGroupView()->PageGroupSecondaryValueChanged(1);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return view->GetUnit(0) && view->GetUnit(0)->GetUnitIndex() == 1; }, 5000));
  window->SetSecondaryPageIndex(0);  // the window's secondary page index pages the decks
  EXPECT_TRUE(msgkit_test::WaitForGui([&] {
    return view->GetUnit(1) && view->GetUnit(1)->GetDecksView()->GetDecksPager()->GetFirstVisibleCellIndex() == 0;
  }, 5000));
  // The signals tell the operator's paging from paging that came from elsewhere. Reporting the
  // latter too could send a page change round between linked windows.
  EXPECT_EQ(deckPaging.count(), 0);  // none of that was the operator's
  EXPECT_EQ(unitPaging.count(), 0);

  // F8 pages the units (the operator's), F5/F6 the decks.
  QTest::keyClick(window.get(), Qt::Key_F7);
  // The first unit is 1 at this point, so F7 has a page to go back to.
  EXPECT_EQ(unitPaging.count(), 1);
  EXPECT_EQ(deckPaging.count(), 0);
  QTest::keyClick(window.get(), Qt::Key_F6);
  // The counts add up over the test: F6 takes the decks from 0 to 1, and the units stay at the 1
  // from F7.
  EXPECT_EQ(deckPaging.count(), 1);
  EXPECT_EQ(unitPaging.count(), 1);
}

TEST_F(ReelixWindowTest, UnitStripBindsItsCellsToItsUnit) {
  auto window = ShowUnits(ReelixConfig(2), 2);
  // The second unit, because with index 0 a cell that ignored its unit and used a default of zero
  // would pass.
  ReelixUnit* unit = window->GetView()->GetUnit(1);
  ASSERT_NE(unit, nullptr);
  struct Row {
    const char* name;
    // The common base of these cells, which lets one table hold labels, meters, buttons and text
    // fields alike.
    SingleAddressSubscriber* widget;
    ControlPointAddress address;
  };
  // (Master, Reelix, Deck, Hold / Isolate) with the unit at component 4.
  auto allDecks = [](int16_t what) {
    ControlPointAddress address(kMaster, kReelix, component::kDeck, what);
    address.SetComponent(4, 1);
    return address;
  };
  const Row rows[] = {
      {"label", unit->GetLabel(), ControlPointAddress(kReelix, kLabel, 1)},
      {"processor load", unit->GetProcessorLoad(), ControlPointAddress(kReelix, kDSP, 1)},
      {"memory", unit->GetMemory(), ControlPointAddress(kReelix, kMemory, 1)},
      {"memory maximum", &unit->GetMemory()->GetMaximumSubscriber(), ControlPointAddress(kReelix, kMaximum, kMemory, 1)},
      {"hold", unit->GetHoldButton(), allDecks(kHold)},
      {"isolate", unit->GetIsolateButton(), allDecks(kIsolate)},
      {"media path", unit->GetMediaPathEdit(), ControlPointAddress(kReelix, kMedia, kPath, 1)},
      {"recording path", unit->GetRecordingPathEdit(), ControlPointAddress(kReelix, kRecording, kPath, 1)},
      {"blink status", const_cast<ProxySingleAddressSubscriber*>(&unit->GetLabel()->GetStatusWatcher()),
       ControlPointAddress(kReelix, kShapeFactor, kStatus, 1)},
  };
  for (const Row& row : rows) {
    // The bindings are compared as addresses, so no values need to arrive for this test.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.widget->GetSubscribedAddress(), row.address);
  }
}

TEST_F(ReelixWindowTest, LoadAndMemoryCellsShowPercentAndMegabytes) {
  auto window = ShowUnits(ReelixConfig(1), 1);
  ReelixUnit* unit = window->GetView()->GetUnit(0);
  ASSERT_NE(unit, nullptr);
  struct Row {
    float load;
    const char* text;
  };
  for (const Row& row : {Row{0.25f, "25% CPU"}, Row{1.0f, "100% CPU"}, Row{0.0f, "0% CPU"}}) {
    SCOPED_TRACE(row.text);
    // The load arrives as a fraction of one and is shown as a percentage: 0.25 becomes 25% CPU.
    unit->GetProcessorLoad()->ControlPointValueUpdated(ControlPointAddress(kReelix, kDSP, 0), ControlPointValue(row.load));
    EXPECT_EQ(unit->GetProcessorLoad()->GetDisplayText().toStdString(), row.text);
  }
  // The maximum has a subscriber of its own inside the memory cell. 512 shifted by 20 is
  // 536'870'912 bytes, which still fits an int32.
  unit->GetMemory()->GetMaximumSubscriber().ControlPointValueUpdated(ControlPointAddress(kReelix, kMaximum, kMemory, 0),
                                                                     ControlPointValue(int32_t(512) << 20));
  unit->GetMemory()->ControlPointValueUpdated(ControlPointAddress(kReelix, kMemory, 0),
                                              ControlPointValue(int32_t(3) << 19));  // 1.5 MB
  EXPECT_EQ(unit->GetMemory()->GetDisplayText().toStdString(), "1.5MB / 512.0MB");
}

TEST_F(ReelixWindowTest, DriveSetupOfTwoUnitsOnOneFrameShowsOneDialog) {
  // Both units are mapped to frame 0, which is what makes them share the dialog.
  auto window = ShowUnits(ReelixConfig(2, 0), 2);
  ReelixView* view = window->GetView();
  view->GetUnit(0)->GetDriveSetupButton()->click();
  view->GetUnit(1)->GetDriveSetupButton()->click();
  EXPECT_EQ(view->GetNumDriveDialogs(), 1u);
  ASSERT_NE(view->GetDriveDialog(0), nullptr);
  // The dialog belongs to the frame, not to the unit whose button opened it.
  EXPECT_EQ(view->GetDriveDialog(0)->GetFrameIndex(), 0);
  EXPECT_TRUE(view->GetDriveDialog(0)->isVisible());
  EXPECT_EQ(TopLevels<SetupDriveDialog>().size(), 1u);

  // A unit without a frame in the configuration opens nothing.
  auto bare = ShowUnits(ReelixConfig(1), 1);
  // The first window and its dialog are still open here, so the new view is asked for its own
  // count instead of counting all dialogs.
  bare->GetView()->GetUnit(0)->GetDriveSetupButton()->click();
  EXPECT_EQ(bare->GetView()->GetNumDriveDialogs(), 0u);
}

// Writes from a unit strip follow the rights on their address: a unit whose hold, isolate
// and path the operator may not change sends none of them, while the other unit's go out.
TEST(ReelixUnitRightsTest, UnitWritesNeedTheRightOnTheirAddress) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  // This gateway ends page-view updates at once, so the strips can appear without a daemon, and it
  // records the writes examined below.
  reelixtest::AnsweringGateway gateway;
  gateway.SetKnownValue(FrameConfigAddress(), reelixtest::ReelixConfig(1));
  // Unit 2 (index 1) is locked.
  gateway.permits = [](const ControlPointAddress& address) {
    // The unit's index stands at a different place in the two address forms: component 4 in the
    // master addresses for hold and isolate, component 3 in the path addresses such as (Reelix,
    // Media, Path, unit).
    const bool unitPoint = address[0] == kMaster ? address[4] == 1 : address[0] == kReelix && address[3] == 1;
    return !unitPoint;
  };
  ReelixView view(&gateway, &gateway, nullptr);
  view.RestoreState(Message());
  view.SetClock([] { return uint64_t(1000); });
  view.resize(1200, 600);
  view.show();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view.GetNumStrips() >= 1; }, 5000));
  view.GetPagerWidget(false)->SetNumVisibleCells(2);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view.GetNumStrips() == 2; }, 5000));
  struct Row {
    const char* name;
    std::function<void(ReelixUnit&)> act;
    // The component that marks the action's write; calls to other addresses are not counted.
    int16_t what;
  };
  const Row rows[] = {
      {"hold", [](ReelixUnit& unit) { unit.GetHoldButton()->click(); }, kHold},
      {"isolate", [](ReelixUnit& unit) { unit.GetIsolateButton()->click(); }, kIsolate},
      {"media path",
       [](ReelixUnit& unit) {
         // The typed text alone is not the test's trigger: Return commits the path.
         QTest::keyClicks(unit.GetMediaPathEdit(), QStringLiteral("/media/show"));
         QTest::keyClick(unit.GetMediaPathEdit(), Qt::Key_Return);
       },
       kPath},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (uint32_t u = 0; u < 2; ++u) {
      // Clears what earlier rows and the creation of the strips recorded, so a write found below
      // comes from this one action.
      gateway.calls.clear();
      row.act(*view.GetUnit(u));
      // Gives writes that are put off to the event loop a chance to be recorded before the calls
      // are examined.
      QCoreApplication::processEvents();
      bool sent = false;
      for (const testkit::GatewayCall& call : gateway.CallsOf("Set")) {
        for (const ControlPointAddress& address : call.addresses) {
          if (address.FindComponent(row.what) >= 0) sent = true;
        }
      }
      // Checked in both directions: the write of the permitted unit shows that the action works,
      // and without it the silence of the locked unit would prove nothing.
      EXPECT_EQ(sent, u == 0) << "unit " << u + 1;
    }
  }
}

// A mixer reply holding one virtual drive, nested as drive, folder "show" and file "intro.wav". It
// serves both as a message to the window and as the content of saved files.
MessageRef DriveReply(int32_t tapxId, int32_t driveId) {
  MessageRef file = GetMessageFromPool();
  EXPECT_EQ(file->AppendInt64(".s", 480000), 0);
  MessageRef show = GetMessageFromPool();
  EXPECT_EQ(show->AppendMessage("intro.wav", file), 0);
  MessageRef drive = GetMessageFromPool(0x76647276);
  EXPECT_EQ(drive->AppendMessage("show", show), 0);
  // The type by which the window takes the message for a virtual drive; another type is not
  // queued, as the end of the next test shows.
  MessageRef reply = GetMessageFromPool(MakeTypeCode("ovr7"));
  EXPECT_EQ(reply->AppendInt32("frameid", 0), 0);
  EXPECT_EQ(reply->AppendInt32("tapxid", tapxId), 0);
  EXPECT_EQ(reply->AppendInt32("driveid", driveId), 0);
  EXPECT_EQ(reply->AppendMessage("vdrive", drive), 0);
  return reply;
}

std::string ProposedName(const OrvFileDialog* dialog) {
  // value(0) gives an empty string when nothing is selected, and a name without a slash is kept
  // whole, since lastIndexOf then returns -1 and the cut starts at 0.
  const QString file = dialog->selectedFiles().value(0);
  return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
}

TEST_F(ReelixWindowTest, VirtualDrivesAreAskedForOneAfterTheOther) {
  auto window = Open();
  window->MessageReceivedFromMixer(DriveReply(0, 2));
  window->MessageReceivedFromMixer(DriveReply(1, 5));
  // The drive being asked for stays in the count until it is saved or cancelled, so both are
  // pending while the first is on screen.
  EXPECT_EQ(window->GetNumPendingVirtualDrives(), 2u);
  OrvFileDialog* requester = window->GetSaveRequester();
  ASSERT_NE(requester, nullptr);
  EXPECT_TRUE(requester->isVisible());
  // The unit is counted from 1 in the name, the drive as it was sent: unit 0 and drive 2 give
  // tapx-1-scsi-2.
  EXPECT_EQ(ProposedName(requester), "tapx-1-scsi-2.quilDisk");

  // Cancelling the first asks for the second.
  Q_EMIT requester->Cancelled();
  requester->hide();
  // The requester is one object used again, so the next question shows as the same dialog becoming
  // visible once more.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return requester->isVisible(); }, 5000));
  EXPECT_EQ(window->GetNumPendingVirtualDrives(), 1u);
  EXPECT_EQ(ProposedName(requester), "tapx-2-scsi-5.quilDisk");

  // A save that fails keeps the drive and asks again; one that works ends the queue.
  requester->hide();
  // The folder does not exist, so the file cannot be written.
  Q_EMIT requester->FilesSelected({QString::fromStdString(home_.Path() + "/missing/folder/x")});
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return requester->isVisible(); }, 5000));
  EXPECT_EQ(window->GetNumPendingVirtualDrives(), 1u);
  requester->hide();
  // A name without an ending: the saved file must have .quilDisk added to it.
  const std::string stem = home_.Path() + "/second";
  Q_EMIT requester->FilesSelected({QString::fromStdString(stem)});
  EXPECT_EQ(window->GetNumPendingVirtualDrives(), 0u);
  EXPECT_TRUE(std::ifstream(stem + ".quilDisk").good());
  // Lets a further question appear if one had been scheduled; with the queue empty the requester
  // must stay hidden.
  QCoreApplication::processEvents();
  EXPECT_FALSE(requester->isVisible());

  // Other mixer messages are the standard window's.
  window->MessageReceivedFromMixer(GetMessageFromPool(MakeTypeCode("ovr8")));
  EXPECT_EQ(window->GetNumPendingVirtualDrives(), 0u);
}

TEST_F(ReelixWindowTest, BrowsingOpensOneBrowserPerFileAndOneBoxForTheUnreadable) {
  auto window = Open();
  const std::string good = home_.Path() + "/tapx-1-scsi-2.quilDisk";
  const std::string plain = home_.Path() + "/backup.quilDisk";
  const std::string garbage = home_.Path() + "/tapx-1-scsi-3.quilDisk";
  const std::string missing = home_.Path() + "/nothing.quilDisk";
  ASSERT_EQ(SaveVirtualDiskFileReportingErrors(*DriveReply(0, 2), QString::fromStdString(good), nullptr), 0);
  // The saved reply carries drive 1, but the file name has no drive number in it. The browser's -1
  // below therefore shows that the index is taken from the name and not from the contents.
  ASSERT_EQ(SaveVirtualDiskFileReportingErrors(*DriveReply(0, 1), QString::fromStdString(plain), nullptr), 0);
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the file is browsed.
  std::ofstream(garbage) << "not a message";

  // Readable and unreadable files alternate, so a failure must not stop the files after it.
  window->BrowseQuilDiskFilesAsync({QString::fromStdString(good), QString::fromStdString(garbage),
                                    QString::fromStdString(missing), QString::fromStdString(plain)});
  EXPECT_TRUE(TopLevels<QuilDiskBrowserDialog>().empty());  // after the current event
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return TopLevels<QuilDiskBrowserDialog>().size() == 2; }, 5000));
  // Keyed by title, because Qt promises no order for its list of top-level widgets.
  std::map<std::string, int32_t> drives;
  for (QuilDiskBrowserDialog* browser : TopLevels<QuilDiskBrowserDialog>()) {
    drives[browser->windowTitle().toStdString()] = browser->GetBrowser()->GetDiskModel()->GetDriveIndex();
    // Nothing else has to free these browsers: closing one deletes it.
    EXPECT_TRUE(browser->testAttribute(Qt::WA_DeleteOnClose));
  }
  EXPECT_EQ(drives, (std::map<std::string, int32_t>{{"Browsing tapx-1-scsi-2.quilDisk", 2},
                                                    {"Browsing backup.quilDisk", -1}}));
  std::vector<QMessageBox*> boxes = TopLevels<QMessageBox>();
  // Two files fail for different reasons, one unreadable as a message and one absent, and still
  // share a single box that lists them in the order given.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->windowTitle().toStdString(), "Error loading Virtual Drive (.quilDisk) file");
  EXPECT_EQ(boxes[0]->text().toStdString(),
            "The following files could not be parsed:\n\n" + garbage + "\n" + missing + "\n");

  // The browse requester is made once and kept.
  window->ShowBrowseQuilDiskFileDialog();
  OrvFileDialog* requester = window->GetBrowseRequester();
  ASSERT_NE(requester, nullptr);
  EXPECT_EQ(requester->windowTitle().toStdString(), "Browse the contents of a Virtual Drive (.quilDisk) File");
  EXPECT_EQ(requester->SettingsKey(), String("dir_quilDisk"));
  requester->hide();
  window->ShowBrowseQuilDiskFileDialog();
  // Hidden and asked for again, the requester must be the same object and not a second dialog.
  EXPECT_EQ(window->GetBrowseRequester(), requester);
  EXPECT_TRUE(requester->isVisible());
}

}  // namespace
}  // namespace msgkit

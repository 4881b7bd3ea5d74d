// MastersViewTest.cpp — strip bindings by flip mode, the flip table, regions and their menu, the saved view state and the header captions.
#include "windows/mixing/MastersView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvKnob.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/AuxMastersWindow.h"
#include "windows/mixing/EQButtonWidget.h"
#include "windows/mixing/MastersColumn.h"
#include "windows/mixing/MastersHeaderStrip.h"
#include "windows/mixing/SoloToggleButtonWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::ConfigOf;
using testkit::RecordingGateway;

// Every feature but the second listen button, the toggled channel number, phantom power and re-patchable labels.
constexpr uint32_t kInputFlags = 0xFFC9FFFF;

// The range includes its last index, so the usual 3 gives the four inputs 0..3.
ControlPointValue InputsConfig(int16_t last) { return ConfigOf({{kInput, 0, last}}); }

// Common ground for the view tests. The gateway answers with the values a test seeds and records
// what the view does, so a test usually seeds, opens the view, clears the log, acts and then reads
// the calls.
class MastersViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Inputs 0..3 on a shown view with its default pagers.
  void Open(MastersView& view, int16_t last = 3) {
    // The configuration must be known before the view is shown, since the strips are made from the
    // inputs it lists.
    gateway.SetKnownValue(FrameConfigAddress(), InputsConfig(last));
    ShowWithDefaults(view);
  }
  // Shows the view with its default state, on the configuration the gateway holds.
  static void ShowWithDefaults(MastersView& view) {
    // The pooled message has no fields, so restoring from it sets up the default state and pagers.
    MessageRef defaults = GetMessageFromPool(0);
    view.RestoreState(*defaults);
    view.show();
    // Lets the events posted by showing and laying out run now, so the columns are there when the
    // test asks for them.
    QCoreApplication::processEvents();
  }
  // Finds the address a named cell of a strip is bound to. The column has to exist, as it is not
  // checked here. A cell that is missing or is not a single address subscriber gives
  // ControlPointAddress(-1).
  ControlPointAddress Bound(const MastersView& view, uint32_t column, const char* cell) {
    auto* subscriber = dynamic_cast<SingleAddressSubscriber*>(view.GetColumn(column)->FindCell(cell));
    return subscriber != nullptr ? subscriber->GetSubscribedAddress() : ControlPointAddress(-1);
  }
  RecordingGateway gateway;
};

// Checks every binding of strip 1 before the flip, during it and after it is undone, so a cell
// that fails to return to its own address is caught too.
TEST_F(MastersViewTest, FlippedStripExchangesTrimAndLevelAndUnbindsItsTimes) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  Open(view);
  ASSERT_GE(view.GetNumStrips(), 2u);
  struct Row {
    const char* cell;
    ControlPointAddress normal;
    ControlPointAddress flipped;
  };
  // A flip swaps level and trim for the controls of both. The wait and fade times belong to the
  // level alone, so they are unbound, and the meter and analog scale keep their address.
  const Row rows[] = {
      {"fader", ControlPointAddress(kInput, kLevel, 1), ControlPointAddress(kInput, kTrim, 1)},
      {"level", ControlPointAddress(kInput, kLevel, 1), ControlPointAddress(kInput, kTrim, 1)},
      {"unity", ControlPointAddress(kInput, kLevel, 1), ControlPointAddress(kInput, kTrim, 1)},
      {"trim", ControlPointAddress(kInput, kTrim, 1), ControlPointAddress(kInput, kLevel, 1)},
      {"level_wait", ControlPointAddress(kWaitTime, kInput, kLevel, 1), ControlPointAddress()},
      {"level_fade", ControlPointAddress(kFadeTime, kInput, kLevel, 1), ControlPointAddress()},
      {"meter", ControlPointAddress(kInput, kMeter, 1), ControlPointAddress(kInput, kMeter, 1)},
      {"anascale", ControlPointAddress(kAnalog, kInput, kScale, 1), ControlPointAddress(kAnalog, kInput, kScale, 1)},
  };
  for (const Row& row : rows) EXPECT_EQ(Bound(view, 1, row.cell), row.normal) << row.cell;
  // SetFlipMode records the mode and FlipModeUpdated brings the strips into line with it. Looking
  // at bindings between the two calls would be too early.
  view.SetFlipMode(1, 1);
  view.FlipModeUpdated();
  for (const Row& row : rows) EXPECT_EQ(Bound(view, 1, row.cell), row.flipped) << row.cell;
  EXPECT_EQ(Bound(view, 0, "fader"), ControlPointAddress(kInput, kLevel, 0));  // only strip 1 flipped
  EXPECT_TRUE(view.GetColumn(1)->GetFlipButton()->isChecked());
  // The pointer is kept across the unflip below, so the same widget is seen suppressed and then
  // released, not a replacement.
  auto* wait = dynamic_cast<SingleAddressSubscriber*>(view.GetColumn(1)->FindCell("level_wait"));
  EXPECT_TRUE(wait->IsSuppressed());

  // No FlipModeUpdated follows, so UnflipAll has to rebind the strips by itself.
  view.UnflipAll();
  for (const Row& row : rows) EXPECT_EQ(Bound(view, 1, row.cell), row.normal) << row.cell;
  EXPECT_FALSE(wait->IsSuppressed());
}

// The table stores exceptions to a default mode. This keeps it small and lets one number flip
// every strip, including those not on the current page.
TEST_F(MastersViewTest, FlipTableHoldsOnlyStripsAwayFromTheDefault) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  Open(view);
  struct Row {
    const char* name;
    std::vector<std::pair<int16_t, uint16_t>> sets;
    int16_t defaultMode;
    uint32_t entries;
    bool any;
    bool all;
  };
  // With default 0, setting strip 2 to 1 adds an entry and setting it back to 0 removes it, which
  // leaves 0 entries. With default 1, strip 3 at 0 is the exception and makes one entry.
  const Row rows[] = {
      {"nothing flipped", {}, 0, 0, false, false},
      {"one strip flipped", {{2, 1}}, 0, 1, true, false},
      {"setting the default removes the entry", {{2, 1}, {2, 0}}, 0, 0, false, false},
      {"all flipped by default", {}, 1, 0, true, true},
      {"all but one by default", {{3, 0}}, 1, 1, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The default goes in before the single strips, because it decides which modes count as
    // exceptions.
    view.SetAllFlipModes(uint16_t(row.defaultMode));
    for (auto [strip, mode] : row.sets) view.SetFlipMode(strip, mode);
    EXPECT_EQ(view.GetNumFlipEntries(), row.entries);
    // The argument changes the question: with true the call tells whether at least one strip is
    // flipped, with false whether all of them are.
    EXPECT_EQ(view.AnyStripFlipped(true), row.any);
    EXPECT_EQ(view.AnyStripFlipped(false), row.all);
  }
}

// The view talks to two gateways, one for itself and one for its strips. A flip rebinds many
// cells, so the changes on each gateway must be grouped in a batch there.
TEST_F(MastersViewTest, FlipModeChangesRebindInOneBatchPerGateway) {
  RecordingGateway host;
  MastersView view(ControlPointAddress(kInput), &host, &gateway, kInputFlags, kMastersKnownRegions);
  host.SetKnownValue(FrameConfigAddress(), InputsConfig(3));
  gateway.SetKnownValue(FrameConfigAddress(), InputsConfig(3));
  MessageRef defaults = GetMessageFromPool(0);
  view.RestoreState(*defaults);
  view.show();
  QCoreApplication::processEvents();
  // Both logs are cleared so that their first and last entries belong to the flip alone.
  gateway.calls.clear();
  host.calls.clear();
  view.FlipAllToTrims();
  ASSERT_FALSE(gateway.calls.empty());
  EXPECT_EQ(gateway.calls.front().op, "BeginBatch");
  EXPECT_EQ(gateway.calls.back().op, "EndBatch");
  // The batch depth recorded with a call is at least 1 while a batch is open, so no subscription
  // may slip out before or after it.
  for (const auto& call : gateway.CallsOf("Subscribe")) EXPECT_GE(call.batchDepth, 1);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.front().op, "BeginBatch");
}

TEST_F(MastersViewTest, DisplayMenuTogglesRegionsAndHidesTheirCells) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  Open(view);
  QMenu* menu = view.CreateDisplayMenu(&view);
  std::vector<std::string> texts;
  const std::string durationItem = "Set Peak Hold Duration";  // and the font's ellipsis
  for (QAction* a : menu->actions()) {
    // The duration item's text is cut to its fixed part, because its ending depends on the font.
    // rfind with position 0 is a test for a prefix.
    const std::string text = a->text().toStdString();
    if (!a->isSeparator()) texts.push_back(text.rfind(durationItem, 0) == 0 ? durationItem : text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Show Analog Scale", "Show Trims", "Show Buttons", "Show Faders",
                                             "Show Levels", "Show Level Wait/Fades", "Show Meters",
                                             "Show Compression", "Show Peak Hold", durationItem,
                                             "Show Page Group Controls"}));
  // The index counts every action, separators included, so an entry or separator put before "Show
  // Trims" would make this pick the wrong one.
  QAction* trims = menu->actions()[1];
  EXPECT_TRUE(trims->isChecked());
  QSignalSpy user(&view, &MastersView::UserChangedRegionDisplaySet);
  trims->trigger();
  EXPECT_FALSE(view.IsRegionVisible(0));
  EXPECT_FALSE(trims->isChecked());
  // isHidden reports that the cell itself was hidden, whatever the state of its parents, which
  // isVisible would mix in.
  EXPECT_TRUE(view.GetColumn(0)->FindCell("trimarea")->isHidden());
  EXPECT_EQ(user.count(), 1);
  // The menu is already built, so this checks that its marks follow a change made from code and
  // not from the menu.
  view.SetVisibleRegions(kMastersKnownRegions);
  EXPECT_TRUE(trims->isChecked());
  EXPECT_FALSE(view.GetColumn(0)->FindCell("trimarea")->isHidden());
}

// The second view is new and is given nothing but the message, so each value it reports beyond a
// default must have come through the saved state.
TEST_F(MastersViewTest, SavesAndRestoresTheSharedStripState) {
  MastersView saved(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  saved.SetFlipMode(2, 1);
  saved.SetFlipMode(-3, 7);  // a negative index survives the packing
  saved.SetPeakHoldDuration(5'000'000);
  saved.SetPhantomPowerLock(false);
  // 0x5 is bits 0 and 2, the trims and the faders.
  saved.SetVisibleRegions(0x5);
  MessageRef state = GetMessageFromPool(0);
  ASSERT_EQ(saved.SaveState(*state), 0);

  MastersView restored(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  ASSERT_EQ(restored.RestoreMastersState(*state), 0);
  EXPECT_EQ(restored.GetFlipMode(2), 1);
  EXPECT_EQ(restored.GetFlipMode(-3), 7);
  // Strip 1 was never set, so it has no entry and answers with the default mode 0.
  EXPECT_EQ(restored.GetFlipMode(1), 0);
  EXPECT_EQ(restored.GetPeakHoldMicros(), 5'000'000u);
  EXPECT_FALSE(restored.IsPhantomPowerLocked());
  EXPECT_EQ(restored.GetVisibleRegions(), 0x5u);
}

TEST_F(MastersViewTest, RestoredRegionsShowWhatTheSavedStateDidNotKnow) {
  struct Row {
    const char* name;
    bool hasRegions;
    int32_t regions;
    int32_t known;
    uint32_t expected;
  };
  // A region the saved state did not know is switched on. In the second row bit 9 is missing from
  // the known set, so 0x5 gains 0x200 and becomes 0x205. In the first row all regions were known,
  // so the ones left out stay hidden.
  const Row rows[] = {
      {"same known regions keep the saved set", true, 0x5, int32_t(kMastersKnownRegions), 0x5},
      {"a state from before peak hold shows it", true, 0x5, int32_t(kMastersKnownRegions & ~(1u << 9)), 0x205},
      {"no saved regions give the view's defaults", false, 0, 0, kMastersKnownRegions},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef state = GetMessageFromPool(0);
    // When this is false neither field is written, which is how a state without saved regions
    // looks to the view.
    if (row.hasRegions) {
      ASSERT_EQ(state->AppendInt32("mv_vr", row.regions), 0);
      ASSERT_EQ(state->AppendInt32("mv_known", row.known), 0);
    }
    // The view is built with no visible region, so the full set expected in the last row has to be
    // put there by the restore.
    MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, 0);
    ASSERT_EQ(view.RestoreMastersState(*state), 0);
    EXPECT_EQ(view.GetVisibleRegions(), row.expected);
  }
}

TEST_F(MastersViewTest, HeaderCaptionsFollowTheFlipModes) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  view.resize(900, 700);
  Open(view);
  MastersHeaderStrip* header = view.GetHeader();
  ASSERT_NE(header, nullptr);
  header->DoLabelUpdates();
  struct Row {
    const char* name;
    int16_t defaultMode;
    int16_t exception;
    const char* trim;
    const char* level;
  };
  const Row rows[] = {
      {"none flipped", 0, -1, "Trim (dB)", "Level (dB)"},
      {"some flipped", 0, 2, "Trim/Level", "Level/Trim"},
      {"all flipped", 1, -1, "Level (dB)", "Trim (dB)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.SetAllFlipModes(uint16_t(row.defaultMode));
    // The exception gets the opposite of the default mode; -1 stands for no exception. In the
    // second row strip 2 is flipped while the others are not, which gives the mixed captions.
    if (row.exception >= 0) view.SetFlipMode(row.exception, row.defaultMode == 0 ? 1 : 0);
    // No DoLabelUpdates call follows, so FlipModeUpdated alone must bring the captions and the
    // flip button up to date.
    view.FlipModeUpdated();
    auto* trim = qobject_cast<QLabel*>(header->GetHeaderCell(QStringLiteral("trimarea")));
    auto* level = qobject_cast<QLabel*>(header->GetHeaderCell(QStringLiteral("level")));
    ASSERT_NE(trim, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(trim->text().toStdString(), row.trim);
    EXPECT_EQ(level->text().toStdString(), row.level);
    ASSERT_NE(header->GetFlipButton(), nullptr);
    // The button is checked as soon as one strip is flipped, not just when all are.
    EXPECT_EQ(header->GetFlipButton()->isChecked(), row.defaultMode != 0 || row.exception >= 0);
  }
}

TEST_F(MastersViewTest, HeaderFlipButtonFlipsEveryStrip) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  view.resize(900, 700);
  Open(view);
  view.GetHeader()->DoLabelUpdates();
  OrvToggleButtonWidget* flip = view.GetHeader()->GetFlipButton();
  ASSERT_NE(flip, nullptr);
  QSignalSpy changed(&view, &MastersView::FlipModeChanged);
  // The button changes the default mode and the strips follow. The signal is expected once for the
  // click, not once for each of the four strips.
  flip->click();
  EXPECT_EQ(view.GetDefaultFlipMode(), 1);
  EXPECT_EQ(Bound(view, 0, "fader"), ControlPointAddress(kInput, kTrim, 0));
  EXPECT_EQ(changed.count(), 1);
  flip->click();
  EXPECT_EQ(view.GetDefaultFlipMode(), 0);
  EXPECT_EQ(Bound(view, 0, "fader"), ControlPointAddress(kInput, kLevel, 0));
}

TEST_F(MastersViewTest, HeaderClearButtonEndsEveryListenOfTheKind) {
  // A listen is known to be on before the view opens, which gives the clear button something to
  // end.
  gateway.SetKnownValue(ControlPointAddress(kMaster, kInput, kListen, kEnable), ControlPointValue(true));
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  view.resize(900, 700);
  Open(view);
  view.GetHeader()->DoLabelUpdates();
  auto* clear = qobject_cast<QAbstractButton*>(view.GetHeader()->GetHeaderCell(QStringLiteral("pfl1")));
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->text(), QStringLiteral("CLEAR"));
  EXPECT_TRUE(clear->isVisible());
  EXPECT_TRUE(clear->isEnabled());
  gateway.calls.clear();
  clear->click();
  const auto sets = gateway.CallsOf("Set");
  // One false written to the master address ends all the listens. A write for each strip would
  // show up here as more than one call.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], ControlPointAddress(kMaster, kInput, kListen, kEnable));
  EXPECT_EQ(sets[0].values[0], ControlPointValue(false));
}

// Presses each preset as a user would and reads the one write it makes, so both the address and
// the unit of the value are checked.
TEST_F(MastersViewTest, PresetButtonsSetTheirLevelInDecibels) {
  // Both levels start away from every preset, so each click is a change the mixer must see.
  gateway.SetKnownValue(ControlPointAddress(kInput, kLevel, 1), ControlPointValue(-20.0f));
  gateway.SetKnownValue(ControlPointAddress(kInput, kTrim, 1), ControlPointValue(-20.0f));
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  Open(view);
  MastersColumn* column = view.GetColumn(1);
  ASSERT_NE(column, nullptr);
  // This cell is a row that holds several widgets. The button inside is looked up by type, and
  // findChild returns a match from anywhere below the row.
  QWidget* trimRow = column->FindCell("trimandunity");
  ASSERT_NE(trimRow, nullptr);
  struct Row {
    const char* name;
    QAbstractButton* button;
    ControlPointAddress address;
    float decibels;
  };
  const Row rows[] = {
      // Read as a fader position, 0.0 was the bottom of the fader: "U" muted the channel.
      {"fader unity", qobject_cast<QAbstractButton*>(column->FindCell("unity")), ControlPointAddress(kInput, kLevel, 1),
       0.0f},
      {"fader minus infinity", qobject_cast<QAbstractButton*>(column->FindCell("nada")),
       ControlPointAddress(kInput, kLevel, 1), -90.0f},
      {"trim unity", trimRow->findChild<QAbstractButton*>(), ControlPointAddress(kInput, kTrim, 1), 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.button, nullptr);
    // Qt does not click a disabled button, so without this check a disabled preset would appear
    // only as a missing write.
    ASSERT_TRUE(row.button->isEnabled());
    gateway.calls.clear();
    QTest::mouseClick(row.button, Qt::LeftButton);
    const auto sets = gateway.CallsOf("Set");
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].addresses.size(), 1u);
    EXPECT_EQ(sets[0].addresses[0], row.address);
    EXPECT_EQ(sets[0].values[0].GetFloat(1.0f), row.decibels);  // 1.0: not a float at all
  }
}

// Two conditions must hold together: the lock is off and the channel is mapped to an analog input.
TEST_F(MastersViewTest, PhantomPowerOpensOnlyUnlockedAndOnAnalogInputs) {
  ConfigRef config(new Config);
  IndexRangeSet inputs;
  ASSERT_EQ(inputs.AppendRange(IndexRange(0, 3)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), inputs), 0);
  IndexRangeSet analog;  // channels 0 and 1 sit on analog inputs
  ASSERT_EQ(analog.AppendRange(IndexRange(0, 1)), 0);
  // This separate mapping names the inputs on analog hardware. Inputs 2 and 3 exist in the first
  // mapping but not in this one.
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAnalog, kAnalog, kInput), analog), 0);
  gateway.SetKnownValue(FrameConfigAddress(), ControlPointValue(config));
  // All four channels get a known phantom power value, so a button that stays disabled cannot be
  // blamed on a missing value.
  for (int16_t c = 0; c < 4; ++c) {
    gateway.SetKnownValue(ControlPointAddress(kAnalog, kInput, kPhantom, kEnable, c), ControlPointValue(false));
  }
  // All feature flags are set because kInputFlags leaves phantom power out, and the strips would
  // then lack the cell under test.
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, 0xFFFFFFFF, kMastersKnownRegions);
  view.resize(900, 700);
  ShowWithDefaults(view);
  view.SetVisibleRegions(kMastersKnownRegions | (1u << 10));  // "Show Phantom Power"
  view.GetHeader()->DoLabelUpdates();
  auto phantom = [&](uint32_t column) { return view.GetColumn(column)->FindCell("phantom"); };
  ASSERT_NE(phantom(0), nullptr);
  EXPECT_EQ(Bound(view, 0, "phantom"), ControlPointAddress(kAnalog, kInput, kPhantom, kEnable, 0));
  EXPECT_FALSE(phantom(0)->isEnabled());  // locked at first
  auto* lock = qobject_cast<QAbstractButton*>(view.GetHeader()->GetHeaderCell(QStringLiteral("phantom")));
  ASSERT_NE(lock, nullptr);
  lock->click();  // unlock
  EXPECT_FALSE(view.IsPhantomPowerLocked());
  struct Row {
    uint32_t column;
    bool enabled;
  };
  // With the lock off, only channels 0 and 1 open. Locking again below has to close even those.
  const Row rows[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  for (const Row& row : rows) EXPECT_EQ(phantom(row.column)->isEnabled(), row.enabled) << row.column;
  lock->click();
  EXPECT_TRUE(view.IsPhantomPowerLocked());
  EXPECT_FALSE(phantom(0)->isEnabled());
}

TEST_F(MastersViewTest, AuxViewListsItsPrimaryIndexAddressUntilRegionsReturnItToAuxes) {
  // The two index ranges do not overlap, so the listed numbers tell at once which address the view
  // is using.
  gateway.SetKnownValue(FrameConfigAddress(), ConfigOf({{kAux, 0, 3}, {kListen, 6, 7}}));
  AuxMastersView view(&gateway, &gateway, kAuxMastersViewFlags, kMastersKnownRegions);
  MessageRef defaults = GetMessageFromPool(0);
  view.RestoreState(*defaults);
  view.show();
  QCoreApplication::processEvents();
  // Copies the index list of axis 0 into a vector at each call, so the comparison sees the state
  // after the latest change.
  auto listed = [&] {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < view.GetAxisIndexList(0)->GetNumItems(); ++i) out.push_back(view.GetAxisIndexList(0)->GetItemAt(i));
    return out;
  };
  ASSERT_TRUE(view.HasConfiguration());
  EXPECT_EQ(listed(), (std::vector<int32_t>{0, 1, 2, 3}));

  view.SetPrimaryIndexAddress(ControlPointAddress(kListen));  // the held configuration again
  EXPECT_EQ(listed(), (std::vector<int32_t>{6, 7}));

  // This call puts the primary index address back to the auxes. Code that wants the listen indexes
  // to stay has to set the address again afterwards.
  view.UpdateVisibleRegions();
  EXPECT_EQ(listed(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(MastersViewTest, TrimKnobAndFaderTakeTheColoursOfWhatTheyControl) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  Open(view);
  ASSERT_NE(view.GetColumn(1), nullptr);
  // Both widgets are looked up once, before the loop, so the flip must recolour the existing knob
  // and fader.
  auto* knob = dynamic_cast<OrvKnobWidget*>(view.GetColumn(1)->FindCell("trim"));
  auto* fader = dynamic_cast<OrvFaderWidget*>(view.GetColumn(1)->FindCell("fader"));
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(fader, nullptr);
  struct Row {
    const char* name;
    uint16_t mode;
    QColor knob;
    QColor fader;
  };
  // The colour goes with what is controlled and not with the widget: GetStripColor(2, 0) belongs
  // to trim and GetStripColor(1, 0) to level, and a flip swaps them.
  const Row rows[] = {
      {"trim on the knob, level on the fader", 0, GetStripColor(2, 0), GetStripColor(1, 0)},
      {"flipped: level on the knob, trim on the fader", 1, GetStripColor(1, 0), GetStripColor(2, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view.SetFlipMode(1, row.mode);
    view.FlipModeUpdated();
    EXPECT_EQ(knob->GetKnobColor(), row.knob);
    EXPECT_EQ(fader->GetThumbColor(), row.fader);
  }
}

// Goes once through the real menu item and dialog, then calls the handler directly for the harder
// inputs.
TEST_F(MastersViewTest, PeakHoldDurationComesFromTheDialogsMilliseconds) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  Open(view);
  // The Display menu's item opens the dialog on the current duration.
  QMenu* menu = view.CreateDisplayMenu(&view);
  QAction* item = nullptr;
  // Only the start of the text is matched, because the item ends in an ellipsis that may differ.
  for (QAction* a : menu->actions()) {
    if (a->text().startsWith(QStringLiteral("Set Peak Hold Duration"))) item = a;
  }
  ASSERT_NE(item, nullptr);
  item->trigger();
  auto* dialog = view.findChild<OrvInputDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Set Metering Peak Hold Indicator Duration");
  // The view's default hold is 1,200,000 microseconds, which the dialog shows in milliseconds with
  // the unit attached.
  EXPECT_EQ(dialog->TextField()->text().toStdString(), "1200ms");
  dialog->TextField()->setText(QStringLiteral("1500ms"));
  dialog->accept();
  EXPECT_EQ(view.GetPeakHoldMicros(), 1'500'000u);

  struct Row {
    const char* text;
    int option;
    uint64_t micros;
  };
  // The text is in milliseconds and is stored times 1000, so " 250 " gives 250,000. Text without
  // digits gives 0. Negative numbers and numbers too long for 64 bits end at the limit of 604,800
  // ms, like any other value above it. Option 1 accepts the input and option 0 cancels.
  const Row rows[] = {
      {" 250 ", 1, 250'000},
      {"ms", 1, 0},                              // no digits
      {"604800", 1, 604'800'000},                // the limit itself
      {"604801", 1, 604'800'000},                // above it
      {"-5", 1, 604'800'000},                    // negative
      {"99999999999999999999999", 1, 604'800'000},  // past 64 bits
      {"80", 0, 1'500'000},                      // Cancel keeps the duration
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Each row starts from the same duration, so the Cancel row has a known value to keep and no
    // row depends on the one before.
    view.SetPeakHoldDuration(1'500'000);
    QSignalSpy saved(&view, &MastersView::UserChangedRegionDisplaySet);
    view.ChangePeakHoldDuration(row.option, QString::fromLatin1(row.text));
    EXPECT_EQ(view.GetPeakHoldMicros(), row.micros);
    // Accepting reports a change even when the value was clamped; cancelling reports none.
    EXPECT_EQ(saved.count(), row.option == 1 ? 1 : 0);
  }
}

// Inputs 0..3 and VGroups 0..7.
ControlPointValue InputsAndVGroupsConfig() { return ConfigOf({{kInput, 0, 3}, {kVGroup, 0, 7}}); }

TEST_F(MastersViewTest, ChannelCellsBindTheStripsChannelAndShowItsVGroupsAndLoopback) {
  gateway.SetKnownValue(FrameConfigAddress(), InputsAndVGroupsConfig());
  // The stored VGroup index 2 counts from 0 and is shown as "3" further down.
  gateway.SetKnownValue(ControlPointAddress(kInput, kVGroup, 1), ControlPointValue(int32_t{2}));
  gateway.SetKnownValue(ControlPointAddress(kInput, kChannel, kLoopback, 1),
                        ControlPointValue(ControlPointAddress(kAux, kLevel, 4)));
  gateway.SetKnownValue(ControlPointAddress(kInput, kChannel, kEnable, 1), ControlPointValue(false));
  // Every feature: the channel number cell is the channel's on/off toggle.
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, 0xFFFFFFFF, kMastersKnownRegions);
  view.resize(900, 700);
  ShowWithDefaults(view);
  ASSERT_NE(view.GetColumn(1), nullptr);

  struct Row {
    const char* cell;
    ControlPointAddress bound;
  };
  // The two VGroup selectors share the channel's address and differ in the last index, which is 1
  // for the second one.
  const Row rows[] = {
      {"channum", ControlPointAddress(kInput, kChannel, kEnable, 1)},
      {"vgroupA", ControlPointAddress(kInput, kVGroup, 1)},
      {"vgroupB", ControlPointAddress(kInput, kVGroup, 1, 1)},
      {"loop", ControlPointAddress(kInput, kChannel, kLoopback, 1)},
      {"solo", ControlPointAddress(kInput, kSolo, 1)},
      {"eq", ControlPointAddress(kInput, kEQ, kStatus, 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cell);
    EXPECT_EQ(Bound(view, 1, row.cell), row.bound);
  }
  // The EQ button asks the window for the strip's channel.
  QSignalSpy launches(&view, &MastersView::LaunchEQWindow);
  auto* eq = dynamic_cast<EQButtonWidget*>(view.GetColumn(1)->FindCell("eq"));
  ASSERT_NE(eq, nullptr);
  // The signal must carry the channel index 1, not the number 2 that a user sees for this strip.
  eq->Clicked();
  ASSERT_EQ(launches.size(), 1);
  EXPECT_EQ(launches[0][0].value<int16_t>(), 1);
  // A switched-off channel shows its "EQ" toggle checked.
  auto* enable = qobject_cast<QAbstractButton*>(view.GetColumn(1)->FindCell("channum"));
  ASSERT_NE(enable, nullptr);
  EXPECT_EQ(enable->text(), QStringLiteral("EQ"));
  // The toggle is inverted: the known enable value is false and the button is checked.
  EXPECT_TRUE(enable->isChecked());
  auto* vgroup = dynamic_cast<OrvTextWidget*>(view.GetColumn(1)->FindCell("vgroupA"));
  ASSERT_NE(vgroup, nullptr);
  EXPECT_EQ(vgroup->GetDisplayText().trimmed(), QStringLiteral("3"));
  auto* loop = qobject_cast<QLabel*>(view.GetColumn(1)->FindCell("loop"));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->text(), QStringLiteral("A5"));  // fed from aux index 4

  // The selectors' range ends at the highest configured VGroup: a typed 20 picks VGroup 8.
  gateway.calls.clear();
  // The typed number counts from 1. 20 means index 19, which lies above the highest configured
  // index 7, so 7 is written.
  vgroup->SetEditTextAndCommit(QStringLiteral("20"), true);
  const auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], ControlPointAddress(kInput, kVGroup, 1));
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int32_t{7}));

  view.GetHeader()->DoLabelUpdates();
  // Header cells are found by the same names as the strip cells below them.
  for (const auto& [name, caption] : {std::pair{"vgroupA", "VGroup A"}, {"vgroupB", "VGroup B"}, {"loop", "Loopback"}}) {
    auto* label = qobject_cast<QLabel*>(view.GetHeader()->GetHeaderCell(QString::fromLatin1(name)));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), QString::fromLatin1(caption));
  }
}

TEST_F(MastersViewTest, PlainChannelCellShowsTheChannelNumber) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  view.resize(900, 700);
  Open(view);
  // kInputFlags leaves out the toggled channel number, so this cell is a plain label and not a
  // button. The strip index 2 is shown as 3.
  auto* number = qobject_cast<QLabel*>(view.GetColumn(2)->FindCell("channum"));
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->text().trimmed(), QStringLiteral("3"));
}

TEST_F(MastersViewTest, SoloClosesOnLoopbackChannels) {
  // The card type is in the top byte of the position. Both constants have the same low part, so
  // the type alone decides whether solo closes.
  constexpr int32_t kAnalogCard = int32_t(3u << 24) | 5;
  constexpr int32_t kLoopbackCard = int32_t(22u << 24) | 5;
  gateway.SetKnownValue(ControlPointAddress(kInput, kChannel, kPosition, 0), ControlPointValue(kAnalogCard));
  gateway.SetKnownValue(ControlPointAddress(kInput, kChannel, kPosition, 1), ControlPointValue(kLoopbackCard));
  // A float in place of the int32 gives no card type. It must count as not on the loopback card,
  // just like channel 3, which has no position at all.
  gateway.SetKnownValue(ControlPointAddress(kInput, kChannel, kPosition, 2), ControlPointValue(1.0f));
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  view.resize(900, 700);
  Open(view);
  auto solo = [&](uint32_t column) {
    return dynamic_cast<SoloToggleButtonWidget*>(view.GetColumn(column)->FindCell("solo"));
  };
  struct Row {
    const char* name;
    uint32_t column;
    bool enabled;
  };
  const Row rows[] = {
      {"analog card", 0, true},
      {"loopback card", 1, false},
      {"position not an int32", 2, true},
      {"no position known", 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(solo(row.column), nullptr);
    // Each button watches the position of its own channel through a second subscriber, next to its
    // binding to the solo address.
    EXPECT_EQ(solo(row.column)->GetPositionSubscriber().GetSubscribedAddress(),
              ControlPointAddress(kInput, kChannel, kPosition, int16_t(row.column)));
    EXPECT_EQ(solo(row.column)->isEnabled(), row.enabled);
  }
  // A channel moved onto the loopback card closes; moved off, it opens again.
  ProxySingleAddressSubscriber& position = solo(0)->GetPositionSubscriber();
  // The update goes to the position subscriber directly, which is the path a change from the
  // gateway would take, so the button reacts while it is shown.
  position.ControlPointValueUpdated(ControlPointAddress(kInput, kChannel, kPosition, 0), ControlPointValue(kLoopbackCard));
  EXPECT_FALSE(solo(0)->isEnabled());
  position.ControlPointValueUpdated(ControlPointAddress(kInput, kChannel, kPosition, 0), ControlPointValue(kAnalogCard));
  EXPECT_TRUE(solo(0)->isEnabled());

  // A hidden button does not follow the position.
  const ControlPointAddress watched(kInput, kChannel, kPosition, 0);
  // Tells whether a logged call of the given kind names the watched position address, wherever it
  // stands in the call's address list.
  auto saw = [&](const char* op) {
    for (const auto& call : gateway.CallsOf(op)) {
      for (const ControlPointAddress& a : call.addresses) {
        if (a == watched) return true;
      }
    }
    return false;
  };
  gateway.calls.clear();
  solo(0)->hide();
  EXPECT_TRUE(saw("Unsubscribe"));
  // Cleared again so that the Subscribe found below belongs to showing the button again and not to
  // the first time the view was opened.
  gateway.calls.clear();
  solo(0)->show();
  EXPECT_TRUE(saw("Subscribe"));
}

TEST_F(MastersViewTest, StripsTakeTheWidthOfAStripShowingEveryRegion) {
  // Two views, one showing every region and one only faders: their strips are one width,
  // so switching regions later never narrows a strip below what a region needs.
  MastersView all(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  // Bit 2 alone is the fader region, so this view would have narrower strips if it measured just
  // what it shows.
  MastersView faders(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, 1u << 2);
  for (MastersView* view : {&all, &faders}) {
    view->resize(900, 700);
    gateway.SetKnownValue(FrameConfigAddress(), InputsConfig(3));
    view->show();
    QCoreApplication::processEvents();
  }
  ASSERT_NE(all.GetColumn(0), nullptr);
  ASSERT_NE(faders.GetColumn(0), nullptr);
  // A width that has not been measured reads -1. Without this check two unmeasured views would be
  // equal and the next line would pass.
  EXPECT_GT(faders.GetMinimumStripWidth(), 0);
  EXPECT_EQ(faders.GetMinimumStripWidth(), all.GetMinimumStripWidth());
  EXPECT_GE(faders.GetColumn(0)->minimumWidth(), all.GetColumn(0)->minimumSizeHint().width());

  // Re-paging builds no example strip; a new configuration measures again when it needs a strip.
  class CountingView : public MastersView {
   public:
    using MastersView::MastersView;
    // Strips come from this virtual method, so counting its calls shows when a further strip is
    // built, be it for display or for measuring.
    MastersColumn* CreateColumn(QWidget* parent) override {
      ++made;
      return MastersView::CreateColumn(parent);
    }
    int made = 0;
  };
  CountingView counted(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  uint64_t nowMicros = 1'000'000;
  // The lambda holds a reference to nowMicros, so adding to the variable is all it takes to move
  // the view's clock.
  counted.SetClock([&nowMicros] { return nowMicros; });  // no daemon answers the updates here
  counted.resize(900, 700);
  Open(counted);
  // The count after opening is the baseline: all four strips are there and the width has been
  // measured.
  const int first = counted.made;
  EXPECT_EQ(counted.GetNumStrips(), 4u);
  counted.GetPrimaryPager()->SetFirstVisibleCellIndex(1);
  // The clock jumps three seconds, so the view does not keep waiting for an answer to its last
  // update, which does not come in this test.
  nowMicros += 3'000'000;
  counted.UpdateStrips();
  EXPECT_EQ(counted.made, first);
  nowMicros += 3'000'000;
  // The new configuration ends at input 1, so two of the four strips go away and the measured
  // width is dropped with the old configuration.
  counted.ControlPointValueUpdated(FrameConfigAddress(), InputsConfig(1));
  EXPECT_EQ(counted.GetNumStrips(), 2u);
  EXPECT_EQ(counted.made, first);  // fewer strips: nothing built
  EXPECT_EQ(counted.GetMinimumStripWidth(), -1);  // the next strip measures again
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST_F(MastersViewTest, LayoutPeakHoldIsHeldToTheTypedRange) {
  struct Row {
    const char* name;
    int64_t saved;
    uint64_t micros;
  };
  // The message stores a signed number and the view holds an unsigned one. Taken over unchanged,
  // -5 would become 2 to the power of 64 less 5, so the sign has to be handled before the
  // conversion.
  const Row rows[] = {
      {"negative becomes none, not a huge unsigned hold", -5, 0},
      {"above the limit becomes the limit", 1'000'000'000'000, kMaxPeakHoldMicros},
      {"in range is kept", 3'000'000, 3'000'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef state = GetMessageFromPool(0);
    ASSERT_EQ(state->AppendInt64("mv_peakdur", row.saved), 0);
    MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
    ASSERT_EQ(view.RestoreMastersState(*state), 0);
    EXPECT_EQ(view.GetPeakHoldMicros(), row.micros);
  }
}

TEST_F(MastersViewTest, LockMaskIsSavedOnlyWhenSetAndSuppressesTheStripsButtons) {
  MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
  view.resize(900, 700);
  Open(view);
  MessageRef unlocked = GetMessageFromPool(0);
  ASSERT_EQ(view.SaveState(*unlocked), 0);
  int32_t mask = -1;
  // A read that returns nonzero shows that the field is absent, so a state with nothing locked
  // carries no mask at all.
  EXPECT_NE(unlocked->ReadInt32("mv_mglc", mask), 0);

  // Mute (bit 0) and solo (bit 3) locked.
  MessageRef locked = GetMessageFromPool(0);
  // 9 is 1 + 8, that is bits 0 and 3.
  ASSERT_EQ(locked->AppendInt32("mv_mglc", 9), 0);
  ASSERT_EQ(view.RestoreMastersState(*locked), 0);
  view.GetHeader()->DoLabelUpdates();
  EXPECT_EQ(view.GetMasterLockMask(), 9);
  auto* header = view.GetHeader()->GetHeaderCell(QStringLiteral("buttons"));
  ASSERT_NE(header, nullptr);
  for (const char* name : {"mute", "invert", "solo", "eqbypass", "isolate"}) {
    SCOPED_TRACE(name);
    // Of the five names, two are locked. The other three check that a bit does not spill over to
    // its neighbours.
    const bool locks = std::string(name) == "mute" || std::string(name) == "solo";
    auto* master = header->findChild<GuardedMasterToggleButtonWidget*>(QString::fromLatin1(name));
    ASSERT_NE(master, nullptr);
    // The lock has to show in two places: the master button in the header reports it, and the
    // strip's button of the same name is suppressed.
    EXPECT_EQ(master->IsMasterLocked(), locks);
    auto* strip = dynamic_cast<SingleAddressSubscriber*>(view.GetColumn(1)->FindCell(name));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->IsSuppressed(), locks);
  }
  // Saving again closes the round trip: the mask that came in through the restore must go out
  // unchanged.
  MessageRef saved = GetMessageFromPool(0);
  ASSERT_EQ(view.SaveState(*saved), 0);
  ASSERT_EQ(saved->ReadInt32("mv_mglc", mask), 0);
  EXPECT_EQ(mask, 9);
}

// Each row opens a new view, so flips do not add up across rows, and then clicks one strip's flip
// button with the given modifiers.
TEST_F(MastersViewTest, StripFlipButtonModifiersChooseWhichStripsFlip) {
  struct Row {
    const char* name;
    uint32_t column;
    Qt::KeyboardModifiers modifiers;
    bool middleHeld;
    std::vector<bool> flipped;  // strips 0..3 afterwards
    int16_t defaultMode;
  };
  // Shift works on fixed pairs, 0 with 1 and 2 with 3, so an even strip takes the next and an odd
  // one the previous. Control flips through the default mode. With the middle button every column
  // gets its own mode instead, and the default stays 0.
  const Row rows[] = {
      {"PlainFlipsItself", 1, Qt::NoModifier, false, {false, true, false, false}, 0},
      {"ShiftFromEvenAddsTheNext", 2, Qt::ShiftModifier, false, {false, false, true, true}, 0},
      {"ShiftFromOddAddsThePrevious", 1, Qt::ShiftModifier, false, {true, true, false, false}, 0},
      {"ControlFlipsAllByTheDefault", 1, Qt::ControlModifier, false, {true, true, true, true}, 1},
      {"ControlMiddleSetsEachColumn", 1, Qt::ControlModifier, true, {true, true, true, true}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MastersView view(ControlPointAddress(kInput), &gateway, &gateway, kInputFlags, kMastersKnownRegions);
    view.resize(900, 700);
    Open(view);
    QWidget* flip = view.GetColumn(row.column)->FindCell("flip");
    ASSERT_NE(flip, nullptr);
    if (row.middleHeld) {
      // A middle press clicks at once; through the window system, so the button reads as held.
      QWindow* window = view.windowHandle();
      ASSERT_NE(window, nullptr);
      // The press goes to the window, so the centre of the button has to be given in the view's
      // coordinates.
      const QPoint at = flip->mapTo(&view, flip->rect().center());
      QTest::mousePress(window, Qt::MiddleButton, row.modifiers, at);
      QTest::mouseRelease(window, Qt::MiddleButton, row.modifiers, at);
    } else {
      QTest::mouseClick(flip, Qt::LeftButton, row.modifiers);
    }
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(view.GetFlipMode(i) != 0, row.flipped[size_t(i)]) << "strip " << i;
    EXPECT_EQ(view.GetDefaultFlipMode(), row.defaultMode);
    // Tells the two ways of flipping everything apart: through the default mode the table stays
    // empty, while setting each column leaves four entries.
    EXPECT_EQ(view.GetNumFlipEntries(), row.defaultMode == 1 ? 0u : uint32_t(std::count(row.flipped.begin(), row.flipped.end(), true)));
  }
}

}  // namespace
}  // namespace msgkit

// ConsoleMastersViewTest.cpp — the console's aux table and flips, flipped strip and cell bindings, captions and aux labels, the pre indicator and the saved flip auxes.
#include "windows/mixing/ConsoleMastersView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvKnob.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/BusAssignsView.h"
#include "windows/mixing/ConsoleAuxWidget.h"
#include "windows/mixing/ConsoleHeaderStrip.h"
#include "windows/mixing/ConsoleMastersColumn.h"
#include "windows/mixing/ExtraLabelTextWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

using testkit::Range;

// Inputs 0..3, buses 0..15, assign slots 0..5 and one aux per entry of `auxTypes`.
ControlPointValue ConsoleConfig(const std::vector<uint32_t>& auxTypes) {
  // The checks here are EXPECT, not ASSERT, because a fatal assertion needs a function returning
  // void. A failed put is reported, and the test goes on with an incomplete configuration.
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), Range(0, 3)), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kBus), Range(0, 15)), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAssign), Range(0, 5)), 0);
  // The range end is inclusive, so four types give auxes 0..3. The list must hold at least one
  // type, since an empty one would give the range 0..-1.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAux), Range(0, int16_t(auxTypes.size() - 1))), 0);
  DoubleValueRangeMappingRef types(new DoubleValueRangeMapping);
  for (size_t a = 0; a < auxTypes.size(); ++a) {
    // Each aux gets a range one index wide, and its type is the number the pooled message is made
    // with: {1, 2, 3, 1} stores 2 under the range 1..1.
    EXPECT_EQ(types->PutValue(Range(int16_t(a), int16_t(a)), GetMessageFromPool(auxTypes[a])), 0);
  }
  EXPECT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(kAux, kType), types), 0);
  return ControlPointValue(config);
}

// The constructor is given the first five components and the sixth is set afterwards. The flip
// test uses this for wait and fade times, whose address is a time component followed by the whole
// five-part address of an aux send.
ControlPointAddress Address6(int16_t c0, int16_t c1, int16_t c2, int16_t c3, int16_t c4, int16_t c5) {
  ControlPointAddress a(c0, c1, c2, c3, c4);
  a.SetComponent(5, c5);
  return a;
}

// Every test gets its own recording gateway, which serves as both gateway arguments of the views.
// The views are locals of the test bodies, so they are destroyed before the gateway member they
// point to.
class ConsoleMastersViewTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no widget is built when the application
  // object is missing.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  std::unique_ptr<ConsoleMastersView> Open(const std::vector<uint32_t>& auxTypes) {
    // The configuration has to be known to the gateway before the view is built, so that the
    // strips and aux cells exist by the time Open returns.
    gateway.SetKnownValue(FrameConfigAddress(), ConsoleConfig(auxTypes));
    auto view = std::make_unique<ConsoleMastersView>(&gateway, &gateway, kConsoleViewFlags, kMastersKnownRegions);
    view->resize(1200, 900);
    MessageRef defaults = GetMessageFromPool(0);
    // Restoring an empty state puts the view on its defaults: no flip auxes and the default
    // visible regions. The tests below count on that starting point.
    view->RestoreState(*defaults);
    view->show();
    // Handles the events that showing the view has posted, so that callers can look at strips and
    // cells straight away.
    QCoreApplication::processEvents();
    return view;
  }
  // The cast is unchecked, so this is only for console views. The plain masters view further down
  // is read through GetColumn itself.
  static ConsoleMastersColumn* Column(const ConsoleMastersView& view, uint32_t i) {
    return static_cast<ConsoleMastersColumn*>(view.GetColumn(i));
  }
  // Gives null when the cell is not an aux widget, but the strip is dereferenced unchecked and
  // must exist.
  static ConsoleAuxWidget* Cell(const ConsoleMastersView& view, uint32_t strip, uint32_t aux) {
    return qobject_cast<ConsoleAuxWidget*>(Column(view, strip)->GetCell(aux));
  }
  RecordingGateway gateway;
};

// Colours are handed out from 4 upwards, one for each single aux or pair. With types {1, 2, 3, 1},
// aux 0 takes 4, auxes 1 and 2 share 5 as a type 2 followed by a type 3, and aux 3 takes 6. A type
// 3 with no type 2 before it takes a colour of its own, and the fifth single wraps round to 4.
TEST_F(ConsoleMastersViewTest, AuxTableGivesPairsOneColour) {
  struct Row {
    const char* name;
    std::vector<uint32_t> types;
    std::vector<int32_t> colours;
    std::vector<int32_t> kinds;
  };
  const Row rows[] = {
      {"single, pair, single", {1, 2, 3, 1}, {4, 5, 5, 6}, {1, 2, 3, 1}},
      {"second sides without a first", {3, 3}, {4, 5}, {3, 3}},
      {"listen pairs count as singles", {5, 6, 1}, {4, 5, 6}, {1, 1, 1}},
      {"colours cycle after four", {1, 1, 1, 1, 1}, {4, 5, 6, 7, 4}, {1, 1, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto view = Open(row.types);
    for (size_t a = 0; a < row.types.size(); ++a) {
      EXPECT_EQ(view->GetAuxColor(int16_t(a)), row.colours[a]) << a;
      EXPECT_EQ(view->GetAuxKind(int16_t(a)), row.kinds[a]) << a;
    }
    // Colour 4 is also what the first aux gets, so it does not mark an unknown aux. Kind 4 does,
    // as the auxes in the table report kinds 1 to 3.
    EXPECT_EQ(view->GetAuxColor(99), 4);  // unknown aux
    EXPECT_EQ(view->GetAuxKind(99), 4);
  }
}

// Flip entry 0 is the aux on the faders and entry 1 the aux on the pan knobs, with -1 for none. In
// a pair the second aux carries the level and the first the pan, so clicking aux 1 or aux 2 of {1,
// 2, 3, 1} gives the same result, 2 and 1.
TEST_F(ConsoleMastersViewTest, DoubleClickPutsTheAuxOrItsPairOnTheFaders) {
  struct Row {
    const char* name;
    std::vector<uint32_t> types;
    int16_t clicked;
    int16_t levelAux;
    int16_t panAux;
  };
  const Row rows[] = {
      {"second of a pair", {1, 2, 3, 1}, 2, 2, 1},
      {"first of a pair", {1, 2, 3, 1}, 1, 2, 1},
      {"single aux", {1, 2, 3, 1}, 3, 3, -1},
      {"left listen side: its partner on the faders, no pan", {5, 6}, 0, 1, -1},
      {"aux outside the configuration", {1, 1}, 7, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto view = Open(row.types);
    view->AuxLabelDoubleClicked(row.clicked);
    EXPECT_EQ(view->GetFlipAux(0), row.levelAux);
    EXPECT_EQ(view->GetFlipAux(1), row.panAux);
    // This holds for the unknown aux too: the strips are flipped although there is no level aux.
    EXPECT_EQ(view->GetDefaultFlipMode(), 1);  // every strip flipped
  }
}

// A step leaves a pair from the edge that faces the direction of travel. With auxes 1 and 2
// flipped, +1 counts from 2 and reaches 3, while -1 counts from 1 and reaches 0. Counting from one
// fixed side would land on the other half of the same pair in one of the directions.
TEST_F(ConsoleMastersViewTest, FunctionKeysStepTheFlipThroughTheAuxes) {
  struct Row {
    const char* name;
    int16_t selected;  // -1: nothing flipped yet
    int32_t delta;
    int16_t levelAux;
  };
  const Row rows[] = {
      {"F10 with nothing selected takes the first aux", -1, 1, 0},
      {"F9 with nothing selected takes the second-to-last", -1, -1, 2},
      {"F10 from the pair moves on from its far side", 1, 1, 3},
      {"F9 from the pair moves on from its near side", 1, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto view = Open({1, 2, 3, 1});
    // Selecting aux 1 flips its whole pair, so the step starts with level aux 2 and pan aux 1.
    if (row.selected >= 0) view->AuxLabelDoubleClicked(row.selected);
    view->StepFlipAux(row.delta);
    EXPECT_EQ(view->GetFlipAux(0), row.levelAux);
  }
}

// Follows strip 1 through an aux flip and then a trim flip. A flip is an exchange: the fader and
// knob take over the addresses of the aux cells, and those cells take the channel's level and pan,
// so no control drops out of the strip.
TEST_F(ConsoleMastersViewTest, FlippedStripsAddressTheAuxSendsAndTheirCellsTheChannel) {
  auto view = Open({1, 1, 2, 3});  // aux 2 and 3 a pair
  ASSERT_GE(view->GetNumStrips(), 2u);
  ConsoleMastersColumn* strip = Column(*view, 1);
  ASSERT_EQ(strip->GetNumCells(), 4u);
  EXPECT_EQ(strip->GetFader()->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 1));
  EXPECT_EQ(strip->GetPanKnob()->GetSubscribedAddress(), ControlPointAddress(kInput, kPan, 1));
  // Before the flip, the second aux of the pair addresses a send level and the first a send pan.
  // The last two components are the strip and the aux.
  EXPECT_EQ(Cell(*view, 1, 3)->GetSubscribedAddress(), ControlPointAddress(kInput, kAux, kLevel, 1, 3));
  EXPECT_EQ(Cell(*view, 1, 2)->GetSubscribedAddress(), ControlPointAddress(kInput, kAux, kPan, 1, 2));

  // Forgets the calls made while opening the view, so that the batch checks below see only those
  // of the flip.
  gateway.calls.clear();
  view->AuxLabelDoubleClicked(3);
  EXPECT_EQ(strip->GetFader()->GetSubscribedAddress(), ControlPointAddress(kInput, kAux, kLevel, 1, 3));
  EXPECT_EQ(strip->GetPanKnob()->GetSubscribedAddress(), ControlPointAddress(kInput, kAux, kPan, 1, 2));
  // An aux flip leaves the trim where it is; only the trim flip at the end moves it.
  EXPECT_EQ(dynamic_cast<SingleAddressSubscriber*>(strip->FindCell("trim"))->GetSubscribedAddress(),
            ControlPointAddress(kInput, kTrim, 1));
  // The wait and fade cells have to move along with the fader and knob. Otherwise they would still
  // set the times of the channel's own level and pan while the fader and knob work on the send.
  EXPECT_EQ(dynamic_cast<SingleAddressSubscriber*>(strip->FindCell("level_wait"))->GetSubscribedAddress(),
            Address6(kWaitTime, kInput, kAux, kLevel, 1, 3));
  EXPECT_EQ(dynamic_cast<SingleAddressSubscriber*>(strip->FindCell("pan_fade"))->GetSubscribedAddress(),
            Address6(kFadeTime, kInput, kAux, kPan, 1, 2));
  EXPECT_EQ(dynamic_cast<OrvTextWidget*>(strip->FindCell("trimarea")->findChild<OrvTextWidget*>())->GetFillColor(),
            GetStripColor(2, 1));
  // The cells of the pair now show the channel's own level and pan.
  EXPECT_EQ(Cell(*view, 1, 3)->GetSubscribedAddress(), ControlPointAddress(kInput, kLevel, 1));
  // Colour indexes 1, 2 and 3 go with the channel's level, trim and pan, and the auxes start at 4.
  // The cell therefore takes the colour of what it now controls, not that of its aux.
  EXPECT_EQ(Cell(*view, 1, 3)->GetFillColor(), GetStripColor(1, 1));
  EXPECT_EQ(Cell(*view, 1, 2)->GetSubscribedAddress(), ControlPointAddress(kInput, kPan, 1));
  // Aux 0 is not part of the flipped pair, so its cell keeps its own send.
  EXPECT_EQ(Cell(*view, 1, 0)->GetSubscribedAddress(), ControlPointAddress(kInput, kAux, kLevel, 1, 0));
  // One batch per gateway around the whole flip.
  ASSERT_FALSE(gateway.calls.empty());
  // Looking at the first and last call shows that the flip sends nothing before its batch begins
  // or after it ends.
  EXPECT_EQ(gateway.calls.front().op, "BeginBatch");
  EXPECT_EQ(gateway.calls.back().op, "EndBatch");

  view->FlipAllToTrims();  // no level aux: the plain trim and level swap, the channel pan
  EXPECT_EQ(strip->GetFader()->GetSubscribedAddress(), ControlPointAddress(kInput, kTrim, 1));
  EXPECT_EQ(strip->GetPanKnob()->GetSubscribedAddress(), ControlPointAddress(kInput, kPan, 1));
  EXPECT_EQ(strip->GetPanText()->GetFillColor(), GetStripColor(3, 1));
}

TEST_F(ConsoleMastersViewTest, CaptionsAndAuxLabelsFollowTheFlip) {
  // The names "Aux A" to "Aux D" are made known before the view opens, so the header's labels can
  // show them without a later update.
  for (int16_t a = 0; a < 4; ++a) {
    gateway.SetKnownValue(ControlPointAddress(kAux, kLabel, a), ControlPointValue((std::string("Aux ") + char('A' + a)).c_str()));
  }
  auto view = Open({1, 1, 2, 3});
  ConsoleHeaderStrip* header = static_cast<ConsoleHeaderStrip*>(view->GetHeader());
  ASSERT_NE(header, nullptr);
  header->DoLabelUpdates();
  auto caption = [&](const char* name) {
    auto* label = qobject_cast<QLabel*>(header->GetHeaderCell(QString::fromLatin1(name)));
    return label != nullptr ? label->text().toStdString() : std::string("<none>");
  };
  auto auxLabel = [&](int16_t aux) -> ConsoleAuxLabel* {
    for (ConsoleAuxLabel* label : header->findChildren<ConsoleAuxLabel*>()) {
      // The address alone does not identify the label in the aux rows, because after a flip the
      // header's flip label is subscribed to the same one. IsHeaderCell narrows the search to the
      // header cells.
      if (label->IsHeaderCell() && label->GetSubscribedAddress() == ControlPointAddress(kAux, kLabel, aux)) return label;
    }
    return nullptr;
  };
  EXPECT_EQ(caption("level"), "Level (dB)");
  EXPECT_EQ(caption("trimarea"), "Trim (dB)");
  EXPECT_EQ(caption("pan"), "Pan");

  view->AuxLabelDoubleClicked(3);  // all strips on the pair
  EXPECT_EQ(caption("level"), "Aux Sends");
  EXPECT_EQ(caption("trimarea"), "Trim (dB)");
  EXPECT_EQ(caption("pan"), "Aux Pans");
  ASSERT_NE(auxLabel(3), nullptr);
  // The cells in this row now hold the channel levels, so the row's label says that instead of the
  // aux name. The name moves to the flip label, which shows "Aux D" for aux 3.
  EXPECT_EQ(auxLabel(3)->GetDisplayText().toStdString(), "LEVELS");
  EXPECT_TRUE(auxLabel(3)->IsSuppressed());
  EXPECT_EQ(auxLabel(2)->GetDisplayText().toStdString(), "PANS");
  EXPECT_FALSE(auxLabel(0)->IsSuppressed());
  ASSERT_NE(header->GetFlipLabel(0), nullptr);
  EXPECT_EQ(header->GetFlipLabel(0)->GetSubscribedAddress(), ControlPointAddress(kAux, kLabel, 3));
  EXPECT_EQ(header->GetFlipLabel(0)->GetDisplayText().toStdString(), "Aux D");

  // Takes strip 0 out of the flip while the others stay in it. The captions must then name both
  // meanings, and the aux label is no longer suppressed because its row holds sends and channel
  // levels side by side.
  view->SetFlipMode(0, 0);  // some strips flipped
  view->FlipModeUpdated();
  EXPECT_EQ(caption("level"), "Level/Aux");
  EXPECT_EQ(caption("pan"), "Pans/Aux");
  EXPECT_FALSE(auxLabel(3)->IsSuppressed());
}

TEST_F(ConsoleMastersViewTest, PreIndicatorShowsAndTogglesTheSendsPreSwitch) {
  auto view = Open({1, 1, 2, 3});
  ConsoleAuxWidget* cell = Cell(*view, 1, 0);
  ASSERT_NE(cell, nullptr);
  const ControlPointAddress pre(kInput, kAux, kEffectPre, 1, 0);
  EXPECT_EQ(cell->GetPreSubscriber().GetSubscribedAddress(), pre);
  // The value is handed straight to the subscriber, so the switch is known to be on before the
  // indicator is drawn and clicked.
  cell->GetPreSubscriber().ControlPointValueUpdated(pre, ControlPointValue(true));
  EXPECT_EQ(std::string(cell->GetIndicatorKey().Cstr()), "ppdr");
  QPixmap picture(12, 20);
  ASSERT_EQ(cell->GeneratePixmap(cell->GetIndicatorKey(), picture), 0);
  EXPECT_EQ(picture.toImage().pixelColor(6, 4), QColor(50, 50, 150));

  auto clickIndicator = [&](ConsoleAuxWidget* c) {
    // The indicator sits at the right edge of the cell, so the click lands three pixels in from it
    // at half height. A press is enough, and sendEvent delivers it before returning, so the
    // resulting calls can be read at once.
    const QPointF at(c->width() - 3, c->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, c->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(c, &press);
  };
  gateway.calls.clear();
  clickIndicator(cell);
  auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], pre);
  // The click sends the opposite of the known value: the switch was reported on, so it is set to
  // off.
  EXPECT_EQ(sets[0].values[0], ControlPointValue(false));

  // Refuses just the pre switch address. The same click must now send nothing at all, rather than
  // a set the gateway would turn down.
  gateway.permits = [&](const ControlPointAddress& a) { return a != pre; };
  gateway.calls.clear();
  clickIndicator(cell);
  EXPECT_TRUE(gateway.CallsOf("Set").empty());

  ConsoleAuxWidget* panCell = Cell(*view, 1, 2);  // first of the pair: a pan cell without indicator
  EXPECT_EQ(panCell->GetShownKind(), 2);
  // A default address means the pre subscriber is not subscribed. Such a cell must not archive a
  // pre value either, which is why reading the field below has to fail.
  EXPECT_EQ(panCell->GetPreSubscriber().GetSubscribedAddress(), ControlPointAddress());
  MessageRef archive = GetMessageFromPool(0);
  ASSERT_EQ(panCell->SaveToMessage(*archive, 0), 0);
  MessageRef preArchive;
  EXPECT_NE(archive->ReadMessage("ppp", preArchive), 0);
}

// Index 0 of the saved field is the level aux and index 1 the pan aux. Clicking aux 1 stores the
// resolved pair, 2 and 1, not the aux that was clicked, and changing the order would swap faders
// and knobs in saved states.
TEST_F(ConsoleMastersViewTest, FlipAuxesTravelInTheStateAsTwoShorts) {
  auto saved = Open({1, 2, 3, 1});
  saved->AuxLabelDoubleClicked(1);
  MessageRef state = GetMessageFromPool(0);
  ASSERT_EQ(saved->SaveState(*state), 0);
  int16_t level = 0;
  int16_t pan = 0;
  ASSERT_EQ(state->ReadInt16("cmv_fi", 0, level), 0);
  ASSERT_EQ(state->ReadInt16("cmv_fi", 1, pan), 0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(pan, 1);

  auto restored = Open({1, 2, 3, 1});
  restored->RestoreState(*state);
  EXPECT_EQ(restored->GetFlipAux(0), 2);
  EXPECT_EQ(restored->GetFlipAux(1), 1);
  MessageRef empty = GetMessageFromPool(0);
  // A state without the field must clear the entries restored just before, not leave them
  // standing.
  restored->RestoreState(*empty);
  EXPECT_EQ(restored->GetFlipAuxEntry(0), -1);
  EXPECT_EQ(restored->GetFlipAuxEntry(1), -1);
  EXPECT_EQ(restored->GetVisibleRegions(), kConsoleDefaultRegions);
}

TEST_F(ConsoleMastersViewTest, StripsCarryBusAssignsAndRegionsHideTheConsoleParts) {
  auto view = Open({1, 1, 2, 3});
  ConsoleMastersColumn* strip = Column(*view, 0);
  auto* assigns = strip->findChild<BusAssignsView*>();
  ASSERT_NE(assigns, nullptr);
  // Six buttons, one for each of the assign slots 0..5 in the configuration.
  EXPECT_EQ(assigns->GetNumAssignButtons(), 6u);
  EXPECT_EQ(view->GetVisibleRegions(), kConsoleDefaultRegions);
  struct Row {
    uint32_t bit;
    const char* cell;
  };
  const Row rows[] = {{30, "assigns"}, {29, "panbox"}, {28, "pan_wait"}, {27, "extralab"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cell);
    // Checked before the bit is cleared, so that the hidden state afterwards can only come from
    // that bit. isHidden asks about the widget's own flag, so the result does not depend on
    // whether the strip is on screen.
    EXPECT_FALSE(strip->FindCell(row.cell)->isHidden());
    view->SetVisibleRegions(kConsoleDefaultRegions & ~(1u << row.bit));
    EXPECT_TRUE(strip->FindCell(row.cell)->isHidden());
    // Puts the regions back, so each row clears one bit from the same defaults.
    view->SetVisibleRegions(kConsoleDefaultRegions);
  }
  QMenu* menu = view->CreateDisplayMenu(view.get());
  std::vector<std::string> texts;
  for (QAction* a : menu->actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  // Must be fatal, because the comparison below steps twelve entries into the list. Entries after
  // the twelfth are left open.
  ASSERT_GE(texts.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 12),
            (std::vector<std::string>{"Show Aux Sends", "Show Phantom Power", "Show Analog Scale", "Show Trims",
                                      "Show Bus Assigns", "-", "Show Pans", "Show Pan Wait/Fades", "-",
                                      "Show Buttons", "Show Extra Labels", "-"}));
}

TEST_F(ConsoleMastersViewTest, HiddenAuxSendsTakeTheHeadersAuxLabelsWithThem) {
  auto view = Open({1, 1, 2, 3});
  ConsoleHeaderStrip* header = static_cast<ConsoleHeaderStrip*>(view->GetHeader());
  ASSERT_NE(header, nullptr);
  auto shownAuxLabels = [&] {
    int shown = 0;
    for (ConsoleAuxLabel* label : header->findChildren<ConsoleAuxLabel*>()) {
      // isVisible is true only if the parents are shown as well, which holds because Open shows
      // the view.
      shown += label->IsHeaderCell() && label->isVisible() ? 1 : 0;
    }
    return shown;
  };
  struct Row {
    const char* name;
    uint32_t regions;
    bool sendsShown;
  };
  // Bit 31 is the region of the aux sends. The first and last rows use the same regions, so the
  // labels have to come back as well as go away.
  const Row rows[] = {
      {"sends shown", kConsoleDefaultRegions, true},
      // The labels stayed and lay over the captions of the rows below them.
      {"sends hidden", kConsoleDefaultRegions & ~(1u << 31), false},
      {"sends shown again", kConsoleDefaultRegions, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view->SetVisibleRegions(row.regions);
    // The label update and the pending events both have to run before counting, as the header's
    // labels must follow the new regions before their visibility means anything.
    header->DoLabelUpdates();
    QCoreApplication::processEvents();
    ASSERT_NE(Cell(*view, 0, 0), nullptr);
    EXPECT_EQ(Cell(*view, 0, 0)->isVisible(), row.sendsShown);
    EXPECT_EQ(shownAuxLabels(), row.sendsShown ? 4 : 0);
  }
}

TEST_F(ConsoleMastersViewTest, FlipButtonsSayWhatTheySwap) {
  auto console = Open({1, 1, 2, 3});
  // Built after Open, so it finds the same configuration already known at the gateway and has
  // input strips of its own.
  MastersView plain(ControlPointAddress(kInput), &gateway, &gateway, 0xFFC9FFFF, kMastersKnownRegions);
  plain.show();
  QCoreApplication::processEvents();
  struct Row {
    const char* name;
    MastersView* view;
    const char* tip;
  };
  const Row rows[] = {{"console strip", console.get(), "Swap trim/level/aux controls"},
                      {"masters strip", &plain, "Swap trim and level controls"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.view->GetColumn(0), nullptr);
    OrvToggleButtonWidget* flip = row.view->GetColumn(0)->GetFlipButton();
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(flip->GetToolTipText(QPoint()).toStdString(), row.tip);
    EXPECT_TRUE(flip->isEnabled());
  }
}

TEST_F(ConsoleMastersViewTest, ExtraLabelTravelsOnlyInTheUsersOwnCopies) {
  // Set before opening, so the label already holds a text that can be copied.
  gateway.SetKnownValue(ControlPointAddress(kInput, kLabel, 0), ControlPointValue("Kick"));
  auto view = Open({1, 1, 2, 3});
  auto* label = qobject_cast<ExtraLabelTextWidget*>(Column(*view, 0)->FindCell("extralab"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetSubscribedAddress(), ControlPointAddress(kInput, kLabel, 0));
  MessageRef archive = GetMessageFromPool(0);
  // The save reports success and still writes nothing, so a caller cannot take the absent label
  // for an error.
  ASSERT_EQ(label->SaveToMessage(*archive, 0), 0);
  EXPECT_EQ(archive->GetNumFields(), 0u);  // a group save leaves the label out
  // Emptied first, so that a text left on the clipboard earlier cannot satisfy the check.
  QApplication::clipboard()->clear();
  ASSERT_EQ(label->Copy(), 0);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->text().contains(QStringLiteral("Kick"))) << copied->text().toStdString();
}

TEST_F(ConsoleMastersViewTest, PanKnobAndFaderTakeTheColourOfTheFlippedAux) {
  auto view = Open({1, 2, 3, 1});  // colours 4, 5, 5, 6
  ConsoleMastersColumn* strip = Column(*view, 1);
  auto* knob = dynamic_cast<OrvKnobWidget*>(strip->GetPanKnob());
  auto* fader = dynamic_cast<OrvFaderWidget*>(strip->GetFader());
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(fader, nullptr);
  // Unflipped, the knob has the pan colour 3 and the fader the level colour 1. Flipping the pair
  // turns both to 5. The single aux 3 then gives the fader 6, while the knob returns to 3 because
  // no pan aux is left.
  EXPECT_EQ(knob->GetKnobColor(), GetStripColor(3, 0));
  EXPECT_EQ(fader->GetThumbColor(), GetStripColor(1, 0));
  view->AuxLabelDoubleClicked(1);  // level aux 2, pan aux 1
  EXPECT_EQ(knob->GetKnobColor(), GetStripColor(5, 0));
  EXPECT_EQ(fader->GetThumbColor(), GetStripColor(5, 0));
  view->AuxLabelDoubleClicked(3);  // a single aux: the channel pan
  EXPECT_EQ(knob->GetKnobColor(), GetStripColor(3, 0));
  EXPECT_EQ(fader->GetThumbColor(), GetStripColor(6, 0));
}

// The send's value and its pre switch's come from the mixer in either order (the cells of
// auxes a new configuration adds subscribe before the mixer knows their values): the cell
// shows the send once both are known.
TEST_F(ConsoleMastersViewTest, SendShowsWhicheverOfItsValuesComesLast) {
  // All four auxes are singles, so each cell is a send level with a pre switch; the pan side of a
  // pair has none.
  auto view = Open({1, 1, 1, 1});
  ASSERT_GE(view->GetNumStrips(), 2u);
  // Both rows share one view, so each uses an aux of its own. A cell that has already received its
  // values would no longer start blank.
  const struct {
    const char* name;
    uint32_t aux;
    bool preFirst;
  } rows[] = {{"SendBeforePre", 2, false}, {"PreBeforeSend", 3, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ConsoleAuxWidget* cell = Cell(*view, 1, row.aux);
    ASSERT_NE(cell, nullptr);
    const ControlPointAddress send(kInput, kAux, kLevel, 1, int16_t(row.aux));
    const ControlPointAddress pre(kInput, kAux, kEffectPre, 1, int16_t(row.aux));
    ASSERT_EQ(cell->GetSubscribedAddress(), send);
    ASSERT_EQ(cell->GetPreSubscriber().GetSubscribedAddress(), pre);
    ASSERT_TRUE(cell->GetDisplayText().isEmpty());  // nothing known yet
    auto sendArrives = [&] { cell->ControlPointValueUpdated(send, ControlPointValue(0.0f)); };
    auto preArrives = [&] { cell->GetPreSubscriber().ControlPointValueUpdated(pre, ControlPointValue(false)); };
    // The two lambdas have different types, so one branch is wrapped in std::function to give the
    // conditional a common type.
    const std::function<void()> first = row.preFirst ? std::function<void()>(preArrives) : sendArrives;
    const std::function<void()> second = row.preFirst ? std::function<void()>(sendArrives) : preArrives;
    first();
    EXPECT_TRUE(cell->GetDisplayText().isEmpty());  // half known: still blank
    second();
    EXPECT_TRUE(cell->IsValueKnown());
    // The text must match the value, and the check after it rules out a match between two empty
    // texts.
    EXPECT_EQ(cell->GetDisplayText(), QString::fromUtf8(cell->GetValueText().Cstr()));
    EXPECT_FALSE(cell->GetDisplayText().isEmpty());
  }
}

}  // namespace
}  // namespace msgkit

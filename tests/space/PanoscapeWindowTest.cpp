// PanoscapeWindowTest.cpp — the Panoscape window: Display menu and word, valid buses and outputs, grid spacings and the window state.
#include "space/PanoscapeWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "space/PanoscapeBusesView.h"
#include "space/PanoscapeGridSpacingDialog.h"
#include "widgets/PageGroupView.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Runs windows that are never told to connect: configurations are handed straight to the window's
// update method and states are restored from messages built here. HOME points to a fresh temporary
// folder during each test.
class PanoscapeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and is copied to home_ only afterwards.
    char pattern[] = "/tmp/sonavo-panoscapewin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Set before any window is opened, so that code looking up HOME finds the temporary folder.
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + home_ + "'";
    (void)system(command.c_str());
  }
  // Makes an initialised window and restores a state into it if one is given. Without a state the
  // display word stays 0, so tests that need the defaults pass an empty state. The caller owns the
  // window, and as a local of the test body it is gone before pool_ is destroyed. The check is an
  // EXPECT because ASSERT macros cannot be used in a function that returns a value.
  std::unique_ptr<PanoscapeWindow> Open(const Message* state = nullptr) {
    auto window = std::make_unique<PanoscapeWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    if (state != nullptr) {
      uint32_t mode = 0;
      EXPECT_EQ(window->RestoreState(*state, mode), 0);
    }
    return window;
  }
  // Carries the window's type code and no fields. It serves both as a state that restores the
  // defaults and as the target for SaveState.
  static MessageRef EmptyState() { return GetMessageFromPool(MakeTypeCode("ovw;")); }
  // Compares the whole text, so the two spacing entries, whose text goes on after the words listed
  // in the tests, need a prefix search instead. The result is null when nothing matches.
  static QAction* Entry(const PanoscapeWindow& window, const QString& text) {
    for (QAction* action : window.GetDisplayMenu()->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
  // Takes the place of a mixer's report. The value may be of any type, which lets a test deliver
  // something that is not a configuration.
  static void DeliverConfig(PanoscapeWindow& window, const ControlPointValue& value) {
    window.ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), value);
  }

  std::string home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

// Checks the default display word from two sides: as the window reports it after restoring an
// empty state, and as the sum of the menu's check marks. Both must give the same constant, so a
// wrong bit number or a wrong default shows up.
TEST_F(PanoscapeWindowTest, DisplayMenuListsItsEntriesWithTheirBitsAndDefaults) {
  auto window = Open();
  EXPECT_EQ(window->GetWindowType(), MakeTypeCode("ovw;"));
  QSize size;
  window->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(600, 400));
  EXPECT_EQ(window->GetDisplayMenu()->title(), "&Display");
  EXPECT_EQ(window->GetDisplayBits(), 0u);  // until a state is restored

  struct Row {
    const char* text;  // empty: separator
    int id;            // -1: not checkable
    bool on;
    const char* shortcut;
  };
  // The rows stand in menu order, while the numbers are bit positions in the display word and
  // follow no order.
  const Row expected[] = {
      {"Show Matrix Rows", 9, true, ""},         {"Show Panoscapes", 12, true, ""},
      {"Show Transport Buttons", 13, true, ""},  {"Show Trajectory Editor", 17, false, ""},
      {"", -1, false, ""},                       {"Show Playback Settings", 8, true, ""},
      {"Show Playback Details", 14, true, ""},   {"Show Mouse Coordinates", 18, true, ""},
      {"", -1, false, ""},                       {"Show All Bus Positions", 7, false, ""},
      {"Show Bus Labels", 11, true, ""},         {"", -1, false, ""},
      {"Show Labels", 6, true, ""},              {"Show Links", 4, true, ""},
      {"Show Nodes", 1, true, ""},               {"Show Trajectories", 5, true, ""},
      {"Show Trisets", 2, true, ""},             {"Show Images", 10, true, ""},
      {"Fill Trisets", 3, true, ""},             {"", -1, false, ""},
      {"Show Cartesian Grid", 0, true, ""},      {"Snap to Cartesian Grid", 19, false, "Ctrl+G"},
      {"Set Cartesian Grid Spacing", -1, false, ""}, {"", -1, false, ""},
      {"Show Polar Grid", 15, false, ""},        {"Snap to Polar Grid", 20, false, "Ctrl+Shift+G"},
      {"Set Polar Grid Spacing", -1, false, ""}, {"", -1, false, ""},
      {"Show Page Group Controls", 16, false, ""},
  };
  uint32_t restoredBits = 0;
  {
    MessageRef empty = EmptyState();
    uint32_t mode = 0;
    // The defaults arrive with a restored state, so this has to come before the check marks are
    // read.
    ASSERT_EQ(window->RestoreState(*empty, mode), 0);
    restoredBits = window->GetDisplayBits();
  }
  // Bits 0-6 give 0x7F, bits 8-14 give 0x7F00, bit 18 gives 0x40000 and the unlisted bits 21-31
  // give 0xFFE00000. Bits 7, 15, 16, 17, 19 and 20 are off.
  EXPECT_EQ(restoredBits, 0xFFE47F7Fu);

  const QList<QAction*> actions = window->GetDisplayMenu()->actions();
  // Must be fatal, because the loop below uses the same index for both lists.
  ASSERT_EQ(actions.size(), qsizetype(std::size(expected)));
  uint32_t word = 0xFFE00000u;  // bits 21-31 have no entry and are set
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const Row& row = expected[i];
    SCOPED_TRACE(row.text);
    QAction* action = actions[i];
    // Separators also carry the id -1, so they have to be sorted out before the test for entries
    // that cannot be checked.
    if (row.text[0] == '\0') {
      EXPECT_TRUE(action->isSeparator());
      continue;
    }
    if (row.id < 0) {
      EXPECT_FALSE(action->isCheckable());
      EXPECT_TRUE(action->text().startsWith(row.text));
      EXPECT_GT(action->text().size(), qsizetype(strlen(row.text)));  // followed by an ellipsis
      continue;
    }
    EXPECT_EQ(action->text(), row.text);
    EXPECT_EQ(action->data().toInt(), row.id);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_EQ(action->isChecked(), row.on);
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
    if (row.on) word |= 1u << row.id;
  }
  EXPECT_EQ(word, 0xFFE47F7Fu);
}

// Triggers entries one after another on the same window and follows the display word in a local
// copy. The window and its buses view must agree with that copy after each step, while the page
// group bar may change only with its own entry.
TEST_F(PanoscapeWindowTest, PageGroupEntryShowsTheBarAtOnceOtherBitsReachOnlyThePages) {
  MessageRef empty = EmptyState();
  auto window = Open(empty.operator->());
  PageGroupView* bar = window->GetPageGroupView();
  EXPECT_TRUE(bar->isHidden());

  const struct {
    const char* entry;
    uint32_t bit;
    bool barShown;
  } steps[] = {
      {"Show Page Group Controls", 16, true},
      {"Show Links", 4, true},
      {"Show Page Group Controls", 16, false},
      {"Show Polar Grid", 15, false},
  };
  uint32_t bits = window->GetDisplayBits();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry);
    QAction* action = Entry(*window, step.entry);
    ASSERT_NE(action, nullptr);
    action->trigger();
    // Each trigger flips one bit. From 0xFFE47F7F the word goes to 0xFFE57F7F, 0xFFE57F6F,
    // 0xFFE47F6F and finally 0xFFE4FF6F.
    bits ^= 1u << step.bit;
    EXPECT_EQ(window->GetDisplayBits(), bits);
    EXPECT_EQ(window->GetBusesView()->GetDisplayBits(), bits);
    EXPECT_EQ(action->isChecked(), (bits & (1u << step.bit)) != 0);
    // The window itself is never shown, so isVisible() would be false throughout. isHidden() tells
    // whether the bar was hidden explicitly.
    EXPECT_EQ(!bar->isHidden(), step.barShown);
    EXPECT_TRUE(window->IsStateUploadPending());
  }
}

// Delivers configurations directly and reads back the tables of valid buses and outputs. Each
// delivery must announce itself once, and the first is also checked for the scenes' notifier.
TEST_F(PanoscapeWindowTest, ValidBusesAndOutputsFollowTheConfiguration) {
  auto window = Open();
  QSignalSpy changed(window.get(), &PanoscapeWindow::ConfigChanged);
  QSignalSpy sceneNotice(window->GetSceneHostNotifier(), &PanoscapeSceneHostNotifier::ConfigChanged);

  ConfigRef config(new Config);
  IndexRangeSet buses, outputs;
  ASSERT_EQ(buses.AppendRange(IndexRange(0, 3)), 0);
  // Ranges include both ends, so 0 to 3 gives four buses. The output range 4-5 is added before 0-1
  // to show that the table still comes out in rising order.
  ASSERT_EQ(outputs.AppendRange(IndexRange(4, 5)), 0);
  ASSERT_EQ(outputs.AppendRange(IndexRange(0, 1)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kPanoscape, kBus), buses), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kOutput), outputs), 0);
  DeliverConfig(*window, ControlPointValue(config));
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(sceneNotice.count(), 1);
  // Spans have no comparison operator, so their contents are copied into vectors for the checks.
  const auto asVector = [](std::span<const int16_t> s) { return std::vector<int16_t>(s.begin(), s.end()); };
  EXPECT_EQ(asVector(window->GetValidPanoscapeBuses()), (std::vector<int16_t>{0, 1, 2, 3}));
  EXPECT_EQ(asVector(window->GetValidOutputs()), (std::vector<int16_t>{0, 1, 4, 5}));

  const struct {
    const char* name;
    ControlPointValue value;
    std::vector<int16_t> buses;
    std::vector<int16_t> outputs;
  } cases[] = {
      {"no Panoscape buses configured",
       [&] {
         ConfigRef outputsOnly(new Config);
         EXPECT_EQ(outputsOnly->PutSingleMapping(ControlPointAddress(kOutput), outputs), 0);
         return ControlPointValue(outputsOnly);
       }(),
       {},
       {0, 1, 4, 5}},
      {"not a configuration", ControlPointValue(int32_t(7)), {}, {}},
  };
  // The cases run on the same window, so each starts with the tables the delivery before it left.
  // The first must clear buses 0-3 and keep the outputs; the second must clear the outputs as
  // well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    changed.clear();
    DeliverConfig(*window, c.value);
    EXPECT_EQ(changed.count(), 1);  // emitted even when the tables end up empty
    EXPECT_EQ(asVector(window->GetValidPanoscapeBuses()), c.buses);
    EXPECT_EQ(asVector(window->GetValidOutputs()), c.outputs);
  }
}

// Follows one spacing through its three forms: the stored values, the effective values that are
// drawn, and the saved field. With the dual box off, the X pair is drawn on both axes while the Y
// pair stays in storage untouched.
TEST_F(PanoscapeWindowTest, SingleAxisSpacingDrawsJoinedAxesButStoresItsOwn) {
  MessageRef empty = EmptyState();
  auto window = Open(empty.operator->());
  QAction* open = nullptr;
  // Found by prefix, because the menu text goes on after these words.
  for (QAction* action : window->GetDisplayMenu()->actions()) {
    if (action->text().startsWith("Set Cartesian Grid Spacing")) open = action;
  }
  ASSERT_NE(open, nullptr);
  open->trigger();
  PanoscapeGridSpacingDialog* dialog = window->GetSpacingDialog(0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->IsDualChecked());  // the stored flag of a new window

  // Both axes start apart in storage: the Y values must survive the single-axis edit.
  window->UpdateGridSpacing(0, PanoscapeGridSpacing(20, 5, 7, 3));
  // Opening again loads the dialog with the spacing just stored, so the slider edit starts from
  // those values.
  open->trigger();
  // Only the first value changes: stored 20, 5, 7, 3 becomes 12, 5, 7, 3, and the effective
  // spacing becomes 12, 5, 12, 5.
  dialog->GetSlider(0)->setValue(12);
  EXPECT_EQ(window->GetGridSpacing(0), PanoscapeGridSpacing(12, 5, 7, 3));
  EXPECT_EQ(window->GetEffectiveGridSpacing(0), PanoscapeGridSpacing(12, 5, 12, 5));
  EXPECT_EQ(window->GetBusesView()->GetGridSpacing(0), PanoscapeGridSpacing(12, 5, 12, 5));

  MessageRef saved = EmptyState();
  ASSERT_EQ(window->SaveState(*saved), 0);
  std::vector<int> stored;
  // The field holds the X pair first and then the Y pair, and must show the stored 7 and 3, not
  // the drawn 12 and 5.
  for (uint32_t i = 0; i < 4; ++i) {
    int8_t value = 0;
    ASSERT_EQ(saved->ReadInt8("pnw_gs0_gs", i, value), 0);
    stored.push_back(value);
  }
  EXPECT_EQ(stored, (std::vector<int>{12, 5, 7, 3}));

  // Turning the dual box on brings the kept Y pair back into the drawing without another edit.
  dialog->GetDualCheckBox()->setChecked(true);
  EXPECT_EQ(window->GetEffectiveGridSpacing(0), PanoscapeGridSpacing(12, 5, 7, 3));
  EXPECT_TRUE(window->IsDualControls(0));
}

// The dialog is hidden, not destroyed, between two openings, so the same object comes back. Revert
// must return to the value at the latest opening, which is 9 here, and not to the one from the
// first opening.
TEST_F(PanoscapeWindowTest, ReopeningTheDialogReusesItAndResetsItsRevertValues) {
  MessageRef empty = EmptyState();
  auto window = Open(empty.operator->());
  window->ShowCartesianSpacingDialog();
  PanoscapeGridSpacingDialog* dialog = window->GetSpacingDialog(0);
  ASSERT_NE(dialog, nullptr);
  dialog->GetSlider(0)->setValue(9);
  dialog->hide();
  // Attached after the first edit, so that the count covers the reopening alone.
  QSignalSpy spy(dialog, &PanoscapeGridSpacingDialog::StateChanged);
  window->ShowCartesianSpacingDialog();
  EXPECT_EQ(window->GetSpacingDialog(0), dialog);
  EXPECT_EQ(spy.count(), 0);  // opening sends nothing
  dialog->GetSlider(0)->setValue(25);
  dialog->Revert();
  EXPECT_EQ(dialog->GetSlider(0)->value(), 9);  // the spacing it was reopened with
  EXPECT_EQ(window->GetGridSpacing(0).XDivisions(), 9);
  // A dialog comes into being when it is first opened, and the polar one was not opened here.
  EXPECT_EQ(window->GetSpacingDialog(1), nullptr);
}

// Changes each stored part away from its default, saves, checks the kinds and counts of the
// fields, and restores into a second window. The two grids get different numbers and different
// dual flags, so values swapped between them would be noticed.
TEST_F(PanoscapeWindowTest, StateRoundTripsEveryField) {
  MessageRef empty = EmptyState();
  auto window = Open(empty.operator->());
  Entry(*window, "Show Page Group Controls")->trigger();
  Entry(*window, "Show Nodes")->trigger();
  window->ShowPolarSpacingDialog();
  window->GetSpacingDialog(1)->GetDualCheckBox()->setChecked(true);
  window->UpdateGridSpacing(0, PanoscapeGridSpacing(3, 2, 9, 4));
  window->UpdateGridSpacing(1, PanoscapeGridSpacing(11, 7, 6, 1));
  const uint32_t bits = window->GetDisplayBits();

  MessageRef saved = EmptyState();
  ASSERT_EQ(window->SaveState(*saved), 0);
  // The stored forms another program reads: field kinds and counts.
  EXPECT_EQ(saved->CountFieldItems("pnw_display2", kInt32TypeCode), 1u);
  EXPECT_EQ(saved->CountFieldItems("pnw_buses", kMessageTypeCode), 1u);
  EXPECT_EQ(saved->CountFieldItems("pnw_pg", kMessageTypeCode), 1u);
  EXPECT_EQ(saved->CountFieldItems("pnw_gs0_gs", kInt8TypeCode), 4u);
  EXPECT_EQ(saved->CountFieldItems("pnw_gs1_gs", kInt8TypeCode), 4u);
  ASSERT_EQ(saved->CountFieldItems("pnw_adc", kBoolTypeCode), 2u);
  // Each starts as the opposite of what is expected, so a value that was not written could not
  // pass.
  bool dual0 = true, dual1 = false;
  ASSERT_EQ(saved->ReadBool("pnw_adc", 0, dual0), 0);
  ASSERT_EQ(saved->ReadBool("pnw_adc", 1, dual1), 0);
  EXPECT_FALSE(dual0);
  EXPECT_TRUE(dual1);

  auto restored = Open(saved.operator->());
  EXPECT_EQ(restored->GetDisplayBits(), bits);
  EXPECT_FALSE(restored->GetPageGroupView()->isHidden());
  EXPECT_FALSE(Entry(*restored, "Show Nodes")->isChecked());
  EXPECT_EQ(restored->GetGridSpacing(0), PanoscapeGridSpacing(3, 2, 9, 4));
  EXPECT_EQ(restored->GetGridSpacing(1), PanoscapeGridSpacing(11, 7, 6, 1));
  EXPECT_FALSE(restored->IsDualControls(0));
  EXPECT_TRUE(restored->IsDualControls(1));
  // The dual flags decide what is drawn: the Cartesian 3, 2, 9, 4 is drawn as 3, 2, 3, 2, while
  // the polar grid keeps its own Y pair.
  EXPECT_EQ(restored->GetEffectiveGridSpacing(0), PanoscapeGridSpacing(3, 2, 3, 2));
  EXPECT_EQ(restored->GetEffectiveGridSpacing(1), PanoscapeGridSpacing(11, 7, 6, 1));
  // A restored dialog flag only becomes the dialog's check box state when the dialog opens.
  restored->ShowPolarSpacingDialog();
  EXPECT_TRUE(restored->GetSpacingDialog(1)->IsDualChecked());
}

// Restores states that hold only some fields, or values out of range. What is absent must take its
// default, independently of the fields that are present.
TEST_F(PanoscapeWindowTest, PartialAndForeignStatesRestoreWithDefaults) {
  // Appends in the given order, which is the order in which the four spacing values are read back.
  const auto spacingField = [](Message& m, const char* name, std::vector<int8_t> values) {
    for (int8_t v : values) ASSERT_EQ(m.AppendInt8(name, v), 0);
  };
  const struct {
    const char* name;
    std::function<void(Message&)> fill;
    PanoscapeGridSpacing cartesian;
    PanoscapeGridSpacing polar;
    bool dual0;
    bool dual1;
  } cases[] = {
      {"polar fields only", [&](Message& m) { spacingField(m, "pnw_gs1_gs", {8, 2, 4, 1}); },
       PanoscapeGridSpacing(20, 5, 20, 5), PanoscapeGridSpacing(8, 2, 4, 1), false, false},
      {"one dual value", [](Message& m) { ASSERT_EQ(m.AppendBool("pnw_adc", true), 0); },
       PanoscapeGridSpacing(), PanoscapeGridSpacing(), true, false},
      // Layouts from the cue server are outside input: bytes past the sliders' ranges
      // (and negative ones, read as large) come back at the maximum; 0 stays 0.
      {"bytes above the slider ranges",
       [&](Message& m) {
         // The limits are 25 for the first value of each pair and 10 for the second. So 26 becomes
         // 25 and 11 becomes 10; int8_t(200) is read as 200 and becomes 25, and -1 is read as 255
         // and becomes 10. The polar values lie on or within the limits and come back unchanged.
         spacingField(m, "pnw_gs0_gs", {26, 11, int8_t(200), -1});
         spacingField(m, "pnw_gs1_gs", {0, 10, 25, 0});
       },
       PanoscapeGridSpacing(25, 10, 25, 10), PanoscapeGridSpacing(0, 10, 25, 0), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRef state = EmptyState();
    c.fill(*state);
    auto window = Open(state.operator->());
    // None of the cases has a display field, so the word must be the default one each time.
    EXPECT_EQ(window->GetDisplayBits(), 0xFFE47F7Fu);
    EXPECT_EQ(window->GetGridSpacing(0), c.cartesian);
    EXPECT_EQ(window->GetGridSpacing(1), c.polar);
    EXPECT_EQ(window->IsDualControls(0), c.dual0);
    EXPECT_EQ(window->IsDualControls(1), c.dual1);
  }
}

}  // namespace
}  // namespace msgkit

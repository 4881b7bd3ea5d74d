// CaptureWindowCueServerTest.cpp — the capture window on the real cue server and mixer daemon: start-up, the default project's subcue types, cues edited by a second client.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "cued/CueServerProcessSupport.h"
#include "db/AccessPolicyTable.h"
#include "db/OrvParameterSet.h"
#include "db/ReelixDeckData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/PeerProcess.h"
#include "support/PythonPeer.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/ParameterSetContentsEditor.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "qtsupport/OrvListWidget.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/CaptureSelectionWatcher.h"
#include "windows/cues/ChannelSelector.h"
#include "windows/cues/ParameterSetItem.h"
#include "db/OrvChannelSet.h"
#include "widgets/ChannelSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/ServerListener.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// The window under test talks to a real cue server, while the mixer is a listener that accepts the
// connection and sends nothing. Tests therefore supply mixer data by calling the window's
// receiving methods, and cue data by letting a second client edit the server through RunScenario.
// Results from the server arrive as events, so they are awaited with WaitForGui. Enabled states
// and captions are read after RunStatusUpdate.
class CaptureWindowCueServerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // The order matters. The address translator is global and is set before anything uses addresses.
  // HOME is redirected before the processes and the window start. The ports have to be known
  // before ConnectTo, and the cue port is known once StartAll has run.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    SetAddressProtocolTranslator(&translator_);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-capture", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<CaptureWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    uint16_t windowCuePort = cuePort_;
    // A failed ASSERT inside the hook only returns from the hook. The wrapper makes it end SetUp
    // as well, so the window does not connect to a port where nobody listens.
    ASSERT_NO_FATAL_FAILURE(PortForTheWindow(windowCuePort));
    window_->SetPortBases(mixerListener_.Port(), windowCuePort);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    // Tests look up boxes by name at once, so the wait is for the type boxes as well as for the
    // download flag.
    ASSERT_TRUE(WaitForGui([&] { return window_->AreTablesDownloaded() && TotalBoxes() > 0; }))
        << "connected " << window_->IsAutomationConnected() << " downloaded " << window_->AreTablesDownloaded()
        << " boxes " << TotalBoxes() << " type rows " << window_->GetSubcueTypesTable()->GetNumRows() << "\n"
        << cued_->Output();
    // The mixer stand-in sends no configuration: give the window one that maps every wildcard.
    window_->UpdateWindowStatus();
    // Counted after a status update and before the configuration arrives. One test checks this
    // number, and it cannot be taken later because the next lines enable the boxes.
    for (const auto& [category, box] : Boxes()) usableBeforeConfiguration_ += box->isEnabled() ? 1 : 0;
    // The configuration comes in through the same call that delivers a mixer value. The default
    // address passed as `missing` matches no dimension, so none is left out. An enabled "Input
    // Levels" box is the sign that the configuration took effect.
    window_->ControlPointValueUpdated(kCaptureConfigAddress, ControlPointValue(ConfigMapping(ControlPointAddress())));
    ASSERT_TRUE(WaitForGui([&] { return BoxNamed("Input Levels")->isEnabled(); }));
  }
  // The window goes while its server is still running. The translator is unset last, because it is
  // a member of this fixture and the global pointer must not outlive it.
  void TearDown() override {
    window_.reset();
    CueServerProcessFixture::TearDown();
    SetAddressProtocolTranslator(nullptr);
  }
  /// The cue port the window connects to: the cue server's own unless a fixture puts
  /// something between them.
  virtual void PortForTheWindow(uint16_t&) {}

  // A configuration with channels 0-`last` for every wildcard of the project's control-point
  // sets but `missing`.
  ConfigRef ConfigMapping(const ControlPointAddress& missing, int16_t last = 7) const {
    // The wildcards are gathered from the project itself: each row of the sets table, each pattern
    // of the set, each dimension of the pattern. With the default `last` of 7 a dimension maps to
    // channels 0-7, which the window shows as 1-8. Leaving one dimension out makes the sets that
    // use it unresolvable. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    ConfigRef config(new Config);
    IndexRangeSet channels;
    EXPECT_EQ(channels.AppendRange(IndexRange(0, last)), 0);
    ParameterSetsTableWidget* sets = window_->GetParameterSetsTable();
    for (int32_t row = 0; row < sets->GetNumRows(); ++row) {
      const auto* set = static_cast<const OrvParameterSet*>(sets->FindRowItem(sets->GetRowID(row)));
      for (uint32_t i = 0; set != nullptr && i < set->GetContents().GetNumItems(); ++i) {
        const Queue<ControlPointAddress>* dimensions = set->GetContents()[i].GetWildcardDimensions();
        for (uint32_t d = 0; dimensions != nullptr && d < dimensions->GetNumItems(); ++d) {
          if ((*dimensions)[d] != missing) EXPECT_EQ(config->PutSingleMapping((*dimensions)[d], channels), 0);
        }
      }
    }
    return config;
  }
  void RunStatusUpdate() {
    window_->UpdateWindowStatus();
  }

  int TotalBoxes() const {
    int count = 0;
    for (const auto& [name, category] : window_->GetCategories()) count += int(category->GetTypes().size());
    return count;
  }
  std::vector<QString> ChooserTexts() const {
    std::vector<QString> texts;
    for (int i = 0; i < window_->GetCueChooser()->count(); ++i) texts.push_back(window_->GetCueChooser()->itemText(i));
    return texts;
  }
  // Returns the first box with this text, or null. The text is the bare type name without any
  // channel suffix.
  SubcueTypeItem* BoxNamed(const QString& name) const {
    for (const auto& [category, box] : Boxes()) {
      if (box->text() == name) return box;
    }
    return nullptr;
  }
  std::vector<std::pair<QString, SubcueTypeItem*>> Boxes() const {
    std::vector<std::pair<QString, SubcueTypeItem*>> boxes;
    for (const auto& [name, category] : window_->GetCategories()) {
      for (const auto& [id, box] : category->GetTypes()) boxes.emplace_back(name, box);
    }
    return boxes;
  }
  // Finds the id by comparing pointers, since an id is the key beside the box in its category.
  // Gives -1 for a box that is in no category.
  int32_t TypeIdOf(const SubcueTypeItem* wanted) const {
    for (const auto& [name, category] : window_->GetCategories()) {
      for (const auto& [id, box] : category->GetTypes()) {
        if (box == wanted) return id;
      }
    }
    return -1;
  }

  // The translator is declared first and the window last, so the window is destroyed before the
  // pool, the listener and the translator that it works with.
  const Zeb9AddressProtocolTranslator translator_;
  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: these tests look at the cue server's side
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<CaptureWindow> window_;
  int usableBeforeConfiguration_ = 0;
};

TEST_F(CaptureWindowCueServerTest, OpensWithItsControlsAndTheDefaultProjectsTypes) {
  QSize size;
  window_->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(720, 800));
  std::vector<QString> tabs;
  for (int i = 0; i < window_->GetTabWidget()->count(); ++i) tabs.push_back(window_->GetTabWidget()->tabText(i));
  EXPECT_EQ(tabs, (std::vector<QString>{"Capture", "Subcue Types", "Control Point Sets", "Index Sets"}));
  std::vector<QString> actions;
  for (int i = 0; i < window_->GetActionList()->count(); ++i) actions.push_back(window_->GetActionList()->itemText(i));
  EXPECT_EQ(actions, (std::vector<QString>{"Capture New (F3/F4)", "Capture Differences (F2)", "Update Subcues (F1)"}));
  EXPECT_EQ(ChooserTexts().front(), "(Create New Cue)");
  // Exactly one sort entry may be checked, and it is the one for sorting by name.
  for (QAction* action : window_->GetCueSortMenu()->actions()) {
    EXPECT_EQ(action->isChecked(), action->text() == "Sort Cues By Name") << action->text().toStdString();
  }

  EXPECT_EQ(TotalBoxes(), 61);
  const auto& categories = window_->GetCategories();
  ASSERT_EQ(categories.count("trim"), 1u);
  std::vector<QString> trim;
  for (const auto& [id, box] : categories.at("trim")->GetTypes()) trim.push_back(box->text());
  EXPECT_NE(std::find(trim.begin(), trim.end(), "Input Scales"), trim.end());
  EXPECT_NE(std::find(trim.begin(), trim.end(), "Phantom Power"), trim.end());
  // Within each category the boxes follow the display order.
  for (const auto& [name, category] : categories) {
    // The loop starts at 1 and compares each box with the one before it. Equal sort keys are
    // allowed.
    for (size_t i = 1; i < category->GetTypes().size(); ++i) {
      EXPECT_LE(category->GetTypes()[i - 1].second->GetSortKey(), category->GetTypes()[i].second->GetSortKey()) << name.toStdString();
    }
  }

  // The show actions follow the two fixed entries, in name order.
  const QList<QAction*> menu = window_->GetDisplayMenu()->actions();
  // The menu starts with a submenu and a separator, followed by one entry per category. With five
  // categories it would have seven entries. The categories are walked in map order, which is the
  // name order the entries must have.
  ASSERT_EQ(size_t(menu.size()), 2 + categories.size());
  EXPECT_NE(menu[0]->menu(), nullptr);
  EXPECT_TRUE(menu[1]->isSeparator());
  size_t i = 2;
  for (const auto& [name, category] : categories) {
    EXPECT_EQ(menu[qsizetype(i++)]->text(), QString("Show '%1' Category").arg(name));
  }
}

TEST_F(CaptureWindowCueServerTest, CuesEditedElsewhereMoveTheChooserAndTheCurrentCue) {
  RunScenario("capture_two_cues");
  ASSERT_TRUE(WaitForGui([&] { return ChooserTexts().size() == 3; })) << cued_->Output();
  EXPECT_EQ(ChooserTexts(), (std::vector<QString>{"(Create New Cue)", "#0. Cue 0", "#2. Cue 2"}));
  // Cues 0 and 2 exist, so the gap at 1 provides the name proposed for a new cue.
  EXPECT_EQ(window_->GetNameField()->text(), "Cue 1");  // the first free name

  // Typed texts of the new cue come back when the current cue is deleted elsewhere.
  window_->GetNameField()->setText("Opening");
  window_->GetCommentField()->setText("house lights");
  // The argument is the position in the chooser and not a cue id. Position 0 is the new-cue entry,
  // so position 2 is the second cue, which here also has the id 2.
  window_->SelectedCueChanged(2);
  ASSERT_EQ(window_->GetCurrentCueId(), 2);
  EXPECT_EQ(window_->GetNameField()->text(), "Cue 2");
  RunScenario("capture_delete_cue2");
  ASSERT_TRUE(WaitForGui([&] { return ChooserTexts().size() == 2; })) << cued_->Output();
  EXPECT_EQ(window_->GetCurrentCueId(), -1);
  EXPECT_EQ(window_->GetCueChooser()->currentIndex(), 0);
  EXPECT_EQ(window_->GetNameField()->text(), "Opening");
  EXPECT_EQ(window_->GetCommentField()->text(), "house lights");

  // An awaited cue is chosen when it arrives.
  window_->SetCurrentCue(12, true, false);
  // Cue 12 does not exist yet. The current cue therefore stays at -1 and the id is kept as the
  // awaited one, which is cleared again when the cue arrives and is chosen.
  EXPECT_EQ(window_->GetCurrentCueId(), -1);
  EXPECT_EQ(window_->GetAwaitedCueId(), 12);
  RunScenario("capture_cue12");
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCurrentCueId() == 12; })) << cued_->Output();
  EXPECT_EQ(window_->GetAwaitedCueId(), -1);
  EXPECT_EQ(window_->GetNameField()->text(), "Twelve");
}

TEST_F(CaptureWindowCueServerTest, CuesSortByTheChosenMethodAndEditsGoBackAsModifyCue) {
  RunScenario("capture_sort_cues");
  ASSERT_TRUE(WaitForGui([&] { return ChooserTexts().size() == 4; })) << cued_->Output();
  // Letter case is ignored: a plain byte comparison would put "Beta" before "alpha".
  EXPECT_EQ(ChooserTexts(), (std::vector<QString>{"(Create New Cue)", "#6. alpha", "#7. Beta", "#5. gamma"}));
  // Method 0 sorts by id and method 1 by name.
  window_->SetCueSortMethod(0);
  EXPECT_EQ(window_->GetSortedCueIds(), (std::vector<int32_t>{5, 6, 7}));
  for (QAction* action : window_->GetCueSortMenu()->actions()) {
    EXPECT_EQ(action->isChecked(), action->text() == "Sort Cues By ID");
  }
  window_->SetCueSortMethod(1);

  window_->SelectedCueChanged(1);  // alpha
  ASSERT_EQ(window_->GetCurrentCueId(), 6);
  window_->GetCommentField()->setText("new comment");
  // The signal is emitted by hand in place of an operator who finishes typing.
  Q_EMIT window_->GetCommentField()->TextUpdated("new comment");
  // The wait looks at the cue record and not at the text field, which holds the new text already.
  ASSERT_TRUE(WaitForGui([&] {
    const OrvCue* cue = window_->FindCue(6);
    return cue != nullptr && QString::fromUtf8(cue->GetComment().Cstr()) == "new comment";
  })) << cued_->Output();
  EXPECT_STREQ(window_->FindCue(6)->GetName().Cstr(), "alpha");  // the name went back unchanged
  EXPECT_EQ(window_->GetCurrentCueId(), 6);
  // The edit changed the comment and not the name, so the cue keeps its place in the sorted
  // chooser and its selection.
  EXPECT_EQ(window_->GetCueChooser()->currentIndex(), 1);
}

TEST_F(CaptureWindowCueServerTest, ATypeMovedToAnotherCategoryKeepsCheckDataAndUnderline) {
  SubcueTypeItem* box = BoxNamed("Input Scales");
  ASSERT_NE(box, nullptr);
  const int32_t id = TypeIdOf(box);
  box->setChecked(true);
  // The box is given the three things that must survive the move: a check, an underline and its
  // control point sets. The number of sets is noted for the comparison afterwards.
  SetCheckedAndFont(box, true, true);
  const size_t controlPointSets = box->GetControlPointSetIDs().GetNumItems();

  OrvSubcueTypeHeader header;
  header.SetName("Input Scales");
  header.SetCategory("zz moved");
  header.SetDisplayOrder(box->GetSortKey());
  MessageRef message = GetMessageFromPool();
  ASSERT_EQ(header.SaveToMessage(*message), 0);
  // The header is written to the type's node on the server, so the window learns of the new
  // category as it would from another client's edit. The header repeats the name and the display
  // order, so the category is what changes.
  ASSERT_EQ(window_->GetAutomationGateway().SetNodeData(String(("default/stypes/" + std::to_string(id)).c_str()),
                                                        message, 0, nullptr, nullptr),
            0);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCategories().count("zz moved") == 1; })) << cued_->Output();
  // The box is looked up again by id. The old pointer is not used after the move, because the type
  // may have a different box in its new category.
  SubcueTypeItem* moved = window_->FindSubcueTypeItem(id);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(moved->isChecked());
  EXPECT_TRUE(moved->font().underline());
  EXPECT_EQ(moved->GetControlPointSetIDs().GetNumItems(), controlPointSets);
  EXPECT_EQ(window_->GetDisplayMenu()->actions().back()->text(), "Show 'zz moved' Category");

  // Moving it on empties "zz moved", which goes with its menu entry.
  header.SetCategory("trim");
  // The first message was handed to the gateway by reference, so the second save goes into a new
  // one and leaves the first unchanged.
  message = GetMessageFromPool();
  ASSERT_EQ(header.SaveToMessage(*message), 0);
  ASSERT_EQ(window_->GetAutomationGateway().SetNodeData(String(("default/stypes/" + std::to_string(id)).c_str()),
                                                        message, 0, nullptr, nullptr),
            0);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCategories().count("zz moved") == 0; })) << cued_->Output();
  EXPECT_NE(window_->GetDisplayMenu()->actions().back()->text(), "Show 'zz moved' Category");
}

// Stands in for the application as the source of modifier keys, so a click made by the test counts
// as a Ctrl-click. It is installed through a global pointer to a local object, so each test puts
// the application back before the object goes out of scope.
class CtrlHeld : public IControlChangeModifiersProvider {
 public:
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return kModifierCtrl; }
};

// A Ctrl-click on one category's master button reaches the other categories too, except hidden
// ones, and it skips disabled boxes. The test hides the first category, clicks in the second and
// disables one box in the last.
TEST_F(CaptureWindowCueServerTest, CtrlOnAMasterButtonSetsEveryVisibleCategory) {
  const auto& categories = window_->GetCategories();
  // At least three categories are needed so that the hidden, the clicked and the last one are
  // different.
  ASSERT_GE(categories.size(), 3u);
  SubcueCategory* hidden = categories.begin()->second;
  SubcueCategory* clicked = std::next(categories.begin())->second;
  hidden->GetShowAction()->trigger();  // hides it
  ASSERT_FALSE(hidden->isVisible());
  SubcueTypeItem* disabled = std::prev(categories.end())->second->GetTypes().front().second;
  disabled->setEnabled(false);

  CtrlHeld ctrl;
  SetControlChangeModifiersProvider(&ctrl);  // as if the last input event held Ctrl
  clicked->GetMasterButton()->click();
  SetControlChangeModifiersProvider(msgkit_test::TestApplication());
  for (const auto& [name, category] : categories) {
    for (const auto& [id, box] : category->GetTypes()) {
      SCOPED_TRACE(box->text().toStdString());
      // The expected state is worked out for each box: checked unless its category is hidden or
      // the box itself cannot be used.
      EXPECT_EQ(box->isChecked(), category != hidden && box != disabled && box->isEnabled());
    }
  }
  // A plain click unchecks only its own category.
  clicked->GetMasterButton()->click();
  for (const auto& [id, box] : clicked->GetTypes()) EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(std::prev(categories.end())->second->GetTypes().back().second->isChecked());
}

TEST_F(CaptureWindowCueServerTest, ContainedTypesAreMarkedByTheirFieldNamesOnly) {
  RunScenario("capture_two_cues");
  ASSERT_TRUE(WaitForGui([&] { return ChooserTexts().size() == 3; })) << cued_->Output();
  window_->SelectedCueChanged(1);
  ASSERT_EQ(window_->GetCurrentCueId(), 0);
  // The values are cue entry numbers, not subcue ids: only the names may be read.
  MessageRef reply = GetMessageFromPool(MakeTypeCode("Crer"));
  MessageRef types = GetMessageFromPool();
  ASSERT_EQ(types->AppendInt32("Input Scales (1-8)", 0), 0);
  // 99999 is no valid subcue id, so code that read the values instead of the names would fail to
  // mark this type.
  ASSERT_EQ(types->AppendInt32("Phantom Power", 99999), 0);
  ASSERT_EQ(reply->AppendMessage("0", types), 0);
  (void)window_->HandleServerReply(reply);
  for (const auto& [category, box] : Boxes()) {
    const bool contained = box->text() == "Input Scales" || box->text() == "Phantom Power";
    SCOPED_TRACE(box->text().toStdString());
    EXPECT_EQ(box->font().underline(), contained);
    EXPECT_EQ(box->isChecked(), contained);
  }
  // Persistent selection: another cue changes only the underlines.
  window_->GetPersistentSelectBox()->setChecked(true);
  window_->SelectedCueChanged(2);
  EXPECT_TRUE(BoxNamed("Input Scales")->isChecked());
  EXPECT_FALSE(BoxNamed("Input Scales")->font().underline());
}

// A type box is usable when the wildcards of its control point sets can be resolved with the
// mixer's configuration. The test goes through the three situations: no configuration yet, a
// complete one, and one that lacks a dimension.
TEST_F(CaptureWindowCueServerTest, TypeBoxesAreUsableOnlyWithAConfigurationThatResolvesTheirSets) {
  SubcueTypeItem* inputs = BoxNamed("Input Levels");
  SubcueTypeItem* aux = BoxNamed("Aux Levels");
  ASSERT_NE(aux, nullptr);
  EXPECT_TRUE(aux->isEnabled());
  EXPECT_EQ(usableBeforeConfiguration_, 0);  // until the first configuration, nothing can be checked
  // An unset value keeps the configuration in use.
  window_->ControlPointValueUpdated(kCaptureConfigAddress, ControlPointValue());
  RunStatusUpdate();
  EXPECT_TRUE(window_->GetConfig());
  EXPECT_TRUE(aux->isEnabled());
  // A configuration without inputs leaves the input types off and the aux types on.
  const auto* inputLevels = static_cast<const OrvParameterSet*>(
      window_->GetParameterSetsTable()->FindRowItem(inputs->GetControlPointSetIDs()[0]));
  ASSERT_NE(inputLevels, nullptr);
  ASSERT_NE(inputLevels->GetContents()[0].GetWildcardDimensions(), nullptr);
  // The input dimension is taken from the first pattern of the first set of "Input Levels", so the
  // test needs no fixed address for it.
  const ControlPointAddress inputDimension = (*inputLevels->GetContents()[0].GetWildcardDimensions())[0];
  window_->ControlPointValueUpdated(kCaptureConfigAddress, ControlPointValue(ConfigMapping(inputDimension)));
  RunStatusUpdate();
  EXPECT_FALSE(inputs->isEnabled());
  EXPECT_TRUE(aux->isEnabled());
  // The set's row in the check list says it does not resolve.
  ASSERT_NE(window_->FindParameterSetItem(inputs->GetControlPointSetIDs()[0]), nullptr);
  EXPECT_FALSE(window_->FindParameterSetItem(inputs->GetControlPointSetIDs()[0])->IsUsable());
  EXPECT_TRUE(window_->FindParameterSetItem(aux->GetControlPointSetIDs()[0])->IsUsable());
}

TEST_F(CaptureWindowCueServerTest, TheFocusedTypeShowsItsSetsAndWritesCheckChangesBack) {
  RunScenario("capture_unlocked_type");
  ASSERT_TRUE(WaitForGui([&] { return window_->FindSubcueTypeItem(90) != nullptr; })) << cued_->Output();
  OrvTableWidget* types = window_->GetSubcueTypesTable();
  // Gives the table row that shows a type id, or -1. Rows and ids are different numbers, and
  // selectRow needs the row.
  auto rowOf = [&](int32_t id) {
    for (int32_t r = 0; r < types->GetNumRows(); ++r) {
      if (types->GetRowID(r) == id) return r;
    }
    return -1;
  };
  ASSERT_TRUE(WaitForGui([&] { return rowOf(90) >= 0; }));
  // A bystander window on the same server sees what this one writes.
  CaptureWindow bystander(Queue<String>(), kAllWindowTypesAllowed);
  bystander.SetConnectionMaster(&pool_);
  bystander.SetPortBases(mixerListener_.Port(), cuePort_);
  bystander.SetHostDaemonPort(1);
  bystander.InitializeWindow();
  bystander.ConnectTo("127.0.0.1");
  ASSERT_TRUE(WaitForGui([&] { return bystander.FindSubcueTypeItem(90) != nullptr; }));

  window_->GetTabWidget()->setCurrentIndex(1);  // laid out while the lists are hidden
  ASSERT_TRUE(WaitForGui([&] { return types->isVisible() && types->width() > 0; }));
  // A layout saved while they were hidden gives them no room.
  for (QWidget* pane : std::initializer_list<QWidget*>{window_->GetParameterSetList(), window_->GetChannelSelectorList()}) {
    auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // The second pane is given no width or height. The window has to give it room itself when the
    // list is shown, or the operator would see an empty area.
    splitter->setSizes({500, 0});
  }
  types->selectRow(rowOf(90));
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFocusedSubcueType() == 90; }));
  EXPECT_FALSE(window_->GetParameterSetList()->isHidden());
  // Hidden since the window opened, both lists still get room when they show.
  EXPECT_TRUE(WaitForGui([&] {
    return window_->GetParameterSetList()->width() > 0 && window_->GetChannelSelectorList()->height() > 0;
  }));
  // The added type 90 contains sets 0 and 1, so set 2 is the one that must be unchecked.
  for (int32_t id : {0, 1, 2}) {
    ASSERT_NE(window_->FindParameterSetItem(id), nullptr);
    EXPECT_EQ(window_->FindParameterSetItem(id)->IsRowChecked(), id < 2) << id;
  }
  // Whether a row may be changed is worked out in the status update, so the item flags are read
  // after it.
  RunStatusUpdate();
  const auto enabled = [&](int32_t id) { return (window_->FindParameterSetItem(id)->flags() & Qt::ItemIsEnabled) != 0; };
  EXPECT_TRUE(enabled(1));  // unlocked, permitted, resolvable

  window_->FindParameterSetItem(1)->setCheckState(Qt::Unchecked);
  // The window's own box loses set 1 at once. The wait that follows checks that the server passed
  // on the same list, with set 0 alone.
  EXPECT_EQ(window_->FindSubcueTypeItem(90)->GetControlPointSetIDs().GetNumItems(), 1u);
  ASSERT_TRUE(WaitForGui([&] {
    const Queue<int32_t>& ids = bystander.FindSubcueTypeItem(90)->GetControlPointSetIDs();
    return ids.GetNumItems() == 1 && ids[0] == 0;
  })) << cued_->Output();

  // A locked type shows its sets but may not change them; two types focus none.
  types->selectRow(rowOf(0));
  // Type 0 belongs to the default project and is locked, so its sets are shown but their rows are
  // disabled.
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFocusedSubcueType() == 0; }));
  RunStatusUpdate();
  EXPECT_FALSE(enabled(0));
  (void)types->SelectAll();
  // With several types selected the focus is -1, since the list could not show the sets of more
  // than one type.
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFocusedSubcueType() == -1; }));
  EXPECT_TRUE(window_->GetParameterSetList()->isHidden());
}

TEST_F(CaptureWindowCueServerTest, TheSetEditorShowsTheOneSelectedSet) {
  OrvTableWidget* sets = window_->GetParameterSetsTable();
  ParameterSetContentsEditor* editor = window_->GetParameterSetEditor();
  const auto* set = static_cast<const OrvParameterSet*>(sets->FindRowItem(sets->GetRowID(0)));
  ASSERT_NE(set, nullptr);
  ASSERT_TRUE(set->IsLocked());  // the default project's sets
  sets->selectRow(0);
  ASSERT_TRUE(WaitForGui([&] { return !editor->isHidden() && editor->IsReadOnly(); }));
  // A separate editor, filled directly from the stored set, supplies the text to expect. The test
  // therefore does not depend on how patterns are written out.
  ParameterSetContentsEditor expected;
  expected.SetContents(set->GetContents());
  EXPECT_EQ(editor->GetPatternsText(false), expected.GetPatternsText(false));
  EXPECT_FALSE(editor->GetPatternsText(false).isEmpty());
  (void)sets->SelectAll();
  ASSERT_TRUE(WaitForGui([&] { return editor->isHidden(); }));
  EXPECT_EQ(editor->GetPatternsText(false), expected.GetPatternsText(false));  // two sets leave it as it was
}

// The test moves through the conditions one at a time: no type checked, differences without an
// existing cue, rules that would change nothing, and back to an allowed state. Each step ends with
// a status update, because the button's state is decided there.
TEST_F(CaptureWindowCueServerTest, CaptureIsOfferedOnlyForAnActionThatCanChangeSomething) {
  ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }));
  QPushButton* capture = window_->GetCaptureButton();
  RunStatusUpdate();
  EXPECT_EQ(capture->text(), "Click to Capture New");
  EXPECT_FALSE(capture->isEnabled());  // no type checked
  BoxNamed("Aux Levels")->setChecked(true);
  RunStatusUpdate();
  EXPECT_TRUE(capture->isEnabled());
  // One checked type is enough to turn the master button to its unchecking side. The ampersand in
  // the text marks the shortcut letter.
  EXPECT_TRUE(window_->GetGlobalSelectButton()->isChecked());
  EXPECT_EQ(window_->GetGlobalSelectButton()->text(), "Unchec&k all Subcue Types");

  // Differences into the new-cue entry: nothing to differ from.
  window_->GetActionList()->setCurrentIndex(1);
  RunStatusUpdate();
  EXPECT_EQ(capture->text(), "Click to Capture Differences");
  EXPECT_FALSE(capture->isEnabled());
  EXPECT_TRUE(window_->GetAddToCueListBox()->isEnabled());  // the default project has a cue list

  // An existing cue: allowed, but not with rules that keep only the old points and values.
  RunScenario("capture_two_cues");
  ASSERT_TRUE(WaitForGui([&] { return ChooserTexts().size() == 3; })) << cued_->Output();
  // Without persistent selection, choosing a cue would replace the checks with the types that the
  // cue contains. "Aux Levels" would be lost, and Capture would then be disabled for a different
  // reason.
  window_->GetPersistentSelectBox()->setChecked(true);  // the checked type stays with another cue
  window_->SelectedCueChanged(1);
  RunStatusUpdate();
  EXPECT_TRUE(capture->isEnabled());
  // The yellow name field marks that an existing cue is about to be changed. Choosing the new-cue
  // entry at the end of the test takes the colour away.
  EXPECT_EQ(window_->GetNameField()->palette().color(QPalette::Base), QColor(Qt::yellow));
  EXPECT_FALSE(window_->GetAddToCueListBox()->isEnabled());  // only a new cue joins a list
  // The list positions are the rule numbers: 3 keeps the old control points only and 1 prefers the
  // old values. Together they would leave the cue as it is, while either one with another partner
  // is allowed.
  window_->GetControlPointRuleList()->setCurrentIndex(3);
  window_->GetValueRuleList()->setCurrentIndex(1);
  RunStatusUpdate();
  EXPECT_FALSE(capture->isEnabled());
  window_->GetValueRuleList()->setCurrentIndex(0);
  RunStatusUpdate();
  EXPECT_TRUE(capture->isEnabled());
  EXPECT_EQ(window_->GetPageStack()->currentIndex(), 0);  // idle: the set-up page

  window_->SelectedCueChanged(0);
  RunStatusUpdate();
  EXPECT_NE(window_->GetNameField()->palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST_F(CaptureWindowCueServerTest, APolicyThatDeniesEditingCuesTakesCaptureAway) {
  ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }));
  BoxNamed("Aux Levels")->setChecked(true);
  RunStatusUpdate();
  ASSERT_TRUE(window_->GetCaptureButton()->isEnabled());
  RunScenario("capture_deny_edit_cues");
  // The new policy arrives as an event, and the button follows at the next status update. The
  // condition therefore runs an update on each turn before it looks at the button.
  EXPECT_TRUE(WaitForGui([&] {
    window_->UpdateWindowStatus();
    return !window_->GetCaptureButton()->isEnabled();
  })) << cued_->Output();
}

TEST_F(CaptureWindowCueServerTest, ADeniedCueListEditTakesCaptureAwayOnlyForACueThatJoinsAList) {
  ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }));
  BoxNamed("Aux Levels")->setChecked(true);
  window_->GetAddToCueListBox()->setChecked(true);
  RunStatusUpdate();
  ASSERT_TRUE(window_->GetCaptureButton()->isEnabled());
  // The peer is told as a number which privilege to deny. It connects directly to the cue server,
  // and its exit code shows whether the change was accepted.
  msgkit_test::PythonPeer deny(cued_process_test::kCuedClient, "capture_deny_privilege", cuePort_,
                               {std::to_string(int32_t(Privilege::kEditCueLists))});
  ASSERT_TRUE(deny.Started());
  ASSERT_EQ(deny.Finish(), 0) << deny.Output();
  EXPECT_TRUE(WaitForGui([&] {
    window_->UpdateWindowStatus();
    return !window_->GetCaptureButton()->isEnabled();
  })) << cued_->Output();
  // A cue that joins no list needs no cue-list privilege.
  window_->GetAddToCueListBox()->setChecked(false);
  RunStatusUpdate();
  EXPECT_TRUE(window_->GetCaptureButton()->isEnabled());
}

// Editing a type and using it are separate rights. Without the edit privilege the check rows and
// the channel selectors are disabled, but the type stays focused and its box can still be checked
// for a capture.
TEST_F(CaptureWindowCueServerTest, WithoutEditSubcueTypesTheFocusedTypeKeepsItsSetsAndSelectors) {
  RunScenario("capture_unlocked_type");
  OrvTableWidget* types = window_->GetSubcueTypesTable();
  int32_t row = -1;
  ASSERT_TRUE(WaitForGui([&] {
    for (int32_t r = 0; r < types->GetNumRows(); ++r) {
      if (types->GetRowID(r) == 90) row = r;
    }
    return row >= 0 && window_->FindSubcueTypeItem(90) != nullptr;
  }));
  types->selectRow(row);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFocusedSubcueType() == 90; }));
  const auto enabled = [&](int32_t id) { return (window_->FindParameterSetItem(id)->flags() & Qt::ItemIsEnabled) != 0; };
  RunStatusUpdate();
  ASSERT_TRUE(enabled(1));
  ASSERT_TRUE(window_->GetChannelSelectorList()->isEnabled());

  msgkit_test::PythonPeer deny(cued_process_test::kCuedClient, "capture_deny_privilege", cuePort_,
                               {std::to_string(int32_t(Privilege::kEditSubcueTypes))});
  ASSERT_TRUE(deny.Started());
  ASSERT_EQ(deny.Finish(), 0) << deny.Output();
  EXPECT_TRUE(WaitForGui([&] {
    window_->UpdateWindowStatus();
    return !window_->GetChannelSelectorList()->isEnabled();
  })) << cued_->Output();
  EXPECT_FALSE(enabled(1));
  // The type can still be chosen and captured.
  EXPECT_EQ(window_->GetFocusedSubcueType(), 90);
  EXPECT_TRUE(window_->FindSubcueTypeItem(90)->isEnabled());
}

TEST_F(CaptureWindowCueServerTest, TableButtonRowsFollowTheSelectionAndTheDeletePermission) {
  ASSERT_TRUE(WaitForGui([&] { return window_->IsAutomationConnected(); }));
  OrvTableWidget* table = window_->GetParameterSetsTable();
  // Number 2 matches the "Control Point Sets" tab, whose table the test selects in.
  QWidget* row = window_->GetTableButtonRow(2);
  ASSERT_NE(row, nullptr);
  auto button = [&](const char* name) { return row->findChild<QPushButton*>(QString::fromLatin1(name)); };
  table->clearSelection();
  RunStatusUpdate();
  EXPECT_TRUE(button("newbutton")->isEnabled());
  EXPECT_FALSE(button("dupbutton")->isEnabled());
  EXPECT_FALSE(button("delbutton")->isEnabled());
  // Find one set that may be deleted and one that may not (the default project's are locked).
  int32_t deletable = -1, kept = -1;
  for (int32_t r = 0; r < table->GetNumRows(); ++r) {
    const OrvDBObject* object = table->FindRowItem(table->GetRowID(r));
    ((object->GetPermissionBits() & 8) != 0 ? deletable : kept) = r;
  }
  // A locked set must exist for the test to mean anything. A deletable one is optional, so its
  // check is skipped when the project has none.
  ASSERT_GE(kept, 0);
  table->selectRow(kept);
  RunStatusUpdate();
  EXPECT_TRUE(button("dupbutton")->isEnabled());
  EXPECT_FALSE(button("delbutton")->isEnabled());
  if (deletable >= 0) {
    table->selectRow(deletable);
    RunStatusUpdate();
    EXPECT_TRUE(button("delbutton")->isEnabled());
  }
}

TEST_F(CaptureWindowCueServerTest, AnEditedUnlockedSetGoesBackAsModifyParameterSet) {
  RunScenario("capture_unlocked_set");
  OrvTableWidget* sets = window_->GetParameterSetsTable();
  int32_t row = -1;
  ASSERT_TRUE(WaitForGui([&] {
    for (int32_t r = 0; r < sets->GetNumRows(); ++r) {
      if (sets->GetRowID(r) == 90) row = r;
    }
    return row >= 0;
  })) << cued_->Output();
  // The set is looked up on each call and not kept as a pointer, because the object behind the row
  // may be replaced when the server sends the set back.
  const auto stored = [&] { return static_cast<const OrvParameterSet*>(sets->FindRowItem(90)); };
  const uint32_t before = stored()->GetContents().GetNumItems();
  ParameterSetContentsEditor* editor = window_->GetParameterSetEditor();
  ParameterSetContentsEditor shown;
  shown.SetContents(stored()->GetContents());
  sets->selectRow(row);
  // Waiting for the text makes sure that the editor holds this set before a pattern is added to
  // it.
  ASSERT_TRUE(WaitForGui([&] {
    return !editor->isHidden() && editor->GetPatternsText(false) == shown.GetPatternsText(false);
  }));
  EXPECT_FALSE(editor->IsReadOnly());  // unlocked: writable

  // A pattern added in the editor reaches the server, which sends the set back.
  Queue<IndexedBlockAddressSet> added;
  ASSERT_EQ(added.AppendItem(IndexedBlockAddressSet(ControlPointAddress(component::kSystem, component::kMute))), 0);
  ASSERT_TRUE(editor->AppendPatterns(added, true));
  // The editor locks itself after an edit, so a second edit cannot start from contents that the
  // server has not confirmed. This is checked before any event runs, since the server's answer
  // unlocks it again.
  EXPECT_TRUE(editor->IsReadOnly());  // until the set comes back
  ASSERT_TRUE(WaitForGui([&] { return stored() != nullptr && stored()->GetContents().GetNumItems() == before + 1; }))
      << cued_->Output();
  EXPECT_TRUE(WaitForGui([&] { return !editor->IsReadOnly(); }));
}

// The select key of one of the project's index sets.
ControlPointAddress KeyOfIndexSet(const CaptureWindow& window, int32_t id) {
  const auto* set = static_cast<const OrvChannelSet*>(window.GetIndexSetsTable()->FindRowItem(id));
  return set != nullptr ? set->GetIndexType() : ControlPointAddress();
}

// There is one selector per channel group, and it lives as long as the project has an index set
// for that group. Sets 0, 1 and 2 are the original ones for inputs, outputs and aux. The scenario
// adds the "main" sets 40 for inputs and 41 for outputs, and none for aux.
TEST_F(CaptureWindowCueServerTest, ChannelSelectorsFollowTheIndexSetsAndTheChoices) {
  const ControlPointAddress inputs = KeyOfIndexSet(*window_, 0), outputs = KeyOfIndexSet(*window_, 1),
                            aux = KeyOfIndexSet(*window_, 2);
  ChannelSelector* in = window_->FindChannelSelector(inputs);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetChosenIndexSet(), 0);  // its only set
  EXPECT_EQ(in->text(1), "All Channels");
  EXPECT_EQ(in->text(2), "1-8");  // every channel: what the configuration maps the key to
  EXPECT_TRUE(in->IsColumnReadOnly(2));
  RunScenario("capture_main_index_sets");
  ASSERT_TRUE(WaitForGui([&] { return in->GetNumIndexSets() == 2; })) << cued_->Output();
  EXPECT_EQ(in->GetChosenIndexSet(), 0);  // a second set changes no choice

  // Ctrl-choosing "Main Inputs" makes every other selector choose its own "main" set.
  CtrlHeld ctrl;
  SetControlChangeModifiersProvider(&ctrl);
  // The last argument is the id of the chosen set. With Ctrl held the choice spreads by name:
  // outputs have a "main" set too and go to 41, while aux has none and stays at 2.
  in->ChannelSetChosen(0, 0, 40);
  SetControlChangeModifiersProvider(msgkit_test::TestApplication());
  EXPECT_EQ(in->GetChosenIndexSet(), 40);
  EXPECT_EQ(window_->FindChannelSelector(outputs)->GetChosenIndexSet(), 41);
  EXPECT_EQ(window_->FindChannelSelector(aux)->GetChosenIndexSet(), 2);  // has none

  // The manual entry takes channels typed one-based.
  in->ChannelSetChosen(0, 0, kManualIndexSetChoice);
  EXPECT_EQ(in->text(1), "(Manual)");
  EXPECT_FALSE(in->IsColumnReadOnly(2));
  in->CellTextEdited(2, "1-8");
  // The operator types channels counted from 1 and the selector stores them counted from 0, so
  // "1-8" is kept as 0-7 and shown as "1-8" again.
  EXPECT_EQ(std::string(in->GetManualIndices().ToString(false, false).Cstr()), "0-7");
  EXPECT_EQ(in->text(2), "1-8");

  // A removed choice falls back to the manual indices; the last set takes the row away.
  window_->NodeDataUpdated("default/csets/41", MessageRef());
  ASSERT_NE(window_->FindChannelSelector(outputs), nullptr);
  EXPECT_EQ(window_->FindChannelSelector(outputs)->GetChosenIndexSet(), -1);
  window_->NodeDataUpdated("default/csets/1", MessageRef());
  EXPECT_EQ(window_->FindChannelSelector(outputs), nullptr);
}

TEST_F(CaptureWindowCueServerTest, TheFocusedTypesSelectorsShowAndItsChoiceIsWrittenBack) {
  RunScenario("capture_unlocked_type");
  OrvTableWidget* types = window_->GetSubcueTypesTable();
  auto rowOf = [&](int32_t id) {
    for (int32_t r = 0; r < types->GetNumRows(); ++r) {
      if (types->GetRowID(r) == id) return r;
    }
    return -1;
  };
  ASSERT_TRUE(WaitForGui([&] { return window_->FindSubcueTypeItem(90) != nullptr && rowOf(90) >= 0; }));
  CaptureWindow bystander(Queue<String>(), kAllWindowTypesAllowed);
  bystander.SetConnectionMaster(&pool_);
  bystander.SetPortBases(mixerListener_.Port(), cuePort_);
  bystander.SetHostDaemonPort(1);
  bystander.InitializeWindow();
  bystander.ConnectTo("127.0.0.1");
  ASSERT_TRUE(WaitForGui([&] { return bystander.FindSubcueTypeItem(90) != nullptr; }));

  const ControlPointAddress inputs = KeyOfIndexSet(*window_, 0), aux = KeyOfIndexSet(*window_, 2);
  ChannelSelector* in = window_->FindChannelSelector(inputs);
  ASSERT_NE(in, nullptr);
  // Selectors are shown for the focused type and hidden while there is none. For type 90 the
  // inputs appear, as its sets have input wildcards, and aux stays hidden.
  EXPECT_TRUE(in->isHidden());  // no type focused
  types->selectRow(rowOf(90));
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFocusedSubcueType() == 90; }));
  EXPECT_FALSE(in->isHidden());  // the type's input sets leave the inputs open
  EXPECT_TRUE(window_->FindChannelSelector(aux)->isHidden());

  in->ChannelSetChosen(0, 0, kManualIndexSetChoice);
  in->CellTextEdited(2, "1-8");
  // The choice is awaited in the second window, so it has been through the server. An index set id
  // of -1 stands for manual channels, and these are carried along as 0-7.
  ASSERT_TRUE(WaitForGui([&] {
    const IndexSelection* selection = bystander.FindSubcueTypeItem(90)->GetIndexSelections().GetValuePointer(inputs);
    return selection != nullptr && selection->indexSetId == -1 &&
           std::string(selection->manualIndices.ToString(false, false).Cstr()) == "0-7";
  })) << cued_->Output();
  // Unchecking the type's sets hides the selector again.
  for (int32_t id : {0, 1}) window_->FindParameterSetItem(id)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(in->isHidden());
}

// Resolving a pattern asks the capture lookup for the channels of each wildcard. The lookup starts
// from the configuration and, while a capture type is set, narrows the answer to the channels
// chosen for that type.
TEST_F(CaptureWindowCueServerTest, TheCaptureLookupNarrowsWildcardsByTheTypesChoice) {
  RunScenario("capture_unlocked_type");
  OrvTableWidget* types = window_->GetSubcueTypesTable();
  int32_t row = -1;
  ASSERT_TRUE(WaitForGui([&] {
    for (int32_t r = 0; r < types->GetNumRows(); ++r) {
      if (types->GetRowID(r) == 90) row = r;
    }
    return row >= 0 && window_->FindSubcueTypeItem(90) != nullptr;
  }));
  types->selectRow(row);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetFocusedSubcueType() == 90; }));
  const ParameterSetItem* labels = window_->FindParameterSetItem(0);
  ASSERT_NE(labels, nullptr);
  ASSERT_GT(labels->GetContents().GetNumItems(), 0u);
  const IndexedBlockAddressSet& pattern = labels->GetContents()[0];
  // Resolves the same pattern again with the lookup as it is now, and counts the addresses. An
  // unresolvable pattern counts as 0.
  auto resolvedSize = [&] {
    ControlPointAddressSetRef resolved;
    pattern.ResolveWildcards(resolved, &window_->GetCaptureLookup());
    return resolved ? resolved->GetSize() : 0u;
  };
  const uint32_t everyInput = resolvedSize();  // no current type: the configuration's eight inputs
  ASSERT_GT(everyInput, 0u);
  // The pattern resolves to a multiple of the eight inputs. This keeps the division below exact:
  // if it gives 8 addresses for eight inputs, three inputs give 8 / 8 * 3 = 3.
  ASSERT_EQ(everyInput % 8, 0u);

  ChannelSelector* in = window_->FindChannelSelector(KeyOfIndexSet(*window_, 0));
  ASSERT_NE(in, nullptr);
  in->ChannelSetChosen(0, 0, kManualIndexSetChoice);
  in->CellTextEdited(2, "2-4");
  // The choice has no effect until its type is made the current capture type. "2-4" is typed
  // counted from 1 and means channels 1 to 3.
  window_->SetCurrentCaptureType(90);
  EXPECT_EQ(resolvedSize(), everyInput / 8 * 3);  // inputs 2 to 4
  in->ChannelSetChosen(0, 0, 0);                  // "All Channels" restricts nothing
  EXPECT_EQ(resolvedSize(), everyInput);
  window_->SetCurrentCaptureType(-1);

  EXPECT_EQ(window_->GetCaptureLookup().GetSelectionMode(), kSelectionIgnored);
  window_->GetUseChannelSelectsButton()->click();
  EXPECT_EQ(window_->GetCaptureLookup().GetSelectionMode(), kSelectionWithinIndexSet);
}

// The watcher collects the console's select lights per channel group. Values come in one by one
// and take effect at ControlPointValueUpdatesDone, where the record's text is renewed and a change
// turns the "use channel selects" button on. A capture then takes its wildcards from the lit
// channels.
TEST_F(CaptureWindowCueServerTest, SelectLightsFollowTheConsolesSelects) {
  CaptureSelectionWatcher* watcher = window_->GetSelectionWatcher();
  QToolButton* useSelects = window_->GetUseChannelSelectsButton();
  const ControlPointAddress inputs = KeyOfIndexSet(*window_, 0);
  SelectSubscriptionRecord* record = watcher->FindRecord(inputs);
  ASSERT_NE(record, nullptr);
  // The group's key has its free components set to 0. The first of them is where the select
  // component goes, and the channel number follows it, so the select address is built without a
  // fixed layout.
  uint32_t selectAt = 0;
  while (inputs.GetComponent(selectAt) != 0) ++selectAt;
  auto select = [&](int16_t channel) {
    ControlPointAddress address = inputs;
    address.SetComponent(selectAt, component::kSelect);
    address.SetComponent(selectAt + 1, channel);
    return address;
  };
  const QString prefix = QString::fromUtf8(inputs.ToString(false).Cstr()) + ": ";
  EXPECT_EQ(record->text(), prefix + "*");

  // A select at position 0, or of a group without a record, changes nothing.
  watcher->ControlPointValueUpdated(ControlPointAddress(component::kSelect, 3), ControlPointValue(true));
  watcher->ControlPointValueUpdatesDone();
  EXPECT_FALSE(useSelects->isChecked());
  // Nor do the unlit selects that a new subscription reports first.
  for (int16_t channel : {0, 1, 2}) watcher->ControlPointValueUpdated(select(channel), ControlPointValue(false));
  watcher->ControlPointValueUpdatesDone();
  EXPECT_FALSE(useSelects->isChecked());
  EXPECT_EQ(record->text(), prefix + "*");
  RunStatusUpdate();
  EXPECT_FALSE(record->isEnabled());
  EXPECT_TRUE(record->isHidden());

  // Off and on again in one burst: the last value holds. Any change turns channel selects on.
  for (int16_t channel : {3, 4, 5, 9, 7}) watcher->ControlPointValueUpdated(select(channel), ControlPointValue(true));
  watcher->ControlPointValueUpdated(select(7), ControlPointValue(false));
  watcher->ControlPointValueUpdatesDone();
  EXPECT_EQ(record->text(), prefix + "4-6,10");
  EXPECT_TRUE(useSelects->isChecked());
  RunStatusUpdate();
  EXPECT_TRUE(record->isEnabled());
  EXPECT_FALSE(record->isHidden());
  Ref<IndexRangeSet> lit = watcher->GetSelectedIndices(inputs);
  ASSERT_TRUE(lit);
  EXPECT_EQ(std::string(lit->ToString(false, false).Cstr()), "3-5,9");
  // An unchecked record gives no channels, although its lights are still on. Checking it again
  // brings them back.
  record->setChecked(false);  // the operator leaves this group out
  EXPECT_FALSE(watcher->GetSelectedIndices(inputs));
  record->setChecked(true);
  // A capture's input wildcard takes the lit channels.
  const ParameterSetItem* labels = window_->FindParameterSetItem(0);
  ASSERT_NE(labels, nullptr);
  ControlPointAddressSetRef resolved;
  labels->GetContents()[0].ResolveWildcards(resolved, &window_->GetCaptureLookup());
  ASSERT_TRUE(resolved);
  ControlPointAddressSetRef everyInput;
  // The configuration lookup takes no notice of the selects, so it gives the full size to compare
  // with.
  labels->GetContents()[0].ResolveWildcards(everyInput, &window_->GetConfigurationLookup());
  ASSERT_TRUE(everyInput);
  // Channel 9 is lit but lies outside the configuration, so three of the eight inputs count.
  // Multiplying both sides avoids a division: 3 * 8 = 8 * 3.
  EXPECT_EQ(resolved->GetSize() * 8, everyInput->GetSize() * 3);  // lit 3-5 and 9: the configuration has 0-7

  // Without channel selects the records are off and give nothing.
  useSelects->click();
  RunStatusUpdate();
  EXPECT_FALSE(record->isEnabled());
  EXPECT_TRUE(record->isHidden());
  EXPECT_FALSE(watcher->GetSelectedIndices(inputs));

  // Hiding every category leaves no group to watch.
  for (const auto& [name, category] : window_->GetCategories()) category->GetShowAction()->trigger();
  EXPECT_EQ(watcher->FindRecord(inputs), nullptr);
}

// The mixer's answer to a capture request: input n's level at n/8 * scale, for inputs 0-7.
void AnswerInputLevels(CaptureWindow& window, const String& key, float scale) {
  Ref<ListAddressSet> addresses(CreateEmptyAddressSet(kListAddressSetTypeCode));
  Ref<ListValueSet> values(NewObject<ListValueSet>());
  ASSERT_TRUE(addresses && values);
  for (int16_t n = 0; n < 8; ++n) {
    ASSERT_EQ(addresses->GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kLevel, n)), 0);
    ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(float(n) / 8 * scale)), 0);
  }
  window.KeyedValuesReceived(key, ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
}

// A capture runs through states: 0 while the existing cue is fetched from the server, 1 while the
// mixer's answers are awaited, and 2 when nothing is running. For a new cue, state 0 is skipped.
// The cue is built and sent when the last pending answer has come in.
TEST_F(CaptureWindowCueServerTest, ACaptureOnTheNewCueEntryStoresANamedCueOfTheMixersValues) {
  SubcueTypeItem* box = BoxNamed("Input Levels");
  ASSERT_NE(box, nullptr);
  box->setChecked(true);
  window_->GetNameField()->setText("  Opening ");
  window_->GetCommentField()->setText("house");
  ASSERT_EQ(window_->Capture(), 0);
  EXPECT_EQ(window_->GetCaptureState(), 1);  // a new cue has nothing to retrieve
  const std::vector<String> keys = window_->GetPendingCaptureKeys();
  ASSERT_EQ(keys.size(), 1u);
  // A key is the number of the run and the number of the request within it, so the first request
  // of run 3 is "3,0". The run number is what lets a late answer to an earlier run be recognised.
  EXPECT_STREQ(keys[0].Cstr(), (std::to_string(window_->GetCaptureGeneration()) + ",0").c_str());
  EXPECT_EQ(window_->GetNameField()->text(), "");  // the next new cue starts blank
  RunStatusUpdate();
  EXPECT_EQ(window_->GetPageStack()->currentIndex(), 1);
  EXPECT_GT(window_->GetProgressBar()->maximum(), 0);
  EXPECT_EQ(window_->GetProgressBar()->value(), 0);
  // The chooser is locked during a run, so the target cue cannot change between the request and
  // the answer.
  EXPECT_FALSE(window_->GetCueChooser()->isEnabled());

  // An answer with an unknown key is dropped. The state stays at 1, and the real answer is still
  // awaited.
  AnswerInputLevels(*window_, String("0,0"), 1.0f);  // not a key of this run
  EXPECT_EQ(window_->GetCaptureState(), 1);
  AnswerInputLevels(*window_, keys[0], 1.0f);
  EXPECT_EQ(window_->GetCaptureState(), 2);
  EXPECT_TRUE(window_->GetPendingCaptureKeys().empty());
  ASSERT_TRUE(WaitForGui([&] { return window_->GetSortedCueIds().size() == 1; })) << cued_->Output();
  const OrvCue* cue = window_->FindCue(window_->GetSortedCueIds()[0]);
  ASSERT_NE(cue, nullptr);
  // The name was typed as "  Opening " and is stored without the surrounding blanks.
  EXPECT_STREQ(cue->GetName().Cstr(), "Opening");
  EXPECT_STREQ(cue->GetComment().Cstr(), "house");
  RunScenario("capture_window_opening");
  RunStatusUpdate();
  EXPECT_EQ(window_->GetPageStack()->currentIndex(), 0);
}

// The cue is captured once at full scale and then updated at half scale. The control point union
// with new values preferred lets the halved levels replace the old ones.
TEST_F(CaptureWindowCueServerTest, UpdateSubcuesRetrievesTheCueAndReplacesItsSubcuesData) {
  BoxNamed("Input Levels")->setChecked(true);
  window_->GetNameField()->setText("Opening");
  ASSERT_EQ(window_->Capture(), 0);
  AnswerInputLevels(*window_, window_->GetPendingCaptureKeys().at(0), 1.0f);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetSortedCueIds().size() == 1; })) << cued_->Output();
  const int32_t cue = window_->GetSortedCueIds()[0];
  window_->SetCurrentCue(cue, false, true);
  ASSERT_EQ(window_->GetCurrentCueId(), cue);
  BoxNamed("Input Levels")->setChecked(true);
  window_->GetActionList()->setCurrentIndex(kCaptureUpdateSubcues);
  window_->GetControlPointRuleList()->setCurrentIndex(kControlPointUnion);
  window_->GetValueRuleList()->setCurrentIndex(kNewValuesPreferred);

  // A second press withdraws the first run: the first reply carries an old request id.
  ASSERT_EQ(window_->Capture(), 0);
  EXPECT_EQ(window_->GetCaptureState(), 0);
  // The key that the first run would use for its first request is noted now, because the second
  // press raises the run number.
  const String firstKey((std::to_string(window_->GetCaptureGeneration()) + ",0").c_str());
  ASSERT_EQ(window_->Capture(), 0);
  EXPECT_EQ(window_->GetCaptureState(), 0);
  // The state moves to 1 when the server's reply to the second run arrives. The reply to the first
  // carries the earlier number and must not start the requests.
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCaptureState() == 1; })) << cued_->Output();
  const std::vector<String> keys = window_->GetPendingCaptureKeys();
  ASSERT_EQ(keys.size(), 1u);  // one subcue of the type, one request
  EXPECT_STREQ(keys[0].Cstr(), (std::to_string(window_->GetCaptureGeneration()) + ",0").c_str());
  EXPECT_NE(keys[0], firstKey);
  // An answer under the withdrawn run's key changes nothing, although its contents would fit.
  AnswerInputLevels(*window_, firstKey, 0.5f);
  EXPECT_EQ(window_->GetCaptureState(), 1);
  AnswerInputLevels(*window_, keys[0], 0.5f);
  EXPECT_EQ(window_->GetCaptureState(), 2);
  RunScenario("capture_window_opening_halved");
}

TEST_F(CaptureWindowCueServerTest, CancelOrNothingToCaptureLeavesTheRunIdle) {
  // Nothing checked on the new-cue entry: nothing is asked.
  EXPECT_EQ(window_->Capture(), -1);
  EXPECT_EQ(window_->GetCaptureState(), 2);
  EXPECT_TRUE(window_->GetPendingCaptureKeys().empty());

  BoxNamed("Input Levels")->setChecked(true);
  window_->GetNameField()->setText("Never");
  ASSERT_EQ(window_->Capture(), 0);
  const String key = window_->GetPendingCaptureKeys().at(0);
  window_->GetCancelButton()->click();
  EXPECT_EQ(window_->GetCaptureState(), 2);
  EXPECT_TRUE(window_->GetPendingCaptureKeys().empty());
  AnswerInputLevels(*window_, key, 1.0f);  // late: no record, nothing stored
  RunStatusUpdate();
  EXPECT_EQ(window_->GetPageStack()->currentIndex(), 0);
  // A stored cue would show in the window only after the server had sent it back, so there is an
  // exchange with the server before the list is checked.
  RunScenario("ping");
  EXPECT_TRUE(window_->GetSortedCueIds().empty());
}

// The mixer's answer to exactly what a capture request asks: input n's level at n/8.
void AnswerRequestedInputLevels(CaptureWindow& window, const String& key) {
  // Unlike AnswerInputLevels, this helper walks the addresses that the window asked for, so the
  // answer follows the rules and the configuration in use. Addresses that are not input levels are
  // left out. A request for labels therefore gets an empty answer, which still counts as an
  // answer. Input 9 is given 9 / 8 = 1.125.
  const ControlPointAddressSetRef asked = window.GetPendingCaptureAddresses(key);
  ASSERT_TRUE(asked);
  Ref<ListAddressSet> addresses(CreateEmptyAddressSet(kListAddressSetTypeCode));
  Ref<ListValueSet> values(NewObject<ListValueSet>());
  ASSERT_TRUE(addresses && values);
  AddressIteratorRef it;
  ASSERT_EQ(asked->GetIterator(it), 0);
  while (const ControlPointAddress* next = it->GetNextAddress()) {
    const ControlPointAddress address = *next;
    if (address[0] != component::kInput || address[1] != component::kLevel) continue;  // times stay as they are
    ASSERT_EQ(addresses->GetAddresses().AppendItem(address), 0);
    ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(float(address[2]) / 8)), 0);
  }
  window.KeyedValuesReceived(key, ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
}

// Progress is weighted by addresses and not by requests. Ten labels and thirty level addresses
// make a maximum of 40, so answering the levels first gives 30 of 40, where counting requests
// would give one of two.
TEST_F(CaptureWindowCueServerTest, ProgressCountsTheAddressesOfTheAnsweredRequests) {
  // Ten inputs: labels ask for 10 addresses, levels for 30 (each with its wait and fade time).
  window_->ControlPointValueUpdated(kCaptureConfigAddress, ControlPointValue(ConfigMapping(ControlPointAddress(), 9)));
  BoxNamed("Input Labels")->setChecked(true);
  BoxNamed("Input Levels")->setChecked(true);
  window_->GetNameField()->setText("Counted");
  ASSERT_EQ(window_->Capture(), 0);
  const std::vector<String> keys = window_->GetPendingCaptureKeys();
  ASSERT_EQ(keys.size(), 2u);
  std::vector<uint32_t> weights;
  for (const String& key : keys) weights.push_back(window_->GetPendingCaptureAddresses(key)->GetSize());
  ASSERT_EQ(weights, (std::vector<uint32_t>{10, 30}));
  QProgressBar* progress = window_->GetProgressBar();
  RunStatusUpdate();
  EXPECT_EQ(std::make_pair(progress->value(), progress->maximum()), std::make_pair(0, 40));
  AnswerRequestedInputLevels(*window_, keys[1]);  // the second answer comes first
  RunStatusUpdate();
  EXPECT_EQ(window_->GetCaptureState(), 1);
  EXPECT_EQ(std::make_pair(progress->value(), progress->maximum()), std::make_pair(30, 40));
  AnswerRequestedInputLevels(*window_, keys[0]);
  EXPECT_EQ(window_->GetCaptureState(), 2);
}

// Cue "Old" holds inputs 6-9 at 0.875; the type covers inputs 0-7, which the mixer has at n/8.
TEST_F(CaptureWindowCueServerTest, CaptureDifferencesCombinesTheCuesSubcueByTheRules) {
  struct Case {
    int32_t pointRule;
    int32_t valueRule;
    const char* stored;
  };
  // Input 6 shows the value rule: it is in both, so it becomes 0.75 when new values are preferred
  // and 0.875 when old ones are. Inputs 8 and 9 are in the old cue only. They keep 0.875 unless
  // new values are always taken. Then the mixer is asked for them too and gives 8 / 8 = 1 and 9 /
  // 8 = 1.125. Inputs 0 to 5 are only in the type, so they appear under "new only" and "union".
  const Case cases[] = {
      {kNewControlPointsOnly, kNewValuesPreferred, "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.75,7=0.875"},
      {kNewControlPointsOnly, kOldValuesPreferred, "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.875,7=0.875"},
      {kNewControlPointsOnly, kNewValuesAlways, "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.75,7=0.875"},
      {kControlPointIntersection, kNewValuesPreferred, "6=0.75,7=0.875"},
      {kControlPointIntersection, kOldValuesPreferred, "6=0.875,7=0.875"},
      {kControlPointIntersection, kNewValuesAlways, "6=0.75,7=0.875"},
      {kControlPointUnion, kNewValuesPreferred,
       "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.75,7=0.875,8=0.875,9=0.875"},
      {kControlPointUnion, kOldValuesPreferred,
       "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.875,7=0.875,8=0.875,9=0.875"},
      {kControlPointUnion, kNewValuesAlways, "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.75,7=0.875,8=1,9=1.125"},
      {kOldControlPointsOnly, kNewValuesPreferred, "6=0.75,7=0.875,8=0.875,9=0.875"},
      {kOldControlPointsOnly, kNewValuesAlways, "6=0.75,7=0.875,8=1,9=1.125"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pointRule) + "/" + std::to_string(c.valueRule));
    // Each case changes the cue, so the scenario puts the old contents back before the next one.
    RunScenario("capture_old_cue");
    ASSERT_TRUE(WaitForGui([&] { return window_->FindCue(3) != nullptr; })) << cued_->Output();
    window_->SetCurrentCue(3, false, true);
    BoxNamed("Input Levels")->setChecked(true);
    window_->GetActionList()->setCurrentIndex(kCaptureDifferences);
    window_->GetControlPointRuleList()->setCurrentIndex(c.pointRule);
    window_->GetValueRuleList()->setCurrentIndex(c.valueRule);
    ASSERT_EQ(window_->Capture(), 0);
    ASSERT_TRUE(WaitForGui([&] { return window_->GetCaptureState() == 1; })) << cued_->Output();
    ASSERT_EQ(window_->GetPendingCaptureKeys().size(), 1u);
    AnswerRequestedInputLevels(*window_, window_->GetPendingCaptureKeys()[0]);
    ASSERT_EQ(window_->GetCaptureState(), 2);
    // The levels are read from the server by a separate client, so the check covers what was
    // stored and not what the window believes.
    msgkit_test::PythonPeer peer(cued_process_test::kCuedClient, "capture_window_levels", cuePort_, {"Old", c.stored});
    ASSERT_TRUE(peer.Started());
    EXPECT_EQ(peer.Finish(), 0) << peer.Output();
  }

  // Old control points with old values would change nothing: CAPTURE is off.
  window_->GetControlPointRuleList()->setCurrentIndex(kOldControlPointsOnly);
  window_->GetValueRuleList()->setCurrentIndex(kOldValuesPreferred);
  RunStatusUpdate();
  EXPECT_FALSE(window_->GetCaptureButton()->isEnabled());
}

TEST_F(CaptureWindowCueServerTest, CaptureNewOnACueReplacesItsTypedEntriesAndAutoHideHidesTheWindow) {
  RunScenario("capture_old_cue");
  ASSERT_TRUE(WaitForGui([&] { return window_->FindCue(3) != nullptr; })) << cued_->Output();
  window_->SetCurrentCue(3, false, true);
  BoxNamed("Input Levels")->setChecked(true);
  window_->GetActionList()->setCurrentIndex(kCaptureNew);
  window_->GetAutoHideBox()->setChecked(true);
  ASSERT_EQ(window_->Capture(), 0);
  // An existing cue is fetched before the mixer is asked, so the run starts in state 0 and the
  // test waits for state 1.
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCaptureState() == 1; })) << cued_->Output();
  AnswerRequestedInputLevels(*window_, window_->GetPendingCaptureKeys().at(0));
  EXPECT_EQ(window_->GetCaptureState(), 2);
  EXPECT_FALSE(window_->isVisible());
  // Inputs 8 and 9 went with the old entry: the cue holds the capture alone.
  msgkit_test::PythonPeer peer(cued_process_test::kCuedClient, "capture_window_levels", cuePort_,
                               {"Old", "0=0,1=0.125,2=0.25,3=0.375,4=0.5,5=0.625,6=0.75,7=0.875"});
  ASSERT_TRUE(peer.Started());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output();
}

// The two keys belong to the Capture tab, and Return does what the Capture button does. On another
// tab the same key has to leave the run idle.
TEST_F(CaptureWindowCueServerTest, ReturnCapturesAndEscapeHidesOnTheCaptureTab) {
  BoxNamed("Input Levels")->setChecked(true);
  RunStatusUpdate();
  ASSERT_TRUE(window_->GetCaptureButton()->isEnabled());
  window_->activateWindow();
  // Key events are meant for the active window, so the test waits until the platform has made this
  // one active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  window_->GetTabWidget()->setCurrentIndex(1);
  QTest::keyClick(window_.get(), Qt::Key_Return);  // not on the Capture tab
  EXPECT_EQ(window_->GetCaptureState(), 2);
  window_->GetTabWidget()->setCurrentIndex(0);
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_EQ(window_->GetCaptureState(), 1);
  // The run is cancelled first, so Escape meets an idle window and hiding is the effect that is
  // tested.
  window_->CancelCapture();
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

const std::string kCueWireRecorder = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/cues/cue_wire_recorder.py";

// The window reaches the cue server through a recorder that prints what the window sends.
class CaptureWindowWireTest : public CaptureWindowCueServerTest {
 protected:
  // The base SetUp calls this once the cue server is running, so cuePort_ is valid here. Waiting
  // for "LISTENING" makes sure that the recorder accepts before the window connects. Only the
  // window is given the new port; clients started with cuePort_ go past the recorder, so their
  // traffic does not appear in its output.
  void PortForTheWindow(uint16_t& port) override {
    const uint16_t listen = frame_link_test::ServerPort();
    recorder_ = std::make_unique<msgkit_test::PeerProcess>(
        kCueWireRecorder, std::vector<std::string>{std::to_string(listen), std::to_string(cuePort_)});
    ASSERT_TRUE(recorder_->WaitFor("LISTENING\n")) << recorder_->Output();
    port = listen;
  }
  /// The lines the recorder printed from the first one that starts with `from` on.
  std::vector<std::string> SentFrom(const std::string& from) {
    // Once a line has matched, `found` stays true, so later lines are kept whether they match or
    // not. No match gives an empty list.
    std::vector<std::string> lines;
    std::istringstream text(recorder_->Output());
    bool found = false;
    for (std::string line; std::getline(text, line);) {
      found = found || line.rfind(from, 0) == 0;
      if (found) lines.push_back(line);
    }
    return lines;
  }

  /// The lines of the `n`th batch titled `title` (a batch prints whole), waiting for it.
  std::vector<std::string> Batch(const std::string& title, int n) {
    std::vector<std::string> batch;
    // The wait counts batches of this title only, so the first "Capture Differences" is number 1
    // even after a "Capture New". The output is then read again from the start, earlier batches of
    // the title are passed over, and lines are collected up to ENDBATCH. If the batch never comes,
    // the result is empty.
    if (!recorder_->WaitFor("BATCH " + title + "\n", n)) return batch;
    std::istringstream text(recorder_->Output());
    int seen = 0;
    for (std::string line; std::getline(text, line);) {
      if (line == "BATCH " + title) ++seen;
      if (seen == n && (!batch.empty() || line == "BATCH " + title)) batch.push_back(line);
      if (!batch.empty() && line == "ENDBATCH") break;
    }
    return batch;
  }

  std::unique_ptr<msgkit_test::PeerProcess> recorder_;
};

// Returns the index of the first line with this prefix, or the number of lines when there is none.
// Callers compare the result with size() before they use it as an index.
size_t WireLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(start, 0) == 0) return i;
  }
  return lines.size();
}

TEST_F(CaptureWindowWireTest, ANewCueIsMadeNamedOrAutonamedAndJoinsTheChosenList) {
  struct Case {
    const char* name;
    bool autoHide;
    bool addToList;
  };
  // The two cases differ in each option: an unnamed cue that joins the list with the window
  // staying open, and a named one that joins none while the window hides.
  const Case cases[] = {{"", false, true}, {"Named", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name '") + c.name + "'");
    window_->SetCurrentCue(-1, false, true);
    BoxNamed("Input Levels")->setChecked(true);
    window_->GetNameField()->setText(c.name);
    window_->GetAutoHideBox()->setChecked(c.autoHide);
    window_->GetAddToCueListBox()->setChecked(c.addToList);
    ASSERT_EQ(window_->GetSelectedCueListId(), 0);  // the default project's list
    const size_t cuesBefore = window_->GetSortedCueIds().size();
    ASSERT_EQ(window_->Capture(), 0);
    AnswerInputLevels(*window_, window_->GetPendingCaptureKeys().at(0), 1.0f);
    ASSERT_TRUE(WaitForGui([&] { return window_->GetSortedCueIds().size() == cuesBefore + 1; })) << cued_->Output();
    // The second case makes the second "Capture New" batch of this connection, so the batch number
    // is the case's position plus one.
    const std::vector<std::string> batch = Batch("Capture New", int(&c - cases) + 1);
    const size_t made = WireLineStarting(batch, "  SENT CueB default/cues/={dbod ");
    ASSERT_LT(made, batch.size()) << testing::PrintToString(batch);
    // The order on the wire matters. The cue node is made first, then it joins the list, then it
    // gets its data. The auto markers surround the making of the cue, so that the window can tell
    // the new cue apart and make it current. A window that hides itself sends none.
    std::vector<std::string> expected{"BATCH Capture New"};
    if (!c.autoHide) expected.push_back("begin_auto");
    expected.push_back("cue");
    if (!c.autoHide) expected.push_back("end_auto");
    if (c.addToList) expected.push_back("  SENT CueM !SnKy=default/cuelists/0");
    expected.push_back("CueL");
    expected.push_back("ENDBATCH");
    // Lines with changing contents are reduced to fixed words, so the sequence can be compared as
    // a whole.
    std::vector<std::string> seen;
    for (size_t i = 0; i < batch.size(); ++i) {
      const std::string& line = batch[i];
      if (i == made) {
        seen.push_back("cue");
      } else if (line.find(":begin_auto") != std::string::npos || line.find(":end_auto") != std::string::npos) {
        seen.push_back(line.substr(line.rfind(':') + 1));
      } else if (line.rfind("  SENT CueL ", 0) == 0) {
        // The server chooses the new cue's number, so the window does not know it yet and
        // addresses the cue through a placeholder in the key.
        EXPECT_NE(line.find(" !SnKy=default/cues/%lgid=default_cues%"), std::string::npos) << line;
        seen.push_back("CueL");
      } else {
        seen.push_back(line);
      }
    }
    EXPECT_EQ(seen, expected);
    // An empty name field asks the server to make up a name that starts with "Cue". A typed name
    // is sent as it is, without that request.
    const bool autonamed = *c.name == '\0';
    EXPECT_EQ(batch[made].find(" autoname=Cue") != std::string::npos, autonamed) << batch[made];
    EXPECT_EQ(batch[made].find(" autoname=") != std::string::npos, autonamed) << batch[made];
    if (!autonamed) EXPECT_NE(batch[made].find(std::string(" o_name=") + c.name), std::string::npos) << batch[made];

    // Between the auto pings the window takes the cue the server made as its current cue.
    if (!c.autoHide) {
      // The wait lets the current cue settle before the next case goes back to the new-cue entry.
      ASSERT_TRUE(WaitForGui([&] { return window_->GetCurrentCueId() >= 0; })) << cued_->Output();
      const OrvCue* cue = window_->FindCue(window_->GetCurrentCueId());
      ASSERT_NE(cue, nullptr);
      EXPECT_GT(cue->GetName().Length(), 0u);  // the server named it
    } else {
      EXPECT_FALSE(window_->isVisible());
    }
  }
}

TEST_F(CaptureWindowWireTest, ADeckValueBecomesAPieceNamedByItsDeck) {
  struct Case {
    bool anyDeck;
    const char* suffix;
  };
  // The deck's address ends in 1 and 4, counted from 0, and the piece is named with both counted
  // from 1: "(2,5)". Data that fits any deck has "*" in place of the deck number.
  const Case cases[] = {{false, " (2,5)"}, {true, " (2,*)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    window_->SetCurrentCue(-1, false, true);
    BoxNamed("Input Levels")->setChecked(true);
    window_->GetNameField()->setText(c.anyDeck ? "Any deck" : "Deck five");
    ASSERT_EQ(window_->Capture(), 0);
    ReelixDeckData deck;
    deck.SetAnyDeck(c.anyDeck);
    MessageRef saved = GetMessageFromPool();
    ASSERT_EQ(deck.SaveToMessage(*saved), 0);
    Ref<ListAddressSet> addresses(CreateEmptyAddressSet(kListAddressSetTypeCode));
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    // The answer mixes one ordinary level with the deck value, so the captured data has to be
    // split into two pieces.
    ASSERT_EQ(addresses->GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kLevel, 0)), 0);
    ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(0.5f)), 0);
    ASSERT_EQ(addresses->GetAddresses().AppendItem(
                  ControlPointAddress{component::kReelix, component::kChannel, component::kDeck, 1, 4}),
              0);
    ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(saved)), 0);
    window_->KeyedValuesReceived(window_->GetPendingCaptureKeys().at(0), ControlPointAddressSetRef(addresses),
                                 ControlPointValueSetRef(values));
    ASSERT_EQ(window_->GetCaptureState(), 2);
    std::string command;
    for (const std::string& line : Batch("Capture New", int(&c - cases) + 1)) {
      if (line.rfind("  SENT CueL ", 0) == 0) command = line;
    }
    // The deck is the piece split off; the rest of the data keeps the type's own text.
    EXPECT_NE(command.find(std::string(" ststr=Input Levels ststr=Input Levels") + c.suffix + " !SnKy="),
              std::string::npos)
        << command;
  }
}

TEST_F(CaptureWindowWireTest, CaptureNewOnACueAsksForItsSubcuesThenClearsItsTypedEntriesFirst) {
  RunScenario("capture_old_cue");
  ASSERT_TRUE(WaitForGui([&] { return window_->FindCue(3) != nullptr; })) << cued_->Output();
  window_->SetCurrentCue(3, false, true);
  BoxNamed("Input Levels")->setChecked(true);
  window_->GetActionList()->setCurrentIndex(kCaptureNew);
  window_->GetNameField()->setText("Old");
  ASSERT_EQ(window_->Capture(), 0);
  const uint32_t generation = window_->GetCaptureGeneration();
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCaptureState() == 1; })) << cued_->Output();
  const std::vector<std::string> sent = SentFrom("SENT Cue`");
  // The request carries the run number as its id. The server's reply repeats it, which is how a
  // reply to a withdrawn run is told apart.
  EXPECT_LT(WireLineStarting(sent, "SENT Cue` requestID=" + std::to_string(generation) + " !SnKy=default/cues/3"),
            sent.size())
      << recorder_->Output();
  AnswerRequestedInputLevels(*window_, window_->GetPendingCaptureKeys().at(0));
  const std::vector<std::string> batch = Batch("Capture New", 1);
  ASSERT_GE(batch.size(), 4u) << testing::PrintToString(batch);
  // The command that clears the cue's entries of the type comes before the one that adds the new
  // data. In the reverse order it could remove what was just added.
  EXPECT_EQ(batch[1], "  SENT Cuea !SnKy=default/cues/3/*");
  EXPECT_EQ(batch[2].rfind("  SENT CueL ", 0), 0u) << batch[2];
  EXPECT_NE(batch[2].find(" !SnKy=default/cues/3"), std::string::npos) << batch[2];
  EXPECT_EQ(batch[3], "ENDBATCH");
}

TEST_F(CaptureWindowWireTest, WithoutSharingEachPieceNamesTheOnlySubcueItMayReuse) {
  RunScenario("capture_old_cue");
  ASSERT_TRUE(WaitForGui([&] { return window_->FindCue(3) != nullptr; })) << cued_->Output();
  struct Case {
    int32_t cue;
    bool share;
    const char* match;  // the subcue match field: "" none, "id" the old subcue's id
  };
  // A new cue has no subcue to reuse, so the match is "none". An existing cue without sharing
  // names its own old subcue by id. With sharing the field is left out.
  const Case cases[] = {{-1, false, "none"}, {3, false, "id"}, {3, true, ""}};
  // Batches are numbered per title. The new cue makes the only "Capture New", so only the "Capture
  // Differences" runs are counted here.
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cue) + (c.share ? " sharing" : " not sharing"));
    window_->SetCurrentCue(c.cue, false, true);
    BoxNamed("Input Levels")->setChecked(true);
    window_->GetActionList()->setCurrentIndex(c.cue < 0 ? kCaptureNew : kCaptureDifferences);
    window_->GetShareSubcuesButton()->setChecked(c.share);
    window_->GetNameField()->setText(c.cue < 0 ? "Fresh" : "Old");
    ASSERT_EQ(window_->Capture(), 0);
    ASSERT_TRUE(WaitForGui([&] { return window_->GetCaptureState() == 1; })) << cued_->Output();
    AnswerRequestedInputLevels(*window_, window_->GetPendingCaptureKeys().at(0));
    std::string command;
    const std::string title = c.cue < 0 ? "Capture New" : "Capture Differences";
    for (const std::string& line : Batch(title, c.cue < 0 ? 1 : ++runs)) {
      if (line.rfind("  SENT CueL ", 0) == 0) command = line;
    }
    ASSERT_FALSE(command.empty()) << recorder_->Output();
    // The new cue becomes the current one between the auto pings: let that pass first.
    if (c.cue < 0) ASSERT_TRUE(WaitForGui([&] { return window_->GetCurrentCueId() >= 0; })) << cued_->Output();
    std::smatch entry, match;
    const bool matched = std::regex_search(command, match, std::regex(" subcuematchstr=(\\S+)"));
    if (*c.match == '\0') {
      EXPECT_FALSE(matched) << command;
    } else if (std::string(c.match) == "none") {
      ASSERT_TRUE(matched) << command;
      EXPECT_EQ(match[1], "none");
    } else {
      ASSERT_TRUE(matched) << command;
      // The old subcue's id is read from the entries that the same command carries, so the test
      // needs no fixed number.
      ASSERT_TRUE(std::regex_search(command, entry, std::regex("entries=\\{dbof[^}]* se_scid=(\\d+)"))) << command;
      EXPECT_EQ(match[1], entry[1].str());
    }
  }
}

TEST_F(CaptureWindowCueServerTest, KeysOnAnOpenListStayWithTheList) {
  BoxNamed("Input Levels")->setChecked(true);
  RunStatusUpdate();
  ASSERT_TRUE(window_->GetCaptureButton()->isEnabled());
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    SCOPED_TRACE(int(key));
    window_->GetActionList()->showPopup();
    ASSERT_TRUE(WaitForGui([&] { return window_->IsComboPopupOpen(); }));
    // The key goes where the platform sends it: to the open list.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // An open list takes the keyboard from its window. The key therefore goes to the widget that
    // has the focus inside the list, or to the list itself if there is none. Sent to the main
    // window, it would not show whether the list keeps it.
    QTest::keyClick(popup->focusWidget() != nullptr ? popup->focusWidget() : popup, key);
    EXPECT_EQ(window_->GetCaptureState(), 2);
    EXPECT_TRUE(window_->isVisible());
    // The key may have closed the list already or not. Closing it here gives the second key the
    // same start.
    window_->GetActionList()->hidePopup();
  }
}

// These tests need no server. The window is constructed but neither initialised nor connected, and
// the server's ping replies are given to it by direct calls.
class CaptureWindowHostMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(CaptureWindowHostMessagesTest, HostMessagesWaitForTheTablesAndAreCapped) {
  CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
  // Six messages more than the limit are sent. The surplus is dropped, so a host that keeps
  // sending cannot make the queue grow while the tables load.
  for (uint32_t i = 0; i < kMaxHeldCaptureHostMessages + 6; ++i) window.MessageReceivedFromHost(GetMessageFromPool(i));
  EXPECT_EQ(window.GetNumHeldHostMessages(), kMaxHeldCaptureHostMessages);
  EXPECT_FALSE(window.AreTablesDownloaded());
  // This reply marks the end of the table download. The held messages are handled at once and the
  // queue is emptied, and later messages are no longer held.
  window.PingReplyReceived("tables_dldone");
  EXPECT_TRUE(window.AreTablesDownloaded());
  EXPECT_EQ(window.GetNumHeldHostMessages(), 0u);
  window.MessageReceivedFromHost(GetMessageFromPool(1));
  EXPECT_EQ(window.GetNumHeldHostMessages(), 0u);
}

TEST_F(CaptureWindowHostMessagesTest, AutoMarkersCountOnlyWhenOpened) {
  CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
  EXPECT_EQ(window.GetWindowType(), MakeTypeCode("ovwE"));
  // An end marker without a begin marker must not take the count below zero, or the next real pair
  // would not be recognised. The calls cover an end before any begin, a proper pair, and one end
  // too many.
  window.PingReplyReceived("end_auto");  // nothing open: no effect, no underflow
  window.PingReplyReceived("begin_auto");
  window.PingReplyReceived("end_auto");
  window.PingReplyReceived("end_auto");
  EXPECT_FALSE(window.IsComboPopupOpen());
}

}  // namespace
}  // namespace msgkit

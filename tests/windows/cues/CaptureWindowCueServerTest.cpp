// CaptureWindowCueServerTest.cpp — the capture window on the real cue server and mixer daemon: start-up, the default project's subcue types, cues edited by a second client.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "cued/CueServerProcessSupport.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/ServerListener.h"
#include "windows/cues/SubcueCategory.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

class CaptureWindowCueServerTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    SetAddressProtocolTranslator(&translator_);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-capture", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<CaptureWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixerListener_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixerListener_.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window_->AreTablesDownloaded() && TotalBoxes() > 0; }))
        << "connected " << window_->IsAutomationConnected() << " downloaded " << window_->AreTablesDownloaded()
        << " boxes " << TotalBoxes() << " type rows " << window_->GetSubcueTypesTable()->GetNumRows() << "\n"
        << cued_->Output();
  }
  void TearDown() override {
    window_.reset();
    CueServerProcessFixture::TearDown();
    SetAddressProtocolTranslator(nullptr);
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
  int32_t TypeIdOf(const SubcueTypeItem* wanted) const {
    for (const auto& [name, category] : window_->GetCategories()) {
      for (const auto& [id, box] : category->GetTypes()) {
        if (box == wanted) return id;
      }
    }
    return -1;
  }

  const Zeb9AddressProtocolTranslator translator_;
  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerListener_;  // a stand-in mixer: these tests look at the cue server's side
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<CaptureWindow> window_;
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
    for (size_t i = 1; i < category->GetTypes().size(); ++i) {
      EXPECT_LE(category->GetTypes()[i - 1].second->GetSortKey(), category->GetTypes()[i].second->GetSortKey()) << name.toStdString();
    }
  }

  // The show actions follow the two fixed entries, in name order.
  const QList<QAction*> menu = window_->GetDisplayMenu()->actions();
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
  EXPECT_EQ(window_->GetNameField()->text(), "Cue 1");  // the first free name

  // Typed texts of the new cue come back when the current cue is deleted elsewhere.
  window_->GetNameField()->setText("Opening");
  window_->GetCommentField()->setText("house lights");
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
  EXPECT_EQ(ChooserTexts(), (std::vector<QString>{"(Create New Cue)", "#6. alpha", "#7. Beta", "#5. gamma"}));
  window_->SetCueSortMethod(0);
  EXPECT_EQ(window_->GetSortedCueIds(), (std::vector<int32_t>{5, 6, 7}));
  for (QAction* action : window_->GetCueSortMenu()->actions()) {
    EXPECT_EQ(action->isChecked(), action->text() == "Sort Cues By ID");
  }
  window_->SetCueSortMethod(1);

  window_->SelectedCueChanged(1);  // alpha
  ASSERT_EQ(window_->GetCurrentCueId(), 6);
  window_->GetCommentField()->setText("new comment");
  Q_EMIT window_->GetCommentField()->TextUpdated("new comment");
  ASSERT_TRUE(WaitForGui([&] {
    const OrvCue* cue = window_->FindCue(6);
    return cue != nullptr && QString::fromUtf8(cue->GetComment().Cstr()) == "new comment";
  })) << cued_->Output();
  EXPECT_STREQ(window_->FindCue(6)->GetName().Cstr(), "alpha");  // the name went back unchanged
  EXPECT_EQ(window_->GetCurrentCueId(), 6);
  EXPECT_EQ(window_->GetCueChooser()->currentIndex(), 1);
}

TEST_F(CaptureWindowCueServerTest, ATypeMovedToAnotherCategoryKeepsCheckDataAndUnderline) {
  SubcueTypeItem* box = BoxNamed("Input Scales");
  ASSERT_NE(box, nullptr);
  const int32_t id = TypeIdOf(box);
  box->setChecked(true);
  SetCheckedAndFont(box, true, true);
  const size_t controlPointSets = box->GetControlPointSetIDs().GetNumItems();

  OrvSubcueTypeHeader header;
  header.SetName("Input Scales");
  header.SetCategory("zz moved");
  header.SetDisplayOrder(box->GetSortKey());
  MessageRef message = GetMessageFromPool();
  ASSERT_EQ(header.SaveToMessage(*message), 0);
  ASSERT_EQ(window_->GetAutomationGateway().SetNodeData(String(("default/stypes/" + std::to_string(id)).c_str()),
                                                        message, 0, nullptr, nullptr),
            0);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCategories().count("zz moved") == 1; })) << cued_->Output();
  SubcueTypeItem* moved = window_->FindSubcueTypeItem(id);
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(moved->isChecked());
  EXPECT_TRUE(moved->font().underline());
  EXPECT_EQ(moved->GetControlPointSetIDs().GetNumItems(), controlPointSets);
  EXPECT_EQ(window_->GetDisplayMenu()->actions().back()->text(), "Show 'zz moved' Category");

  // Moving it on empties "zz moved", which goes with its menu entry.
  header.SetCategory("trim");
  message = GetMessageFromPool();
  ASSERT_EQ(header.SaveToMessage(*message), 0);
  ASSERT_EQ(window_->GetAutomationGateway().SetNodeData(String(("default/stypes/" + std::to_string(id)).c_str()),
                                                        message, 0, nullptr, nullptr),
            0);
  ASSERT_TRUE(WaitForGui([&] { return window_->GetCategories().count("zz moved") == 0; })) << cued_->Output();
  EXPECT_NE(window_->GetDisplayMenu()->actions().back()->text(), "Show 'zz moved' Category");
}

class CtrlHeld : public IControlChangeModifiersProvider {
 public:
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return kModifierCtrl; }
};

TEST_F(CaptureWindowCueServerTest, CtrlOnAMasterButtonSetsEveryVisibleCategory) {
  const auto& categories = window_->GetCategories();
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
      EXPECT_EQ(box->isChecked(), category != hidden && box != disabled);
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

class CaptureWindowHostMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(CaptureWindowHostMessagesTest, HostMessagesWaitForTheTablesAndAreCapped) {
  CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
  for (uint32_t i = 0; i < kMaxHeldCaptureHostMessages + 6; ++i) window.MessageReceivedFromHost(GetMessageFromPool(i));
  EXPECT_EQ(window.GetNumHeldHostMessages(), kMaxHeldCaptureHostMessages);
  EXPECT_FALSE(window.AreTablesDownloaded());
  window.PingReplyReceived("tables_dldone");
  EXPECT_TRUE(window.AreTablesDownloaded());
  EXPECT_EQ(window.GetNumHeldHostMessages(), 0u);
  window.MessageReceivedFromHost(GetMessageFromPool(1));
  EXPECT_EQ(window.GetNumHeldHostMessages(), 0u);
}

TEST_F(CaptureWindowHostMessagesTest, AutoMarkersCountOnlyWhenOpened) {
  CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
  EXPECT_EQ(window.GetWindowType(), MakeTypeCode("ovwE"));
  window.PingReplyReceived("end_auto");  // nothing open: no effect, no underflow
  window.PingReplyReceived("begin_auto");
  window.PingReplyReceived("end_auto");
  window.PingReplyReceived("end_auto");
  EXPECT_FALSE(window.IsComboPopupOpen());
}

}  // namespace
}  // namespace msgkit

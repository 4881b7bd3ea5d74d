// FilterCPsDialogTest.cpp — the batch-modify bar's states, its pattern text and the "Cuep" command it sends for the selection.
#include "widgets/FilterCPsDialog.h"

#include "automation/AutomationTestSupport.h"
#include "automation/CompleteAutomationUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "automation/NetworkTestSupport.h"
#include "automation/NetworkAutomationUpdateGateway.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvTableWidget.h"
#include "widgets/ParameterSetsTableWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::RecordingAutomationGateway;

// A batch-modify bar, opened from a table of parameter sets, turns an operation, a value and an
// address pattern into one command for the selected rows. The fixture fills the table with three
// sets and opens the bar; its tests check when the button is enabled, how typed patterns are
// rewritten, and which fields the command carries. A final test replaces the recording gateway
// with a real automation chain and inspects the batch that goes out on the wire. This helper makes
// the node message that fills a table row.
MessageRef BatchSetNode(const char* name) {
  OrvParameterSet set;
  set.SetName(name);
  MessageRef message = GetMessageFromPool();
  EXPECT_EQ(set.SaveToMessage(*message), 0);
  return message;
}

class FilterCPsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // Installed for the whole process before any pattern text is set, since patterns are names
    // that have to be turned into addresses and back.
    SetAddressProtocolTranslator(&translator_);
    table_ = std::make_unique<ParameterSetsTableWidget>(&gateway_, nullptr, false, nullptr);
    table_->InitializeTable();
    gateway_.SetConnected(true);
    table_->NodeUpdatesBegin();
    for (int id = 1; id <= 3; ++id) {
      table_->NodeDataUpdated(String(("default/psets/" + std::to_string(id)).c_str()), BatchSetNode("set"));
    }
    table_->NodeUpdatesDone();
    // Drops what setting up the table sent, so that the tests see only messages from their own
    // operations.
    gateway_.Clear();
    ASSERT_EQ(table_->FilterCPsItems(), 0);
    // The bar is borrowed from the table, so it must not be used after the table is destroyed.
    bar_ = qobject_cast<FilterCPsDialog*>(table_->GetFilterCPsDialog());
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    // The table goes first, while the translator it may still use is installed. The global pointer
    // is then cleared because the translator is a member and dies with the fixture.
    table_.reset();
    SetAddressProtocolTranslator(nullptr);
    // Removes the lookup a test may have installed, so it does not carry over into later tests.
    SetSMPTEFormatLookup(nullptr);
  }

  void Choose(BatchModifyOperation operation) {
    // Entry 0 is "<Unset>", so each operation sits one place further down: kSet, 3, is entry 4,
    // and -1 selects "<Unset>".
    bar_->GetOperationCombo()->setCurrentIndex(int(operation) + 1);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the signal
    // is sent by hand.
    Q_EMIT bar_->GetOperationCombo()->activated(int(operation) + 1);
  }
  void SelectRows(std::initializer_list<int32_t> ids) {
    OrvTableSelection selection;
    for (int32_t id : ids) ASSERT_EQ(selection.PutValue(id, table_->FindRowItem(id)), 0);
    ASSERT_EQ(table_->SelectIds(selection, false), 0);
  }

  Zeb9AddressProtocolTranslator translator_;
  RecordingAutomationGateway gateway_;
  std::unique_ptr<ParameterSetsTableWidget> table_;
  FilterCPsDialog* bar_ = nullptr;
};

TEST_F(FilterCPsDialogTest, DoItNeedsAnOperationAValueWhereNeededAndAUsablePattern) {
  struct Row {
    const char* name;
    int operation;  // -1: "<Unset>"
    const char* pattern;
    const char* value;
    bool enabled;
    const char* toBy;  // null: label and value hidden
  };
  // A value of blanks counts as missing, as the second row shows. Deleting needs no value, but
  // even an operation without one needs a pattern.
  const Row rows[] = {
      {"Unset", -1, "Input 1 Level", "3", false, nullptr},
      {"SetWithoutValue", 3, "Input 1 Level", "   ", false, " to "},
      {"SetWithValue", 3, "Input 1 Level", "3", true, " to "},
      {"MultiplyBy", 6, "Input 1 Level", "2", true, " by "},
      {"DeleteWithoutValue", 2, "Input 1 Level", "", true, nullptr},
      {"EnableWithoutPattern", 0, "", "", false, nullptr},
      {"TwoPieces", 1, "Input 1 Level; Aux 2", "", true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bar_->GetValueEdit()->setText(QString::fromUtf8(row.value));
    bar_->GetPatternEdit()->setText(QString::fromUtf8(row.pattern));
    Choose(BatchModifyOperation(row.operation));
    EXPECT_EQ(bar_->GetDoItButton()->isEnabled(), row.enabled);
    // isHidden tells whether the widget itself was hidden, so the check does not depend on the
    // windows around it being on screen.
    EXPECT_EQ(bar_->GetToByLabel()->isHidden(), row.toBy == nullptr);
    EXPECT_EQ(bar_->GetValueEdit()->isHidden(), row.toBy == nullptr);
    if (row.toBy != nullptr) EXPECT_EQ(bar_->GetToByLabel()->text().toStdString(), row.toBy);
  }
}

TEST_F(FilterCPsDialogTest, FinishedPatternTextIsRewrittenNormalized) {
  struct Row {
    const char* name;
    const char* typed;
    const char* shown;
  };
  // Runs of blanks shrink to one, empty pieces vanish, and pieces are joined again with "; ".
  // Trailing wildcards go because they add nothing, but one in the middle stays since it holds a
  // place, and a lone one is the whole pattern.
  const Row rows[] = {
      {"PiecesAndBlanks", "  Input 1-4   Level ;Aux  2;; ", "Input 1-4 Level; Aux 2"},
      {"TrailingWildcardsDropped", "Input * Level * *", "Input * Level"},
      {"LoneWildcardKept", "*", "*"},
      {"EmptyPiecesDropped", " ; ;", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bar_->GetPatternEdit()->setText(QString::fromUtf8(row.typed));
    bar_->GetPatternEdit()->setModified(true);  // as typing leaves it
    Q_EMIT bar_->GetPatternEdit()->editingFinished();
    EXPECT_EQ(bar_->GetPatternEdit()->text().toStdString(), row.shown);
  }
}

TEST_F(FilterCPsDialogTest, DoItSendsOneCommandForTheSelection) {
  SetSMPTEFormatLookup([](const QWidget*) { return -1; });  // a table in no standard window
  // Leaves out row 2, so a command built for every row would carry three keys instead of the two
  // expected.
  SelectRows({1, 3});
  Choose(BatchModifyOperation::kSet);
  // The second entry of the match box negates the pattern, which is read back as "fcnot".
  bar_->GetMatchCombo()->setCurrentIndex(1);
  bar_->GetPatternEdit()->setText("Input 1 Level; Aux *");
  bar_->GetValueEdit()->setText(" -3 dB ");
  ASSERT_TRUE(bar_->GetDoItButton()->isEnabled());
  bar_->GetDoItButton()->click();

  // The exact list also proves that two rows and two pattern pieces still make a single send
  // inside one batch.
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{"BeginBatch Batch Modify Control Point Entries", "Send", "EndBatch"}));
  ASSERT_EQ(gateway_.messages.size(), 1u);
  const Message& command = *gateway_.messages[0];
  EXPECT_EQ(command.what, MakeTypeCode("Cuep"));
  EXPECT_EQ(command.CountFieldItems("!SnKy"), 2u);
  ASSERT_EQ(command.CountFieldItems("ibases"), 2u);
  // Each piece between semicolons becomes its own message, in typed order. "Aux *" comes back as
  // "Aux" because its trailing wildcard was dropped.
  for (uint32_t i = 0; i < 2; ++i) {
    MessageRef base;
    ASSERT_EQ(command.ReadMessage("ibases", i, base), 0);
    EXPECT_EQ(base->what, MakeTypeCode("csi5"));
    IndexedBlockAddressSet pattern;
    ASSERT_EQ(pattern.SetFromMessage(*base), 0);
    EXPECT_EQ(std::string(pattern.ToString(true, true).Cstr()), i == 0 ? "Input 1 Level" : "Aux") << i;
  }
  // The starting values differ from the expected ones, so a field that was not read cannot pass by
  // accident.
  int32_t operation = -1;
  bool negated = false;
  int32_t smpte = -1;
  String value;
  ASSERT_EQ(command.ReadInt32("fcpop", operation), 0);
  ASSERT_EQ(command.ReadBool("fcnot", negated), 0);
  ASSERT_EQ(command.ReadString("fcval", value), 0);
  ASSERT_EQ(command.ReadInt32("fcsmpte", smpte), 0);
  EXPECT_EQ(operation, 3);
  EXPECT_TRUE(negated);
  EXPECT_STREQ(value.Cstr(), " -3 dB ") << "the value goes as typed";
  // The lookup returned -1 for no window format, and the command carries 5 in its place.
  EXPECT_EQ(smpte, 5);
  EXPECT_FALSE(bar_->isVisible());
}

TEST_F(FilterCPsDialogTest, SendsNothingWithoutSelectionOrOperation) {
  SetSMPTEFormatLookup([](const QWidget*) { return 2; });
  bar_->GetPatternEdit()->setText("Input 1 Level");
  Choose(BatchModifyOperation::kDelete);
  // Called directly instead of through the button, so the operation's own checks are tested and
  // not just the button's disabled state.
  table_->DoFilterCPsOperation();
  EXPECT_TRUE(gateway_.messages.empty()) << "no selection";
  SelectRows({2});
  Choose(BatchModifyOperation(-1));
  table_->DoFilterCPsOperation();
  EXPECT_TRUE(gateway_.messages.empty()) << "no operation";
  // With a selection and an operation both present the same call now sends, which shows that the
  // two refusals came from what was missing.
  Choose(BatchModifyOperation::kDelete);
  table_->DoFilterCPsOperation();
  ASSERT_EQ(gateway_.messages.size(), 1u);
  int32_t smpte = -1;
  ASSERT_EQ(gateway_.messages[0]->ReadInt32("fcsmpte", smpte), 0);
  EXPECT_EQ(smpte, 2) << "the window's display format";
}

TEST(FilterCPsDialogWireTest, CuepTravelsInOneTitledBatch) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  gwtest::RecordingTransmitter wire;  // outlives the table, which unsubscribes through it
  // A real chain wraps the transmitter, so the command is seen in its final wire form, inside a
  // batch message, and not as separate gateway calls.
  CompleteAutomationUpdateGateway chain(nullptr, false, true, &wire, 1);
  chain.NetworkConnected(1);
  {
    ParameterSetsTableWidget table(&chain, nullptr, false, nullptr);
    table.InitializeTable();
    table.NodeUpdatesBegin();
    table.NodeDataUpdated("default/psets/3", BatchSetNode("s"));
    table.NodeUpdatesDone();
    table.selectRow(0);
    ASSERT_EQ(table.FilterCPsItems(), 0);
    auto* bar = qobject_cast<FilterCPsDialog*>(table.GetFilterCPsDialog());
    ASSERT_NE(bar, nullptr);
    // No activated signal is needed here: the operation is started directly and reads the box's
    // current entry.
    bar->GetOperationCombo()->setCurrentIndex(int(BatchModifyOperation::kDisable) + 1);
    bar->GetPatternEdit()->setText("Input 2-4 Level");
    // Connecting and subscribing have already sent messages; clearing them puts the batch at index
    // 0.
    wire.sent.clear();
    table.DoFilterCPsOperation();
    // One batch, then the chain's own ping; the table's unsubscriptions follow when it goes.
    ASSERT_FALSE(wire.sent.empty());
    for (size_t i = 1; i < wire.sent.size(); ++i) EXPECT_NE(wire.sent[i]->what, kStorageBatchCode) << i;
  }
  SetAddressProtocolTranslator(nullptr);
  // Index 0 is still the batch, because whatever the table sent while being destroyed was added
  // after it.
  const Message& batch = *wire.sent[0];
  EXPECT_EQ(batch.what, kStorageBatchCode);
  String title;
  ASSERT_EQ(batch.ReadString("undotitle", title), 0);
  EXPECT_STREQ(title.Cstr(), "Batch Modify Control Point Entries");
  MessageRef command;
  ASSERT_EQ(batch.ReadMessage("!SnKy", command), 0);
  EXPECT_EQ(command->what, MakeTypeCode("Cuep"));
  String path;
  ASSERT_EQ(command->ReadString("!SnKy", path), 0);
  EXPECT_STREQ(path.Cstr(), "default/psets/3");
  MessageRef base;
  ASSERT_EQ(command->ReadMessage("ibases", base), 0);
  IndexedBlockAddressSet pattern;
  ASSERT_EQ(pattern.SetFromMessage(*base), 0);
  // "Input 2-4 Level" splits into three components: the input, the channel range and the level.
  // The middle one is checked next.
  EXPECT_EQ(pattern.GetNumComponents(), 3u);
  EXPECT_TRUE(pattern.GetComponents()[1].ContainsIndex(1)) << "one-based 2 is index 1";
  EXPECT_FALSE(pattern.GetComponents()[1].ContainsIndex(0));
  int32_t operation = -1;
  ASSERT_EQ(command->ReadInt32("fcpop", operation), 0);
  // The wire carries the operation's own number, 1 for kDisable, and not its box entry, which is
  // 2.
  EXPECT_EQ(operation, 1);
}

}  // namespace
}  // namespace msgkit

// ChatEntryTableWidgetTest.cpp — the chat table's refused edit operations, follow-the-end scrolling and own-machine colouring, fed node updates directly.
#include "windows/admin/ChatEntryTableWidget.h"

#include "automation/AutomationTestSupport.h"
#include "db/OrvChatEntry.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/admin/ChatWindow.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <memory>
#include <string>

namespace msgkit {
namespace {

// The address is a host-order number with the first octet on top: 0x0A000001 is 10.0.0.1. The
// sender name is fixed, as the tests here vary only address and text.
MessageRef ChatArchive(uint32_t address, const char* text) {
  const OrvChatEntry entry(address, String("Sam"), String(text));
  MessageRef message = GetMessageFromPool(kOrvChatEntryTypeCode);
  EXPECT_EQ(entry.SaveToMessage(*message), 0);
  return message;
}

/// A chat table 150 pixels high (a few rows in view) on a recording gateway.
class ChatEntryTableTest : public ::testing::Test {
 protected:
  // The table must be shown and kept small, because the scrolling tests ask which rows are in
  // view.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    table_ = std::make_unique<ChatEntryTableWidget>(&gateway_, nullptr, false, nullptr);
    table_->resize(500, 150);
    table_->InitializeTable();
    table_->show();
  }
  /// One update burst of `count` new lines, as the server sends them.
  void Burst(int32_t count) {
    table_->NodeUpdatesBegin();
    // next_ runs on across bursts, so names and indexes don't repeat within a test: after
    // Burst(30), Burst(1) adds I30 at index 30. The index entry goes in before the line's data.
    for (int32_t i = 0; i < count; ++i, ++next_) {
      const std::string name = "I" + std::to_string(next_);
      table_->IndexEntryInserted("chat", next_, name.c_str());
      table_->NodeDataUpdated(("chat/" + name).c_str(), ChatArchive(0x0A000001, ("line " + std::to_string(next_)).c_str()));
    }
    table_->NodeUpdatesDone();
  }
  // Asks by display position, so under a descending sort this is the oldest line, not the newest.
  bool LastRowVisible() const { return table_->IsRowVisible(table_->GetNumRows() - 1); }

  // Declared before the table, which holds a pointer to it, so the gateway is destroyed last.
  autotest::RecordingAutomationGateway gateway_;
  std::unique_ptr<ChatEntryTableWidget> table_;
  int32_t next_ = 0;
};

TEST_F(ChatEntryTableTest, EditOperationsNeverOfferWhatWouldChangeOrAddLines) {
  Burst(3);
  // With rows selected, a refused operation can't be explained by an empty selection.
  ASSERT_EQ(table_->SelectAll(), 0);
  uint32_t selected = 0, marked = 0;
  const uint32_t flags = table_->GetEditOperationFlags(selected, marked);
  const struct {
    const char* name;
    uint32_t bit;
  } refused[] = {{"New", 0x1},   {"Duplicate", 0x2}, {"Delete", 0x4},    {"Cut", 0x8},
                 {"Paste", 0x20}, {"Enable", 0x400},  {"Disable", 0x800}};
  for (const auto& operation : refused) {
    SCOPED_TRACE(operation.name);
    EXPECT_EQ(flags & operation.bit, 0u);
  }
  EXPECT_NE(flags & 0x10u, 0u);  // Copy stays
}

TEST_F(ChatEntryTableTest, NewLinesScrollIntoViewOnlyWhileSortedByIndexAscendingAtTheEnd) {
  // Thirty lines don't fit in the table's height, so the last one is in view only if the table
  // scrolled.
  Burst(30);
  ASSERT_TRUE(LastRowVisible());
  EXPECT_EQ(table_->currentIndex().row(), table_->GetNumRows() - 1);
  EXPECT_TRUE(table_->selectionModel()->selectedIndexes().isEmpty());  // current, not selected

  table_->scrollToTop();  // the user reads back
  Burst(1);
  EXPECT_FALSE(LastRowVisible());
  EXPECT_TRUE(table_->IsRowVisible(0));

  table_->scrollToBottom();
  ASSERT_TRUE(LastRowVisible());
  // Taken as a baseline because the first burst may already have counted. Five lines in one burst
  // must add one, not five.
  const uint64_t scrolls = table_->GetAutoScrollCount();
  Burst(5);
  EXPECT_TRUE(LastRowVisible());
  EXPECT_EQ(table_->GetAutoScrollCount(), scrolls + 1);  // one scroll per burst

  ASSERT_GE(table_->SortBy(ChatEntryTableWidget::kColumnIndex, false), 0);  // newest first
  // The view stands at its end again, so only the sort order can be what stops it from following.
  table_->scrollToBottom();
  const int before = table_->verticalScrollBar()->value();
  Burst(1);
  EXPECT_EQ(table_->GetAutoScrollCount(), scrolls + 1);
  EXPECT_EQ(table_->verticalScrollBar()->value(), before);
}

TEST_F(ChatEntryTableTest, AReconnectionEndsOnTheLastLineOnceItsFirstBurstIsIn) {
  Burst(30);
  // Away from the end, a plain new line would not scroll the view; the reconnection has to bring
  // the following back.
  table_->scrollToTop();
  gateway_.SetConnected(false);
  gateway_.SetConnected(true);
  Burst(1);
  EXPECT_TRUE(LastRowVisible());
}

TEST_F(ChatEntryTableTest, IndexAndSourceColumnsShowPositionFromOneAndTheDottedAddress) {
  Burst(2);
  table_->NodeUpdatesBegin();
  table_->NodeDataUpdated("chat/I40", ChatArchive(0, "not indexed"));  // data before its index entry
  table_->NodeUpdatesDone();
  QString text;
  // Id 1 is the second line and shows 2, as the column counts from one. Id 40 has data but no
  // index entry and shows 0.
  table_->GetCellText(text, ChatEntryTableWidget::kColumnIndex, 1, table_->FindRowItem(1));
  EXPECT_EQ(text, QString("2"));
  table_->GetCellText(text, ChatEntryTableWidget::kColumnSourceIP, 1, table_->FindRowItem(1));
  EXPECT_EQ(text, QString("10.0.0.1"));
  OrvChatEntry none;
  table_->GetCellText(text, ChatEntryTableWidget::kColumnSourceIP, 40, &none);
  EXPECT_EQ(text, QString("0.0.0.0"));
  table_->GetCellText(text, ChatEntryTableWidget::kColumnIndex, 40, &none);
  EXPECT_EQ(text, QString("0"));
}

/// Lines of a chat window that the server's parameter reply placed at 10.0.0.5.
class ChatEntryColourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-chatcolour", "HOME"), 0);
    window_ = std::make_unique<ChatWindow>(Queue<String>(), kAllWindowTypesAllowed);
    MessageRef parameters = GetMessageFromPool(MakeTypeCode("!Pr1"));
    ASSERT_EQ(parameters->AppendString("!Root", "/10.0.0.5/7"), 0);
    window_->MessageReceivedFromAutomation(parameters);
    ChatEntryTableWidget* table = window_->GetChatTable();
    table->NodeUpdatesBegin();
    const uint32_t addresses[] = {0x0A000005, 0, 0x0A000006};
    for (int32_t i = 0; i < 3; ++i) {
      const std::string name = "I" + std::to_string(i);
      table->IndexEntryInserted("chat", i, name.c_str());
      table->NodeDataUpdated(("chat/" + name).c_str(), ChatArchive(addresses[i], "x"));
    }
    table->NodeUpdatesDone();
  }
  // The scheme is set without reference to a window and the test ends on dark, so light is put
  // back for the tests that follow.
  void TearDown() override { ApplyColorScheme(false); }
  // Reads the colour through the model's background role, as a view does. A row without a
  // background gives an invalid QColor, which is not green.
  QColor Background(int32_t row) const {
    OrvTableModel* model = window_->GetChatTable()->GetModel();
    return model->data(model->index(row, ChatEntryTableWidget::kColumnComment), Qt::BackgroundRole).value<QColor>();
  }

  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<ChatWindow> window_;
};

TEST_F(ChatEntryColourTest, OnlyLinesOfThisMachinesAddressAreGreenInBothSchemes) {
  // The same window goes through both schemes without new node updates, so a row colour kept from
  // the light pass would fail in the dark one.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    const QColor green = dark ? QColor(29, 86, 29) : QColor(200, 255, 200);
    ASSERT_EQ(window_->GetChatTable()->GetNumRows(), 3);
    EXPECT_EQ(Background(0), green);  // from 10.0.0.5, this machine
    EXPECT_NE(Background(1), green);  // no address: never green
    EXPECT_NE(Background(2), green);  // another machine
  }
}

}  // namespace
}  // namespace msgkit

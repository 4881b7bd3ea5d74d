// LogEntryTableWidgetTest.cpp — the log table's columns read both ways, its source order, severity colours, and which leaving entries it announces, fed node updates directly.
#include "windows/admin/LogEntryTableWidget.h"

#include "automation/AutomationTestSupport.h"
#include "db/OrvLogEntry.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// In microseconds since 1970, UTC. LogArchive stamps every entry with it, and the LogEntryReceived
// handler in SetUp compares it again, so a time lost or altered between archive and announcement
// fails there.
constexpr uint64_t kLogTestTimeMicros = 1715089509000000ull;  // 2024/05/07 13:45:09

// Builds what a node update carries: an OrvLogEntry saved into a pooled Message. The save is
// checked with EXPECT because a gtest ASSERT returns without a value and so cannot be used in a
// function that returns one.
MessageRef LogArchive(uint8_t severity, int32_t source, const std::string& text, const char* comment = "") {
  OrvLogEntry entry(severity, String(text.c_str()), source);
  entry.SetComment(comment);
  entry.SetCreationTime(kLogTestTimeMicros);
  MessageRef message = GetMessageFromPool(kOrvLogEntryTypeCode);
  EXPECT_EQ(entry.SaveToMessage(*message), 0);
  return message;
}

/// A log table 150 pixels high on a recording gateway, whose every signal is written down
/// as one text ("Begin", "Entry <text>/<level>/<source>/<comment>", "End", "Available 1").
class LogEntryTableTest : public ::testing::Test {
 public:  // the scenario table's steps drive the fixture
  // Runs once before each test, and again for each row of the scenario table, so it has to bring
  // the table, the connection, events_ and next_ back to a fresh start by itself.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // TearDown is not overridden, so on a repeated SetUp the previous table lives until this
    // assignment. The new table is constructed first and the old one is destroyed after it, while
    // gateway_ stays the same object.
    table_ = std::make_unique<LogEntryTableWidget>(&gateway_, nullptr, false, nullptr);
    table_->resize(700, 150);
    table_->InitializeTable();
    table_->show();
    // The table is also the context object of each connection, so the lambdas, which write into
    // the fixture, are disconnected together with the table they listen to.
    QObject::connect(table_.get(), &LogEntryTableWidget::LogEntriesReceivedBatchBeginning, table_.get(),
                     [this] { events_.push_back("Begin"); });
    QObject::connect(table_.get(), &LogEntryTableWidget::LogEntriesReceivedBatchEnding, table_.get(),
                     [this] { events_.push_back("End"); });
    QObject::connect(table_.get(), &LogEntryTableWidget::LogEntryReceived, table_.get(),
                     [this](const OrvLogEntry& entry) {
                       // An entry without a comment leaves the text ending in a slash: "e0" at
                       // level 4 from source -3 becomes "Entry e0/4/-3/".
                       events_.push_back("Entry " + std::string(entry.GetName().Cstr()) + "/" +
                                         std::to_string(entry.GetSeverity()) + "/" +
                                         std::to_string(entry.GetSource()) + "/" + entry.GetComment().Cstr());
                       // The time is checked here and kept out of the text, so the expected event
                       // lists stay short.
                       EXPECT_EQ(entry.GetCreationTime(), kLogTestTimeMicros);
                     });
    QObject::connect(table_.get(), &LogEntryTableWidget::LoggingAvailabilityChanged, table_.get(),
                     [this](bool available) { events_.push_back(available ? "Available 1" : "Available 0"); });
    // Scenario rows that drop the connection leave the shared gateway disconnected, so it is
    // raised again each time. What this emits is dropped by the clear that follows, and a test
    // sees only the events it causes itself.
    gateway_.SetConnected(true);
    events_.clear();
    next_ = 0;
  }
  /// One update batch of `count` new entries "e<n>" at level 4 from the cue server.
  void Append(int32_t count) {
    // Plays the server's side of an update: for each entry an index insertion, then the node's
    // data, all between one Begin and one Done. next_ runs on across calls, so names stay unique
    // until a test resets it.
    table_->NodeUpdatesBegin();
    for (int32_t i = 0; i < count; ++i, ++next_) {
      const std::string name = "I" + std::to_string(next_);
      // The position is the present length of the index, so each entry is added at the end: with
      // three entries held, the next goes in at 3.
      table_->IndexEntryInserted("log", int32_t(table_->GetIndexOrder().size()), name.c_str());
      table_->NodeDataUpdated(("log/" + name).c_str(), LogArchive(4, -3, "e" + std::to_string(next_)));
    }
    table_->NodeUpdatesDone();
  }
  /// The server removing entry `id` at `position`: its node first, then its index place.
  void Remove(int32_t id, int32_t position) {
    // `id` is the number in the node's name and `position` its present place in the index. They
    // drift apart once entries leave: after I0 is gone, I1 is at position 0. The empty MessageRef
    // tells the table that the node no longer exists.
    const std::string name = "I" + std::to_string(id);
    table_->NodeDataUpdated(("log/" + name).c_str(), MessageRef());
    table_->IndexEntryRemoved("log", position, name.c_str());
  }
  // `row` is a row as displayed, turned into an ID first, so after a sort the text is that of the
  // entry now shown there.
  QString Cell(int32_t row, int32_t column) const {
    QString text;
    const int32_t id = table_->GetRowID(row);
    table_->GetCellText(text, column, id, table_->FindRowItem(id));
    return text;
  }

  // Declared before table_, which holds a pointer to it: members are destroyed in reverse order,
  // so the gateway outlives the table.
  autotest::RecordingAutomationGateway gateway_;
  std::unique_ptr<LogEntryTableWidget> table_;
  std::vector<std::string> events_;
  int32_t next_ = 0;
};

// Each row starts from e0, e1 and e2 in log order and applies one way of leaving. Entries are
// announced when they go from the old end of the log, or when the whole log goes; a removal
// further in stays silent.
TEST_F(LogEntryTableTest, EachWayAnEntryLeavesIsAnnouncedOnceInLogOrderOrNotAtAll) {
  struct Row {
    const char* name;
    std::function<void(LogEntryTableTest&)> leave;
    std::vector<std::string> events;
  };
  const Row rows[] = {
      {"server drops its oldest entry",
       [](LogEntryTableTest& t) {
         t.table_->NodeUpdatesBegin();
         t.Remove(0, 0);
         t.table_->NodeUpdatesDone();
       },
       {"Begin", "Entry e0/4/-3/", "End"}},
      {"index place goes before the node",
       [](LogEntryTableTest& t) {
         // The reverse of the order Remove uses. Both orders have to give the same single
         // announcement, with the entry's text still intact.
         t.table_->NodeUpdatesBegin();
         t.table_->IndexEntryRemoved("log", 0, "I0");
         t.table_->NodeDataUpdated("log/I0", MessageRef());
         t.table_->NodeUpdatesDone();
       },
       {"Begin", "Entry e0/4/-3/", "End"}},
      {"two oldest in one batch",
       [](LogEntryTableTest& t) {
         // Both removals name position 0, because I1 moves up once I0 has left. The two entries
         // share one Begin and End, as they leave within one update batch.
         t.table_->NodeUpdatesBegin();
         t.Remove(0, 0);
         t.Remove(1, 0);
         t.table_->NodeUpdatesDone();
       },
       {"Begin", "Entry e0/4/-3/", "Entry e1/4/-3/", "End"}},
      {"an entry removed in the middle",
       [](LogEntryTableTest& t) {
         // I1 is not the oldest, so not even an empty Begin and End pair is expected.
         t.table_->NodeUpdatesBegin();
         t.Remove(1, 1);
         t.table_->NodeUpdatesDone();
       },
       {}},
      {"a removal naming another entry than the oldest",
       [](LogEntryTableTest& t) {
         // Position 0 holds I0 while the message names I2. Position and name must agree before an
         // entry counts as the oldest one leaving.
         t.table_->NodeUpdatesBegin();
         t.table_->IndexEntryRemoved("log", 0, "I2");
         t.table_->NodeUpdatesDone();
       },
       {}},
      {"log cleared",
       [](LogEntryTableTest& t) {
         t.table_->NodeUpdatesBegin();
         t.Remove(1, 1);  // its node is gone, its place cleared with the rest: announced no more
         t.table_->IndexCleared("log");
         t.table_->NodeUpdatesDone();
       },
       {"Begin", "Entry e0/4/-3/", "Entry e2/4/-3/", "End"}},
      {"connection lost",
       [](LogEntryTableTest& t) {
         // The rows are handed over before "Available 0" is announced, so a listener that reacts
         // to the loss of logging has already received every entry.
         t.gateway_.SetConnected(false);
         t.gateway_.SetConnected(false);  // told twice: announced once
       },
       {"Begin", "Entry e0/4/-3/", "Entry e1/4/-3/", "Entry e2/4/-3/", "End", "Available 0"}},
      {"gateway detached",
       [](LogEntryTableTest& t) { t.table_->GatewayDetached(); },
       {"Begin", "Entry e0/4/-3/", "Entry e1/4/-3/", "Entry e2/4/-3/", "End", "Available 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Called by hand to give each row a new table; gtest's own call has prepared only the first.
    SetUp();
    Append(3);
    // Leaves in events_ only what the row's own step causes, not what filling the table may have
    // emitted.
    events_.clear();
    row.leave(*this);
    EXPECT_EQ(events_, row.events);
    // Holds for the silent rows too: a removal that is not announced must not leave its entry
    // waiting for a later batch.
    EXPECT_EQ(table_->GetNumPendingEntries(), 0u);
    TearDown();
  }
}

TEST_F(LogEntryTableTest, AvailabilityFollowsTheConnectionAndAReconnectionEndsOnTheNewestEntry) {
  EXPECT_TRUE(table_->IsLoggingAvailable());
  Append(30);
  // Moves the view away from the end, so that seeing the newest row later on is the work of the
  // reconnection.
  table_->scrollToTop();
  events_.clear();
  gateway_.SetConnected(false);
  EXPECT_FALSE(table_->IsLoggingAvailable());
  gateway_.SetConnected(true);
  // A repeated "connected" must not be announced again, hence the count of exactly one below.
  gateway_.SetConnected(true);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "Available 1"), 1);
  EXPECT_EQ(events_.back(), "Available 1");

  // Names start at I0 again, as when a server sends its log afresh.
  next_ = 0;
  Append(30);  // the whole log again
  EXPECT_TRUE(table_->IsRowVisible(table_->GetNumRows() - 1));
  EXPECT_EQ(table_->currentIndex().row(), table_->GetNumRows() - 1);
  EXPECT_TRUE(table_->selectionModel()->selectedIndexes().isEmpty());  // current, not selected

  table_->scrollToTop();  // reading back: new entries leave the view alone
  // At 150 pixels the table cannot show the first and the last of 31 rows together, so the two
  // checks below tell a view left alone from one that followed the new entry.
  Append(1);
  EXPECT_TRUE(table_->IsRowVisible(0));
  EXPECT_FALSE(table_->IsRowVisible(table_->GetNumRows() - 1));

  ASSERT_GE(table_->SortBy(LogEntryTableWidget::kColumnLevel, true), 0);
  table_->scrollToBottom();
  table_->scrollToTop();
  // Under a sort by level the new row need not be the last one, so the scroll position itself is
  // compared instead of the visibility of a row.
  const int before = table_->verticalScrollBar()->value();
  Append(1);
  EXPECT_EQ(table_->verticalScrollBar()->value(), before);
}

TEST_F(LogEntryTableTest, SourceAndLevelCellsReadBackAsTheCodesTheyShow) {
  struct Row {
    int32_t source;
    const char* shown;
  };
  const Row rows[] = {{-4, "tkd"},          {-3, "cued"},     {-2, "ravozo"},   {-1, "n/a"},
                      {56, "zizirer"},      {0, "DSP 1"},     {63, "DSP 64"},   {120, "VTapx"},
                      {64, "Tapx 1"},       {127, "Tapx 64"}, {128, "0.0.0.128"}, {0x0A000001, "10.0.0.1"}};
  table_->NodeUpdatesBegin();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = "I" + std::to_string(i);
    table_->IndexEntryInserted("log", int32_t(i), name.c_str());
    // The level runs from 1 to 6 and starts over, so the twelve rows cover each level twice.
    table_->NodeDataUpdated(("log/" + name).c_str(), LogArchive(uint8_t(1 + i % 6), rows[i].source, "x"));
  }
  table_->NodeUpdatesDone();
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].shown);
    EXPECT_EQ(Cell(int32_t(i), LogEntryTableWidget::kColumnSource), QString(rows[i].shown));
    // 12345 is the code of none of the rows, so a source the call failed to set would be noticed.
    OrvLogEntry probe(4, "", 12345);
    ASSERT_EQ(table_->SetCellFromText(LogEntryTableWidget::kColumnSource, probe, QString(rows[i].shown)), 0);
    EXPECT_EQ(probe.GetSource(), rows[i].source);
    const QString level = Cell(int32_t(i), LogEntryTableWidget::kColumnLevel);
    ASSERT_EQ(table_->SetCellFromText(LogEntryTableWidget::kColumnLevel, probe, level), 0);
    EXPECT_EQ(probe.GetSeverity(), 1 + i % 6);
  }
  // Texts the column never shows are refused and change nothing.
  for (const char* text : {"mixerd", "DSP 57", "Tapx 57", "0.0.0.5", "nobody"}) {
    SCOPED_TRACE(text);
    OrvLogEntry probe(4, "", 12345);
    EXPECT_EQ(table_->SetCellFromText(LogEntryTableWidget::kColumnSource, probe, QString(text)), -1);
    EXPECT_EQ(probe.GetSource(), 12345);
  }
  OrvLogEntry probe;
  EXPECT_EQ(table_->SetCellFromText(LogEntryTableWidget::kColumnIndex, probe, QString("3")), -1);

  // The select dialog compares a typed index with the shown one.
  const QString five("5");
  // The index shown counts from 1, so the row at 4 shows "5".
  const int32_t fifth = table_->GetRowID(4);
  EXPECT_EQ(Cell(4, LogEntryTableWidget::kColumnIndex), five);
  // The second item is absent (-1 and null) and the typed text stands in its place; 0 means that
  // they match. The row before, which shows "4", must not match.
  EXPECT_EQ(table_->CompareItems(fifth, table_->FindRowItem(fifth), -1, nullptr, LogEntryTableWidget::kColumnIndex,
                                 &five),
            0);
  EXPECT_NE(table_->CompareItems(table_->GetRowID(3), table_->FindRowItem(table_->GetRowID(3)), -1, nullptr,
                                 LogEntryTableWidget::kColumnIndex, &five),
            0);
}

TEST_F(LogEntryTableTest, SortingBySourcePutsDspPlaybackAndClientsFirstAndTheDaemonsLast) {
  // The expected order is that of the codes compared as unsigned 32-bit numbers: 5, 56, 70, 120,
  // the client address, and then -4, -3, -2 and -1, which become the largest values.
  const int32_t sources[] = {-1, 5, -4, 0x0A000001, 120, -2, 70, -3, 56};
  table_->NodeUpdatesBegin();
  for (size_t i = 0; i < std::size(sources); ++i) {
    const std::string name = "I" + std::to_string(i);
    table_->IndexEntryInserted("log", int32_t(i), name.c_str());
    table_->NodeDataUpdated(("log/" + name).c_str(), LogArchive(4, sources[i], "x"));
  }
  table_->NodeUpdatesDone();
  ASSERT_GE(table_->SortBy(LogEntryTableWidget::kColumnSource, true), 0);
  QStringList order;
  for (int32_t row = 0; row < table_->GetNumRows(); ++row) order << Cell(row, LogEntryTableWidget::kColumnSource);
  EXPECT_EQ(order.join(","), QString("DSP 6,zizirer,Tapx 7,VTapx,10.0.0.1,tkd,cued,ravozo,n/a"));
}

TEST_F(LogEntryTableTest, RowsAreDrawnInTheirSeverityColourAcrossEveryColumnInBothSchemes) {
  table_->NodeUpdatesBegin();
  // Three levels that have a colour of their own and, with 9, one beyond the last named level,
  // which is 6.
  const uint8_t levels[] = {1, 3, 4, 9};
  for (size_t i = 0; i < std::size(levels); ++i) {
    const std::string name = "I" + std::to_string(i);
    table_->IndexEntryInserted("log", int32_t(i), name.c_str());
    table_->NodeDataUpdated(("log/" + name).c_str(), LogArchive(levels[i], -3, "x"));
  }
  table_->NodeUpdatesDone();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The scheme applies to the whole application, so it is set before the picture is taken and
    // put back to light at the end for the tests that follow.
    ApplyColorScheme(dark);
    // visualRect answers in viewport coordinates, so the viewport is grabbed rather than the whole
    // table, whose headers would shift every pixel.
    const QImage image = table_->viewport()->grab().toImage();
    for (int32_t row = 0; row < int32_t(std::size(levels)); ++row) {
      SCOPED_TRACE(int(levels[row]));
      // A pixel near the right edge of a cell, away from its text.
      const auto pixel = [&](int32_t column) {
        const QRect cell = table_->visualRect(table_->GetModel()->index(row, column));
        return QColor(image.pixel(cell.right() - 3, cell.center().y()));
      };
      const QColor comment = pixel(LogEntryTableWidget::kColumnComment);
      // Painted, every column of a row is shaded alike, the read-only ones too.
      EXPECT_EQ(pixel(LogEntryTableWidget::kColumnIndex), comment);
      EXPECT_EQ(pixel(LogEntryTableWidget::kColumnTime), comment);
      if (levels[row] <= 6) {
        EXPECT_EQ(comment, GetLogSeverityColor(levels[row], dark));
      } else {
        EXPECT_EQ(comment, QApplication::palette().color(QPalette::Base));  // above Trace: the table's own
      }
    }
  }
  ApplyColorScheme(false);
}

TEST_F(LogEntryTableTest, EveryLevelNameFitsItsColumnAndTheIndexLeavesTheWidthToTheTexts) {
  table_->resize(1200, 150);
  for (int32_t level = 0; level <= 6; ++level) {
    SCOPED_TRACE(level);
    // Measured in the table's own font, for level 0 as well as for the six levels that have a
    // colour.
    EXPECT_GE(table_->columnWidth(LogEntryTableWidget::kColumnLevel),
              table_->fontMetrics().horizontalAdvance(GetSeverityName(level)));
  }
  // A wide window widens the description and the comment, not the index.
  EXPECT_LT(table_->columnWidth(LogEntryTableWidget::kColumnIndex),
            table_->columnWidth(LogEntryTableWidget::kColumnDescription) / 2);
}

TEST_F(LogEntryTableTest, NewAsksForACommentAndTheEditMenuNeverChangesTheLog) {
  Append(3);
  // With every row selected, an operation that is not offered is refused by the log table itself
  // and not for want of a selection.
  ASSERT_EQ(table_->SelectAll(), 0);
  int comments = 0;
  QObject::connect(table_.get(), &LogEntryTableWidget::AddComment, table_.get(), [&] { ++comments; });
  // Forgets the calls made while the table was filled, so that the empty list below speaks of New
  // alone.
  gateway_.Clear();
  EXPECT_EQ(table_->New(), 0);
  EXPECT_EQ(comments, 1);
  EXPECT_TRUE(gateway_.calls.empty());  // nothing was created
  uint32_t selected = 0, marked = 0;
  const uint32_t flags = table_->GetEditOperationFlags(selected, marked);
  const struct {
    const char* name;
    uint32_t bit;
    bool offered;
  } operations[] = {{"New", 0x1, true},    {"Copy", 0x10, true},     {"Duplicate", 0x2, false},
                    {"Delete", 0x4, false}, {"Cut", 0x8, false},      {"Paste", 0x20, false},
                    {"Enable", 0x400, false}, {"Disable", 0x800, false}};
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.name);
    // Each operation has one bit in the flags; Copy, for instance, is offered when the flags
    // contain 0x10.
    EXPECT_EQ((flags & operation.bit) != 0, operation.offered);
  }
  // Only the comment may be edited; no cell offers a choice list.
  for (int32_t column = 0; column < LogEntryTableWidget::kNumColumns; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(table_->CanEditCell(0, column), column == LogEntryTableWidget::kColumnComment);
  }
}

}  // namespace
}  // namespace msgkit

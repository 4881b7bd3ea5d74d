// ZebDelaysDialogTest.cpp — the delays between input and output rows of configurations built
// in the configuration window: values, labels and order, the cells kept, colours and the report.
#include "windows/config/ZebDelaysDialog.h"

#include "msgkit/util/String.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebChannelRow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Each test drives a real configuration window whose HOME is a temporary folder. BuildFrames ticks
// frames and chooses cards, OpenDelays shows the dialog, and HeaderLabels, Item and Cell read its
// table back by label. A test can then name a cell as a pair such as "I1,Ba" and "O2,Ca" without
// knowing its position.
class ZebDelaysDialogTest : public ::testing::Test {
 protected:
  // HOME is redirected before the window is constructed, so that what the window looks up there is
  // found in the temporary folder and not in the developer's own home.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-delays", "HOME"), 0);  // HOME comes back when the folder goes
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window_->SetHostDaemonPort(1);  // nobody there
    window_->SetConnectionMaster(&pool_);
    window_->InitializeWindow();
  }
  void TearDown() override {
    window_.reset();
  }
  // The condition is tested before the clock, so one that already holds returns true without
  // running an event. processEvents returns once nothing is pending, or after about 20 ms of work,
  // so the loop polls and does not sleep. After 30 seconds it gives up and returns false.
  static bool RunEventsUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
  // The page is read straight after the check without running events, so it has to exist by the
  // time setCheckState returns. Callers test the result for null.
  ZebConfigDisplay* Tick(int32_t index) {
    window_->GetFrameList()->item(index)->setCheckState(Qt::Checked);
    return window_->GetFrameListItem(index)->GetPage();
  }
  // Frames 1-3 on the primary template, slot B of each an analog input card; a loopback
  // extension in the extensions page's first slot.
  void BuildFrames() {
    // List items count from 0 while labels count from 1: item 0 is the frame whose rows read "I1"
    // and "O1". GetSlots()[1] is likewise slot B.
    for (int32_t index = 0; index < 3; ++index) {
      auto* frame = dynamic_cast<ZebFrame*>(Tick(index));
      ASSERT_NE(frame, nullptr);
      frame->ApplyTemplate(1);
      frame->GetSlots()[1]->SelectCardType(12);
    }
    ZebConfigDisplay* extensions = Tick(32);
    ASSERT_NE(extensions, nullptr);
    extensions->GetSlots()[0]->SelectCardType(22);
    // Choosing a card leaves work for the event loop, so it runs here, before a test collects rows
    // or opens the dialog.
    QCoreApplication::processEvents();
  }
  // The row whose label reads `label`.
  ZebEightChannelView* Row(const QString& label) {
    // The search uses the dialog's own label function, so a text read from a table header finds
    // the row it stands for. A label that matches nothing records a failure but does not stop the
    // test, and a row of another class gives null from the cast, so callers assert the result
    // before using it.
    QList<ZebChannelRow*> inputs;
    QList<ZebChannelRow*> outputs;
    window_->CollectRowsByKind(inputs, outputs);
    for (ZebChannelRow* row : inputs + outputs) {
      if (ZebDelaysDialog::GetRowLabel(row) == label) return qobject_cast<ZebEightChannelView*>(row);
    }
    ADD_FAILURE() << "no row " << label.toStdString();
    return nullptr;
  }
  ZebDelaysDialog* OpenDelays() {
    window_->ShowDelaysDialog();
    return window_->GetDelaysDialog();
  }
  // A DSP of frame index `frame` other than its system DSP.
  int32_t OtherDSPOfFrame(int32_t frame) {
    // The map goes from DSP number to frame index. A frame's system DSP has the same number as the
    // frame, which is why dsp != frame leaves it out. The map is ordered, so the lowest other DSP
    // is returned, or -1 when the frame has none.
    std::map<int32_t, int32_t> dsps;
    window_->MapDSPsToFrames(dsps);
    for (const auto& [dsp, index] : dsps) {
      if (index == frame && dsp != frame) return dsp;
    }
    return -1;
  }
  static std::vector<std::string> HeaderLabels(ZebDelaysDialog& dialog, Qt::Orientation orientation) {
    QTableWidget* table = dialog.GetTable();
    std::vector<std::string> labels;
    const int count = orientation == Qt::Vertical ? table->rowCount() : table->columnCount();
    for (int i = 0; i < count; ++i) {
      QTableWidgetItem* header = orientation == Qt::Vertical ? table->verticalHeaderItem(i) : table->horizontalHeaderItem(i);
      // A section without a header item adds an empty string and is not skipped, so that the index
      // in the result stays the table's row or column number. Item depends on this.
      labels.push_back(header != nullptr ? header->text().toStdString() : std::string());
    }
    return labels;
  }
  // Each label's position in its list is the row or column to read, the first one if a label
  // occurs twice. Null means that a label is missing or that the table has no item there.
  static QTableWidgetItem* Item(ZebDelaysDialog& dialog, const std::string& input, const std::string& output) {
    const std::vector<std::string> lines = HeaderLabels(dialog, Qt::Vertical);
    const std::vector<std::string> columns = HeaderLabels(dialog, Qt::Horizontal);
    const auto line = std::find(lines.begin(), lines.end(), input);
    const auto column = std::find(columns.begin(), columns.end(), output);
    if (line == lines.end() || column == columns.end()) return nullptr;
    return dialog.GetTable()->item(int(line - lines.begin()), int(column - columns.begin()));
  }
  // A missing cell becomes a text that equals no delay, so a comparison fails with a readable
  // message and no null pointer is followed.
  static std::string Cell(ZebDelaysDialog& dialog, const std::string& input, const std::string& output) {
    QTableWidgetItem* item = Item(dialog, input, output);
    return item != nullptr ? item->text().toStdString() : std::string("(no cell)");
  }
  std::string Report() {
    String report;
    window_->AppendReportText(report);
    return report.Cstr();
  }

  // Members are destroyed in reverse order. The window holds a pointer to the pool and works under
  // the redirected HOME, so it is declared last and goes first.
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
};

TEST_F(ZebDelaysDialogTest, DelaysAddConvertersRemoteProcessingAndFrameHops) {
  BuildFrames();
  ZebDelaysDialog* dialog = OpenDelays();
  ASSERT_NE(dialog, nullptr);
  const int32_t ownExpansion = OtherDSPOfFrame(0);
  ASSERT_GE(ownExpansion, 0);
  struct Case {
    const char* name;
    const char* input;
    int32_t inputDSP;  // -1: its home DSP
    const char* output;
    int32_t outputDSP;
    const char* delay;
  };
  // The expected figures add up from a few parts. Analog in to analog out at home is 2.208.
  // Processing on another DSP of the same frame adds 0.500, giving 2.708, and each hop between
  // frames adds 0.667, giving 2.875 for one. An input of frame 1 processed on frame 2 and leaving
  // in frame 3 makes two hops: 2.208 + 0.500 + 2 * 0.667 = 4.042.
  const Case cases[] = {
      {"analog in to analog out", "I1,Ba", -1, "O1,Ca", -1, "2.208"},
      {"mic/line in", "I1,Aa", -1, "O1,Ca", -1, "1.690"},
      {"in on another DSP of its frame", "I1,Ba", ownExpansion, "O1,Ca", -1, "2.708"},
      {"in on frame 2, out in frame 2", "I1,Ba", 1, "O2,Ca", -1, "3.375"},
      {"in on frame 2, out in frame 3", "I1,Ba", 1, "O3,Ca", -1, "4.042"},
      {"in on frame 2, out back in frame 1", "I1,Ba", 1, "O1,Ca", -1, "4.042"},
      {"out of frame 1 on frame 2", "I1,Ba", -1, "O1,Ca", 1, "4.042"},
      {"frames apart, both at home", "I1,Ba", -1, "O2,Ca", -1, "2.875"},
      {"loopback pair", "IM,1a", -1, "OM,1a", -1, "0.500"},
      {"loopback returns to analog out", "IM,1a", -1, "O1,Ca", -1, "1.771"},
      {"loopback returns to another frame", "IM,1a", -1, "O2,Ca", -1, "2.438"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZebEightChannelView* in = Row(QString::fromLatin1(c.input));
    ZebEightChannelView* out = Row(QString::fromLatin1(c.output));
    ASSERT_TRUE(in != nullptr && out != nullptr);
    // The cases share one window, so the home DSPs are noted before a change and put back at the
    // end. Otherwise a moved input would add its delay to the cases that follow.
    const int32_t inHome = in->GetExecuteOnDSP();
    const int32_t outHome = out->GetExecuteOnDSP();
    if (c.inputDSP >= 0) in->SetExecuteOnDSP(c.inputDSP, false, false);
    if (c.outputDSP >= 0) out->SetExecuteOnDSP(c.outputDSP, false, false);
    dialog->RecalculateDisplay();
    EXPECT_EQ(Cell(*dialog, c.input, c.output), c.delay);
    in->SetExecuteOnDSP(inHome, false, false);
    out->SetExecuteOnDSP(outHome, false, false);
  }
}

TEST_F(ZebDelaysDialogTest, RowsAreLabelledByFrameSlotAndRowWithExtensionRowsLast) {
  BuildFrames();
  ZebDelaysDialog* dialog = OpenDelays();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Zeb-9 Signal Processing Delays (ms)");
  EXPECT_EQ(HeaderLabels(*dialog, Qt::Vertical),
            (std::vector<std::string>{"I1,Aa", "I1,Ba", "I2,Aa", "I2,Ba", "I3,Aa", "I3,Ba", "IM,1a"}));
  EXPECT_EQ(HeaderLabels(*dialog, Qt::Horizontal),
            (std::vector<std::string>{"O1,Ca", "O2,Ca", "O3,Ca", "OM,1a"}));
  EXPECT_EQ(dialog->GetTable()->selectionMode(), QAbstractItemView::NoSelection);

  // The default size is read from a dialog that was never shown, so no layout or resize has
  // touched it.
  auto fresh = std::make_unique<ZebDelaysDialog>(window_.get(), nullptr, Qt::Dialog);
  EXPECT_EQ(fresh->size(), QSize(400, 300));
}

TEST_F(ZebDelaysDialogTest, EqualDelaysShareOneLightColourAndAnUnchangedRecalculationKeepsEveryCell) {
  BuildFrames();
  ZebDelaysDialog* dialog = OpenDelays();
  ASSERT_NE(dialog, nullptr);
  QTableWidget* table = dialog->GetTable();
  std::map<std::string, QColor> byText;
  std::vector<QTableWidgetItem*> items;
  for (int line = 0; line < table->rowCount(); ++line) {
    for (int column = 0; column < table->columnCount(); ++column) {
      QTableWidgetItem* item = table->item(line, column);
      ASSERT_NE(item, nullptr);
      items.push_back(item);
      const QColor colour = item->background().color();
      // The darkest channel must reach 180, so the black text stays readable on any of the
      // colours.
      EXPECT_GE(std::min({colour.red(), colour.green(), colour.blue()}), 180) << item->text().toStdString();
      EXPECT_EQ(item->foreground().color(), QColor(Qt::black));
      // The first cell with a given text sets the colour for that text, and later cells with the
      // same text must match it.
      auto [found, added] = byText.emplace(item->text().toStdString(), colour);
      if (!added) EXPECT_EQ(found->second, colour) << item->text().toStdString();
    }
  }
  // With fewer than three different delays the pairwise comparison below would prove little.
  ASSERT_GE(byText.size(), 3u);
  for (auto a = byText.begin(); a != byText.end(); ++a) {
    for (auto b = std::next(a); b != byText.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " " << b->first;
  }

  const int32_t resizes = dialog->GetResizeCount();
  const int width = table->columnWidth(0);
  table->setColumnWidth(0, width + 40);  // a resize would put it back
  dialog->RecalculateDisplay();
  EXPECT_EQ(dialog->GetResizeCount(), resizes);
  EXPECT_EQ(table->columnWidth(0), width + 40);
  size_t index = 0;
  for (int line = 0; line < table->rowCount(); ++line) {
    // Pointers are compared, not texts: an unchanged recalculation has to keep the item objects
    // themselves. The index follows the same row by row order in which they were collected.
    for (int column = 0; column < table->columnCount(); ++column) EXPECT_EQ(table->item(line, column), items[index++]);
  }

  // A changed delay gets its cell's new text, and an old delay keeps its colour.
  ZebEightChannelView* in = Row(QStringLiteral("I1,Ba"));
  ASSERT_NE(in, nullptr);
  // DSP 1 is the system DSP of frame 2, so the path to O2,Ca becomes 2.208 + 0.500 + 0.667 =
  // 3.375.
  in->SetExecuteOnDSP(1, false, false);
  dialog->RecalculateDisplay();
  EXPECT_GT(dialog->GetResizeCount(), resizes);
  EXPECT_EQ(Cell(*dialog, "I1,Ba", "O2,Ca"), "3.375");
  EXPECT_EQ(Item(*dialog, "I1,Aa", "O1,Ca")->background().color(), byText["1.690"]);
}

TEST_F(ZebDelaysDialogTest, ReportEndsWithTheTextTable) {
  auto* frame = dynamic_cast<ZebFrame*>(Tick(0));
  ASSERT_NE(frame, nullptr);
  frame->ApplyTemplate(1);
  frame->GetSlots()[1]->SelectCardType(12);
  QCoreApplication::processEvents();
  // Each column is six characters wide, the length of "Delays", and right-aligned, so "I1,Aa" gets
  // one leading space.
  const std::string table =
      "Delays |  O1,Ca\n"
      "-------+-------\n"
      " I1,Aa |  1.690\n"
      " I1,Ba |  2.208\n";
  const std::string report = Report();
  // The size check comes first because the subtraction below is unsigned and would wrap for a
  // shorter report.
  ASSERT_GE(report.size(), table.size());
  EXPECT_EQ(report.substr(report.size() - table.size()), table) << report;

  // Ten extensions: a label of six characters fills its cell.
  ZebConfigDisplay* extensions = Tick(32);
  ASSERT_NE(extensions, nullptr);
  for (int32_t slot = 0; slot < 10; ++slot) {
    QCoreApplication::processEvents();  // a chosen card gives the page its next slot
    ASSERT_LT(slot, extensions->GetSlots().size());
    extensions->GetSlots()[slot]->SelectCardType(22);
  }
  QCoreApplication::processEvents();
  const std::string wide = Report();
  // "IM,1a" has five characters and is padded, while "IM,10a" fills the six and starts its line
  // directly.
  EXPECT_NE(wide.find("\n IM,1a | "), std::string::npos) << wide;
  EXPECT_NE(wide.find("\nIM,10a | "), std::string::npos) << wide;
  EXPECT_NE(wide.find("OM,10a\n-------+-"), std::string::npos) << wide;
}

TEST_F(ZebDelaysDialogTest, MenuEntryShowsTheDelaysAndConfigurationChangesReachThem) {
  BuildFrames();
  QAction* entry = window_->GetCommandAction(ZebConfigCommand::kShowDelays);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isEnabled());
  entry->trigger();
  ZebDelaysDialog* dialog = window_->GetDelaysDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Three frames with two input rows each, and the loopback extension's one, make seven.
  EXPECT_EQ(dialog->GetTable()->rowCount(), 7);

  // An execute-on choice the operator changes shows once the posted recalculation ran.
  ZebEightChannelView* in = Row(QStringLiteral("I1,Ba"));
  ASSERT_NE(in, nullptr);
  in->SetExecuteOn(QStringLiteral("2"));  // frame 2's system DSP
  ASSERT_TRUE(RunEventsUntil([&] { return Cell(*dialog, "I1,Ba", "O2,Ca") == "3.375"; }));

  // Frames going while the dialog is shown, one with a recalculation already posted: the
  // table follows and no row of a deleted page is read.
  window_->GetFrameList()->item(2)->setCheckState(Qt::Unchecked);
  dialog->RequestRecalculateDisplay();
  // The configuration comes from a second window that is gone before the restore, so the message
  // has to carry it alone.
  Message oneFrame;
  {
    ZebConfigWindow source(Queue<String>(), 0xFFFFFFFFu);
    source.SetHostDaemonPort(1);
    source.SetConnectionMaster(&pool_);
    source.InitializeWindow();
    source.GetFrameList()->item(0)->setCheckState(Qt::Checked);
    auto* frame = dynamic_cast<ZebFrame*>(source.GetFrameListItem(0)->GetPage());
    ASSERT_NE(frame, nullptr);
    frame->ApplyTemplate(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(source.SaveConfig(oneFrame, nullptr), 0);
  }
  window_->RestoreConfig(oneFrame, true);
  // Both conditions are needed: the right row count with a recalculation still pending would leave
  // the posted one untested.
  ASSERT_TRUE(RunEventsUntil([&] { return !dialog->IsRecalculationPending() && dialog->GetTable()->rowCount() == 1; }));
  EXPECT_EQ(HeaderLabels(*dialog, Qt::Vertical), (std::vector<std::string>{"I1,Aa"}));
  // This frame has the template alone, without the input card that BuildFrames puts in slot B, so
  // its output row is in slot B and not in slot C.
  EXPECT_EQ(Cell(*dialog, "I1,Aa", "O1,Ba"), "1.690");
}

}  // namespace
}  // namespace msgkit

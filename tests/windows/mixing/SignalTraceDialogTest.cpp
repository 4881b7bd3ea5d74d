// SignalTraceDialogTest.cpp — the signal path rows, their captions and highlight, the title and the subscription while shown.
#include "windows/mixing/SignalTraceDialog.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// The index is zero-based, as the title test shows: index 4 of kInput is titled "Input 5".
ControlPointAddress TracedChannel(int16_t kind, int16_t index) {
  return ControlPointAddress(kind, kActive, kChannel, kSet, index);
}

class SignalTraceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    SetAddressProtocolTranslator(&translator_);
  }
  // The translator installed in SetUp is a member of the fixture, which is destroyed right after
  // TearDown, so the global pointer is cleared while the object still exists.
  void TearDown() override { SetAddressProtocolTranslator(nullptr); }
  // Each row as "caption|value", Aux, Input, Bus, Output.
  static std::string Rows(const SignalTraceDialog& dialog) {
    std::string out;
    // Captions carry their own colon and trailing space, so an untouched row reads "Auxes: |;" and
    // a filled one "Input: |5;".
    for (int32_t row = 0; row < kNumSignalTraceRows; ++row) {
      out += dialog.GetCaption(row)->text().toStdString() + "|" + dialog.GetValue(row)->text().toStdString() + ";";
    }
    return out;
  }
  Zeb9AddressProtocolTranslator translator_;
  RecordingGateway gateway;
};

TEST_F(SignalTraceDialogTest, TitleNamesTheChannelOneBased) {
  struct Row {
    int16_t kind;
    int16_t index;
    const char* title;
  };
  for (const Row& row : {Row{kInput, 4, "Input 5 Signal Path"}, Row{kOutput, 11, "Output 12 Signal Path"}}) {
    SignalTraceDialog dialog(QColor(Qt::gray), &gateway, TracedChannel(row.kind, row.index), nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), row.title);
    // Wide enough for its title bar to show the title.
    EXPECT_GT(dialog.minimumWidth(), QFontMetrics(QApplication::font()).horizontalAdvance(dialog.windowTitle()));
  }
}

TEST_F(SignalTraceDialogTest, PathTextFillsOneRowPerKindAndHighlightsTheOwnKind) {
  const ControlPointAddress address = TracedChannel(kInput, 4);
  SignalTraceDialog dialog(QColor(Qt::gray), &gateway, address, nullptr);
  EXPECT_EQ(Rows(dialog), "Auxes: |;Inputs: |;Buses: |;Outputs: |;");
  struct Row {
    const char* name;
    ControlPointValue value;
    const char* rows;
  };
  // The rows share one dialog and depend on their order. A value with several channels ("1-4",
  // "1,3") gives the plural caption and a single one ("5", "2") the singular, while a kind without
  // channels loses its value but keeps its last caption. So "Input: " in the second row is left
  // from "I5" in the first, and "Aux: " in the last two is left from "A2". The unknown letter X
  // and the empty segment between the semicolons add nothing.
  const Row rows[] = {
      {"path", ControlPointValue("I5;A1-4;O1,3"), "Auxes: |1-4;Input: |5;Buses: |;Outputs: |1,3;"},
      {"bus letter alone", ControlPointValue("B;X9;;A2"), "Aux: |2;Input: |;Buses: |;Outputs: |;"},
      {"empty keeps captions", ControlPointValue(""), "Aux: |;Input: |;Buses: |;Outputs: |;"},
      {"not a string", ControlPointValue(int32_t(5)), "Aux: |;Input: |;Buses: |;Outputs: |;"},
  };
  const QColor highlight = QApplication::palette().color(QPalette::Highlight);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialog.ControlPointValueUpdated(address, row.value);
    EXPECT_EQ(Rows(dialog), row.rows);
    if (std::string(row.name) == "path") {
      EXPECT_TRUE(dialog.GetCaption(1)->font().bold());
      EXPECT_TRUE(dialog.GetValue(1)->font().bold());
      EXPECT_FALSE(dialog.GetValue(0)->font().bold());
      // Row 1 is Input, the kind of the traced channel. All three of its cells take the highlight,
      // and row 0 serves as the counterexample.
      for (int32_t column = 0; column < 3; ++column) {
        EXPECT_EQ(dialog.GetCell(1, column)->palette().color(QPalette::Window), highlight) << column;
      }
      EXPECT_NE(dialog.GetCell(0, 0)->palette().color(QPalette::Window), highlight);
    }
  }
  // The last table row left the Aux value empty, so a "7" here could only come from accepting
  // index 5 in place of index 4.
  dialog.ControlPointValueUpdated(TracedChannel(kInput, 5), ControlPointValue("A7"));  // another channel's
  EXPECT_EQ(dialog.GetValue(0)->text().toStdString(), "");
}

TEST_F(SignalTraceDialogTest, SubscribesOnlyWhileShownAndDeletesItselfWhenClosed) {
  const ControlPointAddress address = TracedChannel(kAux, 0);
  // On the heap because closing deletes the dialog; the QPointer turns null when that happens.
  QPointer<SignalTraceDialog> dialog = new SignalTraceDialog(QColor(Qt::gray), &gateway, address, nullptr);
  EXPECT_TRUE(gateway.CallsOf("Subscribe").empty());
  dialog->show();
  dialog->hide();
  dialog->show();
  ASSERT_EQ(gateway.Ops(), (std::vector<std::string>{"Subscribe", "Unsubscribe", "Subscribe"}));
  for (const auto& call : gateway.calls) EXPECT_EQ(call.addresses, std::vector<ControlPointAddress>{address});
  dialog->close();
  // Deletion on close is only posted as a DeferredDelete event, and no event loop runs here to
  // deliver it, so it is sent by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(gateway.Ops().back(), "Unsubscribe");
}

}  // namespace
}  // namespace msgkit

// MatrixHeaderStripTest.cpp — a matrix header row dragged from its select button and dropped on another row's.
#include "windows/mixing/MatrixHeaderStrip.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/WidgetTestSupport.h"
#include "windows/mixing/BusOutputMatrixView.h"
#include "windows/mixing/ConsoleMastersView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

constexpr int16_t kRowTestBuses = 4;
constexpr int16_t kRowTestOutputs = 4;
// The console: inputs 0..3 as strips, four single auxes as rows. Aux 2 sends one level
// from every input; aux 3's sends have not arrived yet.
constexpr int16_t kRowTestInputs = 4;
constexpr int16_t kRowTestAuxes = 4;
constexpr int16_t kEvenAux = 2;
constexpr int16_t kUnheardAux = 3;
constexpr float kEvenSendLevel = -6.0f;

ControlPointAddress LevelCell(int16_t bus, int16_t output) { return ControlPointAddress(kBus, kOutput, kLevel, bus, output); }
ControlPointAddress SendCell(int16_t input, int16_t aux) { return ControlPointAddress(kInput, kAux, kLevel, input, aux); }
// A level every cell holds alone: bus 2, output 3 is -23 dB.
float CellLevel(int16_t bus, int16_t output) { return -float(10 * bus + output); }
float SendLevel(int16_t input, int16_t aux) { return aux == kEvenAux ? kEvenSendLevel : CellLevel(input, aux); }

enum class Window : uint8_t { kBusMatrix, kConsole };

class MatrixHeaderStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ConfigRef config(new Config);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kBus), IndexRangeSet(IndexRange(0, kRowTestBuses - 1))), 0);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kOutput), IndexRangeSet(IndexRange(0, kRowTestOutputs - 1))), 0);
    gateway.SetKnownValue(FrameConfigAddress(), ControlPointValue(config));
    for (int16_t b = 0; b < kRowTestBuses; ++b) {
      for (int16_t o = 0; o < kRowTestOutputs; ++o) gateway.SetKnownValue(LevelCell(b, o), ControlPointValue(CellLevel(b, o)));
    }
    view = std::make_unique<BusOutputMatrixView>(&gateway, &gateway);
    MessageRef defaults = GetMessageFromPool(0);
    view->RestoreState(*defaults);
    view->show();
    QCoreApplication::processEvents();
    header = view->findChild<MatrixHeaderStrip*>();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetNumCells(), uint32_t(kRowTestOutputs));
    gateway.calls.clear();
  }

  // Points `header` at the window's header, opening the console on first use.
  void UseWindow(Window window) {
    if (window == Window::kBusMatrix) {
      header = view->findChild<MatrixHeaderStrip*>();
      return;
    }
    if (console == nullptr) {
      ConfigRef config(new Config);
      ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), testkit::Range(0, kRowTestInputs - 1)), 0);
      ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAux), testkit::Range(0, kRowTestAuxes - 1)), 0);
      DoubleValueRangeMappingRef types(new DoubleValueRangeMapping);
      ASSERT_EQ(types->PutValue(testkit::Range(0, kRowTestAuxes - 1), GetMessageFromPool(1)), 0);  // single auxes
      ASSERT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(kAux, kType), types), 0);
      gateway.SetKnownValue(FrameConfigAddress(), ControlPointValue(config));
      for (int16_t i = 0; i < kRowTestInputs; ++i) {
        for (int16_t a = 0; a < kRowTestAuxes; ++a) {
          if (a != kUnheardAux) gateway.SetKnownValue(SendCell(i, a), ControlPointValue(SendLevel(i, a)));
          gateway.SetKnownValue(ControlPointAddress(kInput, kAux, kEffectPre, i, a), ControlPointValue(false));
        }
      }
      console = std::make_unique<ConsoleMastersView>(&gateway, &gateway, kConsoleViewFlags, kMastersKnownRegions);
      console->resize(1200, 900);
      MessageRef defaults = GetMessageFromPool(0);
      console->RestoreState(*defaults);
      console->show();
      QCoreApplication::processEvents();
    }
    header = console->findChild<MatrixHeaderStrip*>();
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetNumCells(), uint32_t(kRowTestAuxes));
  }
  // The window's strips, and the cell of `strip` in `row` with the level it holds.
  static int16_t NumStrips(Window window) { return window == Window::kConsole ? kRowTestInputs : kRowTestBuses; }
  static ControlPointAddress RowCellAddress(Window window, int16_t strip, int16_t row) {
    return window == Window::kConsole ? SendCell(strip, row) : LevelCell(strip, row);
  }
  static float RowCellLevel(Window window, int16_t strip, int16_t row) {
    return window == Window::kConsole ? SendLevel(strip, row) : CellLevel(strip, row);
  }

  QWidget* SelectButton(int32_t row) const {
    return header->GetCell(uint32_t(row))->findChild<QWidget*>(QStringLiteral("sel"));
  }
  // Enters and drops as Qt delivers a drag on a row's button; true when both are accepted.
  bool DropOn(int32_t row, const QMimeData* mime) {
    QWidget* target = SelectButton(row);
    const QPointF at(2, 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  // Every written cell with its value, in write order.
  std::vector<std::pair<ControlPointAddress, float>> Writes() const {
    std::vector<std::pair<ControlPointAddress, float>> out;
    for (const GatewayCall& call : gateway.CallsOf("Set")) {
      for (size_t i = 0; i < call.addresses.size(); ++i) {
        out.emplace_back(call.addresses[i], i < call.values.size() ? call.values[i].GetFloat(1.0f) : 1.0f);
      }
    }
    return out;
  }
  // The row drag a right press on `row`'s button started; off the number, which opens
  // the button's menu instead.
  std::unique_ptr<QMimeData> DragRow(int32_t row) {
    QTest::mousePress(SelectButton(row), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
    return std::move(msgkit_test::DragRecorder::Last());
  }

  RecordingGateway gateway;
  std::unique_ptr<BusOutputMatrixView> view;
  std::unique_ptr<ConsoleMastersView> console;
  MatrixHeaderStrip* header = nullptr;
  msgkit_test::DragRecorder drags;
};

TEST_F(MatrixHeaderStripTest, RightPressOnARowDragsThatRowOfEveryStrip) {
  std::unique_ptr<QMimeData> mime = DragRow(1);
  ASSERT_NE(mime, nullptr);
  int32_t kind = -1;
  String description;
  ASSERT_FALSE(ParseDragMimeData(mime.get(), &kind, nullptr, nullptr, &description, nullptr).isEmpty());
  EXPECT_EQ(kind, 0);
  EXPECT_TRUE(header->HasAddressText(description));

  MessageRef payload;
  int32_t modifiers = 0;
  ASSERT_EQ(DragPayload(true, mime.get()).GetMessage(payload, modifiers), 0);
  EXPECT_EQ(payload->what, 0u);
  MessageRef viewRow;
  EXPECT_EQ(payload->ReadMessage("__mhscp", viewRow), 0);
  for (int16_t b = 0; b < kRowTestBuses; ++b) {
    SCOPED_TRACE(b);
    MessageRef values;
    ASSERT_EQ(payload->ReadMessage("values", uint32_t(b), values), 0);
    ControlPointValue value;
    ASSERT_EQ(values->ReadFlatObject("values", 0, value), 0);
    EXPECT_EQ(value, ControlPointValue(CellLevel(b, 1)));
  }
  MessageRef extra;
  EXPECT_NE(payload->ReadMessage("values", uint32_t(kRowTestBuses), extra), 0);
  // One line per bus names its cell.
  EXPECT_EQ(mime->text().count(QLatin1Char('\n')), kRowTestBuses);
  EXPECT_TRUE(gateway.CallsOf("Set").empty());  // a drag writes nothing
}

TEST_F(MatrixHeaderStripTest, DroppedRowWritesEveryStripOfTheTargetRow) {
  struct Row {
    const char* name;
    Window window;
    int32_t from;
    int32_t to;
  };
  // Onto itself every value is the one the cell already holds: accepted, nothing to send.
  // Onto sends not known yet nothing is held, so each input's level is sent, even the
  // first input's and even one equal to the input's before.
  const Row rows[] = {
      {"onto another row", Window::kBusMatrix, 1, 3},
      {"onto itself", Window::kBusMatrix, 2, 2},
      {"console: onto another row", Window::kConsole, 1, 0},
      {"console: onto itself", Window::kConsole, 1, 1},
      {"console: aux 0 onto sends not known yet", Window::kConsole, 0, kUnheardAux},
      {"console: one level from every input onto sends not known yet", Window::kConsole, kEvenAux, kUnheardAux},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UseWindow(row.window);
    std::unique_ptr<QMimeData> mime = DragRow(row.from);
    ASSERT_NE(mime, nullptr);
    gateway.calls.clear();
    EXPECT_TRUE(DropOn(row.to, mime.get()));
    std::map<ControlPointAddress, float> written;
    for (const auto& [address, value] : Writes()) written[address] = value;
    std::map<ControlPointAddress, float> want;
    for (int16_t s = 0; s < NumStrips(row.window) && row.from != row.to; ++s) {
      want[RowCellAddress(row.window, s, int16_t(row.to))] = RowCellLevel(row.window, s, int16_t(row.from));
    }
    EXPECT_EQ(written, want);
  }
}

// Only inputs 0 and 2 have sent their aux 3 level: a copy of that row holds those two,
// and the drop writes them alone, never a neighbour's value in place of a missing one.
TEST_F(MatrixHeaderStripTest, ACopiedRowHoldsOnlyTheValuesThatHaveArrived) {
  UseWindow(Window::kConsole);
  gateway.SetKnownValue(SendCell(0, kUnheardAux), ControlPointValue(-30.0f));
  gateway.SetKnownValue(SendCell(2, kUnheardAux), ControlPointValue(-32.0f));
  std::unique_ptr<QMimeData> mime = DragRow(kUnheardAux);
  ASSERT_NE(mime, nullptr);
  gateway.calls.clear();
  EXPECT_TRUE(DropOn(1, mime.get()));
  std::map<ControlPointAddress, float> written;
  for (const auto& [address, value] : Writes()) written[address] = value;
  EXPECT_EQ(written, (std::map<ControlPointAddress, float>{{SendCell(0, 1), -30.0f}, {SendCell(2, 1), -32.0f}}));
}

// Aux 0 and 1 are a pair: row 0 shows the sends' pans, row 1 their levels. A row lands
// only on a row holding the same parameter.
TEST_F(MatrixHeaderStripTest, ARowLandsOnlyOnARowOfItsOwnKind) {
  ConfigRef config(new Config);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), testkit::Range(0, kRowTestInputs - 1)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAux), testkit::Range(0, kRowTestAuxes - 1)), 0);
  DoubleValueRangeMappingRef types(new DoubleValueRangeMapping);
  ASSERT_EQ(types->PutValue(testkit::Range(0, 0), GetMessageFromPool(2)), 0);  // first of a pair
  ASSERT_EQ(types->PutValue(testkit::Range(1, 1), GetMessageFromPool(3)), 0);  // second of a pair
  ASSERT_EQ(types->PutValue(testkit::Range(2, kRowTestAuxes - 1), GetMessageFromPool(1)), 0);
  ASSERT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(kAux, kType), types), 0);
  gateway.SetKnownValue(FrameConfigAddress(), ControlPointValue(config));
  for (int16_t i = 0; i < kRowTestInputs; ++i) {
    for (int16_t a = 0; a < kRowTestAuxes; ++a) {
      gateway.SetKnownValue(SendCell(i, a), ControlPointValue(SendLevel(i, a)));
      gateway.SetKnownValue(ControlPointAddress(kInput, kAux, kPan, i, a), ControlPointValue(0.25f));
      gateway.SetKnownValue(ControlPointAddress(kInput, kAux, kEffectPre, i, a), ControlPointValue(false));
    }
  }
  ConsoleMastersView paired(&gateway, &gateway, kConsoleViewFlags, kMastersKnownRegions);
  paired.resize(1200, 900);
  MessageRef defaults = GetMessageFromPool(0);
  paired.RestoreState(*defaults);
  paired.show();
  QCoreApplication::processEvents();
  header = paired.findChild<MatrixHeaderStrip*>();
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->GetNumCells(), uint32_t(kRowTestAuxes));
  EXPECT_NE(header->GetRowKey(0), header->GetRowKey(1));
  EXPECT_EQ(header->GetRowKey(1), header->GetRowKey(2));

  struct Row {
    const char* name;
    int32_t from;
    int32_t to;
    bool lands;
  };
  const Row rows[] = {
      {"levels onto pans", 2, 0, false},
      {"pans onto levels", 0, 3, false},
      {"levels onto levels", 2, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<QMimeData> mime = DragRow(row.from);
    ASSERT_NE(mime, nullptr);
    gateway.calls.clear();
    (void)DropOn(row.to, mime.get());  // the header takes the drop; the row decides what lands
    EXPECT_EQ(Writes().empty(), !row.lands);
  }
}

TEST_F(MatrixHeaderStripTest, ValuesWithoutTheViewsRowFillTheFirstStripsAndStop) {
  std::unique_ptr<QMimeData> mime = DragRow(0);
  ASSERT_NE(mime, nullptr);
  MessageRef payload;
  int32_t modifiers = 0;
  ASSERT_EQ(DragPayload(true, mime.get()).GetMessage(payload, modifiers), 0);
  // Two buses' values only, and no copy of the view's row.
  ASSERT_EQ(payload->DeleteField("__mhscp"), 0);
  ASSERT_EQ(payload->DeleteFieldItem("values", 3), 0);
  ASSERT_EQ(payload->DeleteFieldItem("values", 2), 0);
  std::unique_ptr<QMimeData> shortDrag(NewDragMimeData(0, header->GetRowKey(2), *payload, QString()));
  ASSERT_NE(shortDrag, nullptr);

  gateway.calls.clear();
  EXPECT_TRUE(DropOn(2, shortDrag.get()));
  EXPECT_EQ(Writes(), (std::vector<std::pair<ControlPointAddress, float>>{{LevelCell(0, 2), CellLevel(0, 0)},
                                                                           {LevelCell(1, 2), CellLevel(1, 0)}}));
}

TEST_F(MatrixHeaderStripTest, RefusesDropsThatAreNoRowDrag) {
  // A cell's own value drag, as a right press on a matrix cell makes it.
  auto* cell = dynamic_cast<IArchivableControlPointValueHolder*>(
      static_cast<OrvIndexedPageStrip*>(view->GetStrip(1))->GetCell(1));
  ASSERT_NE(cell, nullptr);
  MessageRef archive = ObtainArchiveMessage();
  ASSERT_EQ(cell->SaveToMessage(*archive, 0), 0);
  auto plainText = std::make_unique<QMimeData>();
  plainText->setText(QStringLiteral("Bus Output Level 1 1: -5.0"));
  auto broken = std::make_unique<QMimeData>();
  broken->setData(QString::fromLatin1(kSV4DragMimeType), QByteArray("v4dd\x01\x02", 6));
  struct Row {
    const char* name;
    std::unique_ptr<QMimeData> mime;
  };
  Row rows[] = {
      {"a cell's value drag",
       std::unique_ptr<QMimeData>(NewDragMimeData(0, cell->GetArchiveKey(), *archive, QString()))},
      {"plain text", std::move(plainText)},
      {"truncated drag data", std::move(broken)},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.mime, nullptr);
    gateway.calls.clear();
    EXPECT_FALSE(DropOn(1, row.mime.get()));
    EXPECT_TRUE(Writes().empty());
  }
}

TEST_F(MatrixHeaderStripTest, RefusesARowOfLevelsWhileTheCellsShowWaitTimes) {
  std::unique_ptr<QMimeData> mime = DragRow(1);
  ASSERT_NE(mime, nullptr);
  view->SetMode(1);
  gateway.calls.clear();
  // Levels would land on wait times as numbers of another kind.
  EXPECT_FALSE(DropOn(3, mime.get()));
  EXPECT_TRUE(Writes().empty());
  view->SetMode(0);
  EXPECT_TRUE(DropOn(3, mime.get()));
}

}  // namespace
}  // namespace msgkit

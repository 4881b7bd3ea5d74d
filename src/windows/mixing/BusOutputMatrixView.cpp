// BusOutputMatrixView.cpp — the bus-to-output matrix: a strip per bus, a cell per output, showing levels, wait times or fade times.
#include "windows/mixing/BusOutputMatrixView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "msgkit/system/TimeUtility.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/SelectWatcherTextWidget.h"
#include "windows/mixing/MatrixHeaderStrip.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Both axes page on their own: buses across the strips, outputs across the cells.
constexpr uint32_t kFlagSet = kMatrixFlagHorizontalPager | kMatrixFlagVerticalPager;
constexpr uint32_t kStripFlags = kMatrixStripFlagPageLabel | kMatrixStripFlagReportsKind;
constexpr uint32_t kHeaderFlags = 0x30C;
// Microseconds, the unit of Now(); DoCellResizeCheck converts the rest of the delay to
// milliseconds for the timer.
constexpr uint64_t kFontRefitDelayMicros = 250'000;
// Wide enough for every level the cells show.
constexpr const char* kFontFitText = "-88.88";
// The level in dB that a clear writes. Setting the diagonal writes it to the whole block first, so
// the cells off the diagonal end at this value.
constexpr float kClearLevelDb = -90.0f;

// These texts are needed outside the class too, so the translation context is passed by hand; it
// must stay the same string for existing translations to be found.
QString MatrixTr(const char* text, const char* disambiguation = nullptr) {
  return QCoreApplication::translate("BusOutputMatrixView", text, disambiguation);
}

// The name components of the cell addresses in `mode`.
ControlPointAddress ModePattern(int32_t mode) {
  // The time forms put one more name in front, which moves the bus from component 3 to 4 and the
  // output from 4 to 5. SetUpCell, RefreshMode and ApplyMatrix each choose their component numbers
  // to match, so a change here has to be made there as well.
  if (mode == 1) return ControlPointAddress(kWaitTime, kBus, kOutput, kLevel);
  if (mode == 2) return ControlPointAddress(kFadeTime, kBus, kOutput, kLevel);
  return ControlPointAddress(kBus, kOutput, kLevel);
}

// The value type goes with the mode: levels are floats in dB, wait and fade times are int32 and
// clear to 0.
ControlPointValue ClearValue(int32_t mode) {
  return mode == 0 ? ControlPointValue(kClearLevelDb) : ControlPointValue(int32_t(0));
}

// The cells of one bus. The strip hands each cell the view's gateways and current mode, so cells
// added after a mode change come up in the right form.
class BusOutputMatrixStrip : public MatrixStrip {
 public:
  BusOutputMatrixStrip(BusOutputMatrixView* view, QWidget* parent) : MatrixStrip(view, kStripFlags, parent) {}
  [[nodiscard]] bool IsVertical() const override { return true; }
  QWidget* CreateCell(QWidget* pageWidget) override;
};

QWidget* BusOutputMatrixStrip::CreateCell(QWidget* pageWidget) {
  // CreateStrip makes these strips with a BusOutputMatrixView only, which is what makes this
  // downcast valid.
  auto* view = static_cast<BusOutputMatrixView*>(view_);
  auto* cell = new SelectWatcherTextWidget(view->GetMixerGateway(), view->GetHostGateway(), this, pageWidget);
  ConfigureSignedValueTextWidget(cell, true, 1, "");
  cell->SetParentBlend(1.0f);
  cell->SetDisplayFlags(8);
  // Shift+Ctrl spreads an edit over the buses (the view's strips) instead of the outputs.
  cell->SetParentStripeProvider(view->GetStripeIndexProvider());
  // The last argument picks the page index to follow: 0 is the bus, 1 the output. It has to agree
  // with the offset numbers in SetUpCell, or a cell would light up for another channel's
  // selection.
  cell->GetFirstWatcher().WatchAddress(ControlPointAddress(kBus, kSelect), 0);
  cell->GetSecondWatcher().WatchAddress(ControlPointAddress(kOutput, kSelect), 1);
  // A new cell takes the font already in use, from its own strip first and otherwise from the
  // first strip, so it matches its neighbours until the delayed refit runs. With no cell anywhere
  // yet it keeps its default font.
  const OrvTextWidget* fontSource = static_cast<const OrvTextWidget*>(GetCell(0));
  if (fontSource == nullptr && view->GetNumStrips() > 0) {
    fontSource = static_cast<const OrvTextWidget*>(static_cast<MatrixStrip*>(view->GetStrip(0))->GetCell(0));
  }
  if (fontSource != nullptr) cell->SetTextFont(fontSource->GetDisplayFont());
  // Comes last because it sets address, colour and number format for the mode, replacing the level
  // format set above when waits or fades are shown.
  BusOutputMatrixView::SetUpCell(cell, view->GetMode());
  return cell;
}

// The header above the output columns, with a corner that holds one select button for outputs at
// its top and one for buses at its bottom.
class BusOutputMatrixHeaderStrip : public MatrixHeaderStrip {
 public:
  BusOutputMatrixHeaderStrip(BusOutputMatrixView* view, QWidget* parent) : MatrixHeaderStrip(view, kHeaderFlags, parent) {}
  void InitializeStrip() override;
  void ConfigurationChanged(const ConfigRef& configuration) override;

 private:
  // Null until InitializeStrip has run; ConfigurationChanged tests for that before it sets the
  // width.
  QWidget* corner_ = nullptr;
};

void BusOutputMatrixHeaderStrip::InitializeStrip() {
  // The base goes first, because the corner is inserted into the strip's layout below.
  MatrixHeaderStrip::InitializeStrip();
  corner_ = new QWidget(this);
  corner_->setObjectName(QStringLiteral("corner"));
  auto* box = new QVBoxLayout(corner_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(CreateSelectButton(kOutput, false, corner_));
  // The stretch takes up the spare height and so pushes the two buttons to opposite ends of the
  // corner.
  box->addStretch(100);
  box->addWidget(CreateSelectButton(kBus, true, corner_));
  // Index 0 puts the corner before the header cells. If the layout is no box layout, the corner
  // stays a child of the strip without being laid out.
  if (auto* strip = qobject_cast<QBoxLayout*>(layout()); strip != nullptr) strip->insertWidget(0, corner_);
}

void BusOutputMatrixHeaderStrip::ConfigurationChanged(const ConfigRef& configuration) {
  // The base handles the new configuration before the label widths are read for the corner.
  MatrixHeaderStrip::ConfigurationChanged(configuration);
  // As wide as the page-label button and the name label that lead each bus row.
  if (corner_ != nullptr) corner_->setFixedWidth(GetIndexLabelWidth() + GetChannelLabelWidth());
}

}  // namespace

BusOutputMatrixView::BusOutputMatrixView(IControlPointValueUpdateGateway* hostGateway,
                                         IControlPointValueUpdateGateway* valueGateway, QWidget* parent)
    : MatrixView(ControlPointAddress(kBus, kOutput, kLevel), hostGateway, valueGateway, kFlagSet, 8, 32, 8, 32,
                 parent) {
  // More or fewer strips or cells change the room each cell has just as a resize does, so both
  // signals restart the same refit delay.
  connect(this, &OrvPageView::NumStripsChanged, this, &BusOutputMatrixView::InvalidateCellFontSize);
  connect(this, &OrvPageView::NumCellsPerStripChanged, this, &BusOutputMatrixView::InvalidateCellFontSize);
}

OrvPageStrip* BusOutputMatrixView::CreateStrip(QWidget* container) {
  return new BusOutputMatrixStrip(this, container);
}

MatrixHeaderStrip* BusOutputMatrixView::CreateHeaderStrip(QWidget* container) {
  return new BusOutputMatrixHeaderStrip(this, container);
}

// Writes and batches go through here, so a view made without a mixer gateway works on the process
// default one.
IControlPointValueUpdateGateway* BusOutputMatrixView::ValueGateway() const {
  return GetMixerGateway() != nullptr ? GetMixerGateway() : GetDefaultControlPointValueUpdateGateway();
}

uint64_t BusOutputMatrixView::Now() const { return clock_ ? clock_() : CurrentRunTimeMicros(); }

void BusOutputMatrixView::SetUpCell(OrvTextWidget* cell, int32_t mode) {
  // Levels put the bus at component 3 and the output at 4; the time forms are one further.
  const uint32_t first = mode == 0 ? 3 : 4;
  // The steps say where the page indices enter the address. In mode 1 the bus step has its 1 at
  // component 4 and the output step at 5, so bus 3 and output 7 give (WaitTime, Bus, Output,
  // Level, 3, 7). In mode 0 the same cell is (Bus, Output, Level, 3, 7).
  ControlPointAddress busStep;
  busStep.SetComponent(first, 1);
  ControlPointAddress outputStep;
  outputStep.SetComponent(first + 1, 1);
  cell->SetBaseAddress(ModePattern(mode));
  cell->SetOffsetAddress(0, busStep);
  cell->SetOffsetAddress(1, outputStep);
  switch (mode) {
    case 1:
      cell->SetExplicitColor(QColor(255, 155, 255));
      ConfigureWaitFadeTextWidget(cell);
      break;
    case 2:
      cell->SetExplicitColor(QColor(255, 255, 105));
      ConfigureWaitFadeTextWidget(cell);
      break;
    default:
      cell->SetExplicitColor(QColor(205, 175, 255));
      ConfigureSignedValueTextWidget(cell, true, 1, "");
      break;
  }
}

QMenu* BusOutputMatrixView::CreateModeMenu() {
  if (modeMenu_ != nullptr) return modeMenu_;
  modeMenu_ = new QMenu(MatrixTr("Mode"), this);
  struct Entry {
    const char* text;
    const char* shortcut;
    const char* disambiguation;
    void (BusOutputMatrixView::*slot)();
  };
  // The row order is the mode number: row i becomes modeActions_[i], which is compared with mode_
  // by index. A new row must keep to that order.
  static const Entry kEntries[] = {
      {"Show Levels", "Ctrl+L", "Matrix|Levels", &BusOutputMatrixView::ShowLevels},
      {"Show Waits", "Ctrl+J", "Matrix|Waits", &BusOutputMatrixView::ShowWaits},
      {"Show Fades", "Ctrl+K", "Matrix|Fades", &BusOutputMatrixView::ShowFades},
  };
  for (int i = 0; i < 3; ++i) {
    QAction* action = modeMenu_->addAction(MatrixTr(kEntries[i].text));
    // The shortcut text is translated as well, with its own disambiguation, so a language can use
    // other keys.
    action->setShortcut(QKeySequence(MatrixTr(kEntries[i].shortcut, kEntries[i].disambiguation)));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, kEntries[i].slot);
    modeActions_[i] = action;
  }
  // The mode may have been set or restored before the menu existed, and RefreshMode skips a
  // missing menu, so the marks are taken from mode_ here.
  for (int i = 0; i < 3; ++i) modeActions_[i]->setChecked(i == mode_);
  return modeMenu_;
}

// Unlike the mode menu this one is not kept: each call builds another, and the view holds no
// pointer to it.
QMenu* BusOutputMatrixView::CreateEditMenu(QWidget* parent) {
  auto* menu = new QMenu(MatrixTr("Matrix"), parent);
  connect(menu->addAction(MatrixTr("Clear Matrix")), &QAction::triggered, this, &BusOutputMatrixView::ClearBusOutputMatrix);
  connect(menu->addAction(MatrixTr("Clear Displayed Region")), &QAction::triggered, this,
          &BusOutputMatrixView::ClearDisplayedRegion);
  menu->addSeparator();
  connect(menu->addAction(MatrixTr("Set Diagonal")), &QAction::triggered, this, &BusOutputMatrixView::SetDiagonal);
  connect(menu->addAction(MatrixTr("Set Diagonal, Buses, Outputs")), &QAction::triggered, this,
          &BusOutputMatrixView::SetDiagonalBusesOutputs);
  return menu;
}

void BusOutputMatrixView::SetMode(int32_t mode) {
  if (mode < 0 || mode > 2) mode = 0;  // a restored state may carry anything
  // Setting the current mode again neither rebinds the cells nor emits ModeChanged.
  if (mode == mode_) return;
  mode_ = mode;
  // The cells are rebound before the signal goes out, so a slot connected to ModeChanged finds
  // them in the new mode.
  RefreshMode();
  Q_EMIT ModeChanged();
}

void BusOutputMatrixView::RefreshMode() {
  if (modeMenu_ != nullptr) {
    for (int i = 0; i < 3; ++i) modeActions_[i]->setChecked(i == mode_);
  }
  // The bus sits one component further in the time forms: linked edits must find it there.
  SetStripeIndexComponent(mode_ == 0 ? 3 : 4);
  // Cells use both gateways, so both get a batch around the rebinding. With no gateways given,
  // both pointers are the process default, whose batch is then opened and closed twice; begins and
  // ends must stay paired.
  IControlPointValueUpdateGateway* host =
      GetHostGateway() != nullptr ? GetHostGateway() : GetDefaultControlPointValueUpdateGateway();
  IControlPointValueUpdateGateway* values = ValueGateway();
  values->BeginBatch(nullptr);
  host->BeginBatch(nullptr);
  // The index is tested before it is decremented, so the unsigned count runs down to 0 without
  // wrapping and an empty view skips the loop.
  for (uint32_t s = GetNumStrips(); s-- > 0;) {
    auto* strip = static_cast<MatrixStrip*>(GetStrip(s));
    for (uint32_t c = 0; c < strip->GetNumCells(); ++c) {
      SetUpCell(static_cast<OrvTextWidget*>(strip->GetCell(c)), mode_);
    }
  }
  // A failed batch end is logged by the gateway; the cells keep their new addresses.
  (void)host->EndBatch();
  (void)values->EndBatch();
}

int32_t BusOutputMatrixView::SaveState(Message& message) const {
  if (MatrixView::SaveState(message) != 0) return -1;
  return message.AppendInt32("matmode", mode_);
}

void BusOutputMatrixView::RestoreState(const Message& message) {
  // The base state is restored first; SetMode then rebinds the strips that exist after it.
  MatrixView::RestoreState(message);
  int32_t mode = 0;
  if (message.ReadInt32("matmode", mode) != 0) mode = 0;  // missing: back to levels
  SetMode(mode);
}

// Clears act on the mode in view: while waits are shown the wait times go to 0 and the levels
// stay.
void BusOutputMatrixView::ClearBusOutputMatrix() { ApplyMatrix(false, false, mode_); }

void BusOutputMatrixView::ClearDisplayedRegion() { ApplyMatrix(false, true, mode_); }

// The diagonal is a matter of levels, so mode 0 is passed whatever the cells show at the moment.
void BusOutputMatrixView::SetDiagonal() { ApplyMatrix(true, false, 0); }

// After the diagonal this also sets the own level of each listed bus and output to 0 dB, as (Bus,
// Level, n) and (Output, Level, n). The sends are separate, so an early return leaves those
// already made in place.
void BusOutputMatrixView::SetDiagonalBusesOutputs() {
  ApplyMatrix(true, false, 0);
  struct Side {
    int32_t axis;
    int16_t kind;
  };
  for (const Side side : {Side{0, kBus}, Side{1, kOutput}}) {
    TableAddressSet<bool> addresses;
    // The full index list of the axis, not just the part on screen.
    const Queue<int32_t>* list = GetAxisIndexList(side.axis);
    for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
      const ControlPointAddress address(side.kind, kLevel, int16_t(list->GetItemAt(i)));
      if (addresses.GetTable().PutValue(address, true) != 0) return;  // out of memory, logged by the pool
    }
    SetPermittedValues(addresses, ControlPointValue(0.0f));
  }
}

// Builds the addresses of all chosen bus and output pairs, clears them in one send and, for the
// diagonal, then sets the pairs with equal numbers to 0 dB. The diagonal exists for levels only;
// another mode returns before anything is written.
void BusOutputMatrixView::ApplyMatrix(bool diagonal, bool displayedOnly, int32_t mode) {
  if (diagonal && mode != 0) return;
  const ControlPointAddress pattern = ModePattern(mode);
  const uint32_t first = mode == 0 ? 3 : 4;
  Queue<int32_t> buses;
  Queue<int32_t> outputs;
  if (displayedOnly) {
    GetVisibleIndices(0, buses);
    GetVisibleIndices(1, outputs);
  } else {
    // In full mode the lists are copied, so the rest of the method can treat both cases alike.
    buses = *GetAxisIndexList(0);
    outputs = *GetAxisIndexList(1);
  }
  // Each bus is combined with each output: 8 buses and 32 outputs make 256 addresses. Nothing is
  // sent until the set is complete, so running out of memory here leaves the matrix untouched.
  TableAddressSet<bool> block;
  for (uint32_t b = 0; b < buses.GetNumItems(); ++b) {
    for (uint32_t o = 0; o < outputs.GetNumItems(); ++o) {
      ControlPointAddress address = pattern;
      address.SetComponent(first, int16_t(buses[b]));
      address.SetComponent(first + 1, int16_t(outputs[o]));
      if (block.GetTable().PutValue(address, true) != 0) return;  // out of memory, logged by the pool
    }
  }
  // The clear has to precede the diagonal, since the block contains the diagonal too; in the other
  // order it would wipe the 0 dB cells again.
  SetPermittedValues(block, ClearValue(mode));
  if (!diagonal) return;

  // The walk below needs both lists ascending, which the axis lists need not be, so it works on
  // sorted copies.
  std::vector<int32_t> sortedBuses(buses.GetNumItems());
  for (uint32_t i = 0; i < buses.GetNumItems(); ++i) sortedBuses[i] = buses[i];
  std::vector<int32_t> sortedOutputs(outputs.GetNumItems());
  for (uint32_t i = 0; i < outputs.GetNumItems(); ++i) sortedOutputs[i] = outputs[i];
  std::sort(sortedBuses.begin(), sortedBuses.end());
  std::sort(sortedOutputs.begin(), sortedOutputs.end());
  TableAddressSet<bool> pairs;
  // Moves forward only, so the two lists are matched in one pass. Buses {1, 2, 5} and outputs {2,
  // 3, 5} give (2, 2) and (5, 5): bus 1 finds 2 and is skipped, bus 2 matches, bus 5 passes over 2
  // and 3.
  size_t o = 0;
  for (const int32_t bus : sortedBuses) {
    while (o < sortedOutputs.size() && sortedOutputs[o] < bus) ++o;
    // No output is as large as this bus, and later buses are no smaller, so no further match can
    // follow.
    if (o == sortedOutputs.size()) break;
    if (sortedOutputs[o] != bus) continue;
    if (pairs.GetTable().PutValue(ControlPointAddress(kBus, kOutput, kLevel, int16_t(bus), int16_t(bus)), true) != 0) {
      return;  // out of memory, logged by the pool
    }
  }
  SetPermittedValues(pairs, ControlPointValue(0.0f));
}

void BusOutputMatrixView::SetPermittedValues(const IControlPointAddressSet& addresses,
                                             const ControlPointValue& value) {
  // Permission is asked of the same gateway that gets the values, address by address, so one
  // refused cell does not hold back the others.
  IControlPointValueUpdateGateway* gateway = ValueGateway();
  TableAddressSet<bool> permitted;
  AddressIteratorRef it;
  if (addresses.GetIterator(it) != 0) return;  // logged by the set
  while (const ControlPointAddress* address = it->GetNextAddress()) {
    if (!gateway->IsActionPermitted(0, address)) continue;  // refused cells are left as they are
    if (permitted.GetTable().PutValue(*address, true) != 0) return;  // out of memory, logged by the pool
  }
  // One value stands for all addresses; its count must equal the size of the permitted set, not of
  // the set passed in.
  const SingleValueSet values(value, permitted.GetSize());
  // The gateway logs a failed send; nothing is left to undo here.
  (void)gateway->SetControlPointValues(permitted, values, nullptr, 0);
}

// The cell whose size decides the font for all; null while there are no strips.
OrvTextWidget* BusOutputMatrixView::FirstCell() const {
  if (GetNumStrips() == 0) return nullptr;
  return static_cast<OrvTextWidget*>(static_cast<MatrixStrip*>(GetStrip(0))->GetCell(0));
}

void BusOutputMatrixView::InvalidateCellFontSize() {
  // Each call moves the deadline on, so a window being dragged is refitted after the dragging
  // stops and not at each step.
  resizeDeadlineMicros_ = Now() + kFontRefitDelayMicros;
  DoCellResizeCheck();
}

void BusOutputMatrixView::resizeEvent(QResizeEvent* event) {
  MatrixView::resizeEvent(event);
  InvalidateCellFontSize();
}

void BusOutputMatrixView::DoCellResizeCheck() {
  const uint64_t now = Now();
  // kNoDeadline is the largest value and would look like a far future, so it is excluded; a check
  // without a deadline refits at once.
  if (resizeDeadlineMicros_ != kNoDeadline && resizeDeadlineMicros_ > now) {
    // One timer is enough. With a deadline at 250 ms moved to 350 ms, the timer set for 251 ms
    // still fires, finds 99 ms left and is started again for 100 ms.
    if (resizeTimerPending_) return;
    resizeTimerPending_ = true;
    // The division drops the part below a millisecond; adding 1 keeps the timer from firing before
    // the deadline and covers a rest under 1 ms, which would give 0.
    QTimer::singleShot(int((resizeDeadlineMicros_ - now) / 1000 + 1), this,
                       &BusOutputMatrixView::DoCellResizeCheckTimer);
    return;
  }
  resizeDeadlineMicros_ = kNoDeadline;
  OrvTextWidget* first = FirstCell();
  if (first == nullptr) return;
  // The text is fitted in one cell and the font copied to the others, which keeps the matrix even
  // and saves a fit per cell. When the fit reports false, the other cells are not touched.
  if (!first->FitDisplayFontToText(QString::fromLatin1(kFontFitText))) return;
  const QFont font = first->GetDisplayFont();
  for (uint32_t s = GetNumStrips(); s-- > 0;) {
    auto* strip = static_cast<MatrixStrip*>(GetStrip(s));
    for (uint32_t c = 0; c < strip->GetNumCells(); ++c) static_cast<OrvTextWidget*>(strip->GetCell(c))->SetTextFont(font);
  }
}

void BusOutputMatrixView::DoCellResizeCheckTimer() {
  if (!resizeTimerPending_) return;
  // Cleared before the check, which may need to start the timer again and would return early if it
  // were still marked pending.
  resizeTimerPending_ = false;
  DoCellResizeCheck();
}

}  // namespace msgkit

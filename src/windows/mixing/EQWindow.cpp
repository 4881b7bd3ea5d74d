// EQWindow.cpp — the EQ window of a mixer section: paged EQ columns, the Display menu of regions, fit-to-strips sizing.
#include "windows/mixing/EQWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/EQUserTracesDialog.h"
#include "windows/mixing/EQView.h"
#include "windows/mixing/PeakHoldDuration.h"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

namespace {

constexpr uint32_t kEQPageGroupRegion = 7;

// A region item, a separator (null text, bit 0), or a plain item (bit kPeakHoldItem or kTracesItem).
constexpr uint32_t kEQPeakHoldItem = 100;
constexpr uint32_t kEQTracesItem = 101;
struct EQMenuEntry {
  const char* text;
  uint32_t bit;
};
const EQMenuEntry kEQMenuEntries[] = {
    {QT_TRANSLATE_NOOP("EQWindow", "Show EQ Graph"), 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show EQ Phase"), 1},
    {QT_TRANSLATE_NOOP("EQWindow", "Show EQ Band Settings"), 2},
    {nullptr, 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Delay Settings"), 3},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Delay Distances"), 6},
    {nullptr, 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Dynamics Settings"), 4},
    {nullptr, 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Meters"), 5},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Peak Hold"), 8},
    {QT_TRANSLATE_NOOP("EQWindow", "Set Peak Hold Duration"), kEQPeakHoldItem},
    {nullptr, 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show User CSV Traces"), 12},
    {QT_TRANSLATE_NOOP("EQWindow", "User CSV Trace Settings"), kEQTracesItem},
    {nullptr, 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Page Group Controls"), kEQPageGroupRegion},
};

// The first kMaxEQUserTraces traces of a layout's list; the rest are logged and dropped.
MessageRef LimitEQUserTraces(const MessageRef& traces) {
  MessageRef sub;
  if (!traces || traces->ReadMessage("equt_sub", kMaxEQUserTraces, sub) != 0) return traces;
  MessageRef kept = GetMessageFromPool(traces->what);
  if (!kept) return MessageRef();
  for (uint32_t i = 0; i < kMaxEQUserTraces && traces->ReadMessage("equt_sub", i, sub) == 0; ++i) {
    if (kept->AppendMessage("equt_sub", sub) != 0) return MessageRef();
  }
  (void)WriteLogLine(kLogWarning, "EQ window: the layout holds more than %u user traces; only the first %u are kept\n",
                     unsigned(kMaxEQUserTraces), unsigned(kMaxEQUserTraces));
  return kept;
}

}  // namespace

EQWindow::EQWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent), kind_(kind) {
  displayMenu_ = new QMenu(tr("&Display"), this);
  const QString ellipsis = GetSymbolText(11, displayMenu_->fontMetrics());
  for (const EQMenuEntry& entry : kEQMenuEntries) {
    if (entry.text == nullptr) {
      displayMenu_->addSeparator();
    } else if (entry.bit == kEQPeakHoldItem) {
      AddMenuAction(displayMenu_, tr(entry.text) + ellipsis, this, qOverload<>(&EQWindow::ChangePeakHoldDuration),
                    QKeySequence(), int(entry.bit));
    } else if (entry.bit == kEQTracesItem) {
      AddMenuAction(displayMenu_, tr(entry.text) + ellipsis, this, &EQWindow::ShowUserTracesDialog, QKeySequence(),
                    int(entry.bit));
    } else {
      AddMenuAction(displayMenu_, tr(entry.text), this, &EQWindow::RegionDisplayToggled, QKeySequence(),
                    int(entry.bit), -1, true);
    }
  }
  InsertMenu(displayMenu_->title(), displayMenu_);

  auto* layout = new QVBoxLayout(GetClientArea());
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  view_ = new EQView(kind, &GetHostControlPointGateway(), &GetMixerGateway(), GetClientArea());
  connect(view_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  view_->InstallPagingKeyFilter(this);
  layout->addWidget(view_, 10);
  connect(view_, &OrvPageView::TotalStripAreaExtentChanged, this, &EQWindow::TotalStripAreaExtentChanged);
  // The first columns report no extent change; the window may still have grown past the screen.
  connect(view_, &OrvPageView::NumStripsChanged, this, [this] {
    if (isMaximized() || FitColumnsOntoScreen()) return;
    // The window grew to the dropped columns before they went: it takes the rest's width.
    if (!shrinkAfterFit_) return;
    shrinkAfterFit_ = false;
    ShrinkToColumns(5);
  });
  pageGroupView_ = new PageGroupView(&GetMixerGateway(), view_, false, GetClientArea());
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  layout->addWidget(pageGroupView_);
  UpdateRegionActions();
}

EQWindow::~EQWindow() = default;

EQUserTracesDialog* EQWindow::GetUserTracesDialog() {
  if (!tracesDialog_) {
    tracesDialog_ = new EQUserTracesDialog(this);
    if (view_->GetUserTracesMessage()) tracesDialog_->SetTracesMessage(view_->GetUserTracesMessage());
    if (tracesDialog_->GetRows().empty()) (void)tracesDialog_->AddRow();
    connect(tracesDialog_, &EQUserTracesDialog::TracesChanged, this, [this] {
      view_->SetUserTracesMessage(tracesDialog_->GetTracesMessage());
      RequestDelayedWindowStateUpload();
    });
    tracesDialog_->resize(tracesDialog_->sizeHint());
  }
  return tracesDialog_;
}

void EQWindow::ShowUserTracesDialog() {
  EQUserTracesDialog* dialog = GetUserTracesDialog();
  dialog->SaveState();
  (void)ShowAndRaiseWindow(dialog);
}

int EQWindow::Quit() {
  const int result = OrvStandardWindow::Quit();
  if (result == 0 && view_ != nullptr) view_->DestroyAllDialogs();
  return result;
}

QAction* EQWindow::GetRegionAction(uint32_t bit) const {
  for (QAction* action : displayMenu_->actions()) {
    if (action->isCheckable() && GetActionDataInt(action) == int(bit)) return action;
  }
  return nullptr;
}

void EQWindow::SetVisibleRegions(uint32_t bits) {
  view_->SetVisibleRegions(bits);
  UpdateRegionActions();
}

void EQWindow::UpdateRegionActions() {
  const uint32_t bits = view_->GetVisibleRegions();
  const QList<QAction*> actions = displayMenu_->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if ((*it)->isCheckable()) (*it)->setChecked((bits & (1u << (GetActionDataInt(*it) & 31))) != 0);
  }
  pageGroupView_->setVisible((bits & (1u << kEQPageGroupRegion)) != 0);
}

void EQWindow::RegionDisplayToggled() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action == nullptr) return;
  const uint32_t bit = 1u << (GetActionDataInt(action) & 31);
  const uint32_t regions = view_->GetVisibleRegions();
  SetVisibleRegions(action->isChecked() ? regions | bit : regions & ~bit);
  RequestDelayedWindowStateUpload();
}

void EQWindow::ChangePeakHoldDuration() {
  auto* dialog = new OrvInputDialog(true, tr("Set Metering Peak Hold Indicator Duration"),
                                    tr("Please enter the new peak hold time in milliseconds."),
                                    QString::number(view_->GetPeakHoldDuration() / 1000) + QStringLiteral("ms"), this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text) { ChangePeakHoldDuration(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void EQWindow::ChangePeakHoldDuration(int option, const QString& text) {
  uint64_t micros = 0;
  if (!ParsePeakHoldDuration(option, text, micros)) return;
  view_->SetPeakHoldDuration(micros);
  RequestDelayedWindowStateUpload();
}

void EQWindow::MoveToChannel(int32_t index, bool byUser) {
  IPagerAxis* pager = view_->GetPrimaryPager();
  if (pager == nullptr) return;
  if (!view_->HasConfiguration()) {
    pager->JumpToIndexValue(index, true);  // applied when the configuration gives the pager its cells
  } else if (byUser) {
    pager->JumpToIndexValue(index, false);  // the user signal lets a Master or Mirror page group publish
  } else if (OrvPagerWidget* widget = view_->GetPagerWidget(false)) {
    widget->SetFirstVisibleCellIndex(index, true, false);
  }
  view_->ScheduleUpdateStrips();
}

void EQWindow::MessageReceivedFromHost(const MessageRef& message) {
  if (!message || message->what != MakeTypeCode("EqW0")) {
    OrvStandardWindow::MessageReceivedFromHost(message);
    return;
  }
  int32_t index = 0;
  if (message->ReadInt32("eqIdx", index) == 0) MoveToChannel(index, true);
}

void EQWindow::SetPrimaryPageIndex(int32_t index) { MoveToChannel(index, false); }

void EQWindow::TotalStripAreaExtentChanged(int extent) {
  if (isMaximized()) return;
  stripExtent_ = extent;
  // Several changes in one event cycle resize once.
  if (extentTimerPending_) return;
  extentTimerPending_ = true;
  QTimer::singleShot(1, this, &EQWindow::TotalStripAreaExtentChangedAux);
}

void EQWindow::TotalStripAreaExtentChangedAux() {
  extentTimerPending_ = false;
  if (FitColumnsOntoScreen()) return;  // the columns change again and report their new extent
  // A minimum still holding removed columns would keep the window at their width.
  RefreshColumnsMinimum();
  if (stripExtent_ < view_->width()) MoveWindowOntoScreen(stripExtent_, height());
}

void EQWindow::RefreshColumnsMinimum() {
  // Columns just made or removed reach the window's minimum one layout request per level
  // of widgets: until then it still holds the columns of before. Each level from the
  // columns up measures afresh, in order, so that the level above sees the new sizes.
  const OrvPageStrip* first = view_->GetStrip(0);
  for (QWidget* level = first != nullptr ? first->parentWidget() : view_; level != nullptr;
       level = level->parentWidget()) {
    if (QLayout* layout = level->layout()) {
      layout->invalidate();
      (void)layout->activate();  // tells the level above, as updateGeometry does
    } else {
      level->updateGeometry();
    }
    if (level == this) break;
  }
}

void EQWindow::ShrinkToColumns(int32_t triesLeft) {
  if (isMaximized()) return;
  RefreshColumnsMinimum();
  const int width = minimumSizeHint().width();
  if (this->width() <= width) return;
  MoveWindowOntoScreen(width, height());
  // A minimum not yet recomputed keeps the old width: look again once the events queued
  // behind this one (layouts, removed columns) have run.
  if (this->width() > width && triesLeft > 1) {
    QTimer::singleShot(10, this, [this, triesLeft] { ShrinkToColumns(triesLeft - 1); });
  }
}

bool EQWindow::FitColumnsOntoScreen() {
  // The view does not scroll, so the window is at least as wide as its columns: columns
  // that do not fit on the screen would stand beyond its edge. "+" adds them back.
  OrvPagerWidget* pager = view_->GetPagerWidget(false);
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const OrvPageStrip* first = view_->GetStrip(0);
  if (pager == nullptr || screen == nullptr || first == nullptr || pager->GetNumVisibleCells() < 2) return false;
  // Without fresh sizes the columns of before count: the window kept their width and
  // dropped more columns than the screen needed, showing one channel in room for three.
  RefreshColumnsMinimum();
  const int room = screen->availableGeometry().width() - (frameGeometry().width() - width());
  const int needed = minimumSizeHint().width();
  if (needed <= room) return false;
  // From one picture of the layout, so that repeated calls agree: what the window needs
  // beside its columns, and how many columns the rest of the screen holds.
  const int columns = int(view_->GetNumStrips());
  const int perColumn = std::max(first->minimumSizeHint().width() + 1, 1);
  const int besides = std::max(needed - columns * perColumn, 0);
  const int keep = std::max(1, (room - besides) / perColumn);
  if (keep >= columns) return false;
  pager->SetNumVisibleCells(keep);
  shrinkAfterFit_ = true;
  return true;
}

int32_t EQWindow::SaveState(Message& out) const {
  const MessageRef& traces = view_->GetUserTracesMessage();
  if (traces && out.AppendMessage("eqw_uts", traces) != 0) return -1;
  if (OrvStandardWindow::SaveState(out) != 0 || view_->SaveState(out) != 0) return -1;
  if (out.AppendInt32("eqw_vr", int32_t(view_->GetVisibleRegions())) != 0) return -1;
  if (out.AppendInt64("eqw_pkdur", int64_t(view_->GetPeakHoldDuration())) != 0) return -1;
  MessageRef group = ObtainNestedMessageFromPool(out);
  if (!group || pageGroupView_->SaveState(*group) != 0 || out.AppendMessage("eqw_pg", group) != 0) {
    (void)WriteLogLine(kLogError, "EQ window: could not save the page group state\n");
    return -1;
  }
  return 0;
}

int32_t EQWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  view_->RestoreState(state);
  MessageRef traces;
  if (state.ReadMessage("eqw_uts", 0, traces) != 0) traces = MessageRef();
  traces = LimitEQUserTraces(traces);
  if (traces && tracesDialog_) tracesDialog_->SetTracesMessage(traces);
  view_->SetUserTracesMessage(traces);
  int64_t micros = int64_t(kDefaultEQPeakHoldMicros);
  if (state.ReadInt64("eqw_pkdur", micros) != 0) micros = int64_t(kDefaultEQPeakHoldMicros);
  view_->SetPeakHoldDuration(ClampPeakHoldMicros(micros));
  int32_t regions = int32_t(kDefaultEQRegions);
  if (state.ReadInt32("eqw_vr", regions) != 0) regions = int32_t(kDefaultEQRegions);
  view_->SetVisibleRegions(uint32_t(regions));
  MessageRef group;
  if (state.ReadMessage("eqw_pg", group) != 0 || !group) group = SharedEmptyMessage();
  (void)pageGroupView_->RestoreState(*group);  // always 0
  UpdateRegionActions();
  return 0;
}

InputEQWindow::InputEQWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : EQWindow(component::kInput, args, permissionMask, parent) {}
uint32_t InputEQWindow::GetWindowType() const { return MakeTypeCode("ovw5"); }

OutputEQWindow::OutputEQWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : EQWindow(component::kOutput, args, permissionMask, parent) {}
uint32_t OutputEQWindow::GetWindowType() const { return MakeTypeCode("ovw6"); }

AuxOutEQWindow::AuxOutEQWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : EQWindow(component::kAux, args, permissionMask, parent) {}
uint32_t AuxOutEQWindow::GetWindowType() const { return MakeTypeCode("ovw7"); }

}  // namespace msgkit

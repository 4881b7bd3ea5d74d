// EQWindow.cpp — the EQ window of a mixer section: paged EQ columns, the Display menu of regions, fit-to-strips sizing.
#include "windows/mixing/EQWindow.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "windows/mixing/EQUserTracesDialog.h"
#include "windows/mixing/EQView.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace msgkit {

namespace {

struct RegionEntry {
  const char* text;
  uint32_t bit;
};
const RegionEntry kRegionEntries[] = {
    {QT_TRANSLATE_NOOP("EQWindow", "Show EQ Graph"), 0},
    {QT_TRANSLATE_NOOP("EQWindow", "Show EQ Phase"), 1},
    {QT_TRANSLATE_NOOP("EQWindow", "Show EQ Band Settings"), 2},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Delay Settings"), 3},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Dynamics Settings"), 4},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Meters"), 5},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Delay Distances"), 6},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Page Group Controls"), 7},
    {QT_TRANSLATE_NOOP("EQWindow", "Show Peak Hold"), 8},
    {QT_TRANSLATE_NOOP("EQWindow", "Show User CSV Traces"), 12},
};

}  // namespace

EQWindow::EQWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  auto* layout = new QVBoxLayout(GetClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new EQView(kind, &GetHostControlPointGateway(), &GetMixerGateway(), GetClientArea());
  layout->addWidget(view_);
  connect(view_, &OrvPageView::TotalStripAreaExtentChanged, this, &EQWindow::TotalStripAreaExtentChanged);

  displayMenu_ = new QMenu(tr("&Display"), this);
  for (const RegionEntry& entry : kRegionEntries) {
    QAction* action = displayMenu_->addAction(tr(entry.text));
    action->setCheckable(true);
    action->setData(entry.bit);
    connect(action, &QAction::triggered, this, &EQWindow::RegionDisplayToggled);
  }
  InsertMenu(displayMenu_->title(), displayMenu_);
  UpdateRegionActions();
}

EQWindow::~EQWindow() = default;

EQUserTracesDialog* EQWindow::GetUserTracesDialog() {
  if (!tracesDialog_) {
    tracesDialog_ = new EQUserTracesDialog(this);
    if (view_->GetUserTracesMessage()) tracesDialog_->SetTracesMessage(view_->GetUserTracesMessage());
    connect(tracesDialog_, &EQUserTracesDialog::TracesChanged, this,
            [this] { view_->SetUserTracesMessage(tracesDialog_->GetTracesMessage()); });
  }
  return tracesDialog_;
}

void EQWindow::ShowUserTracesDialog() { (void)ShowAndRaiseWindow(GetUserTracesDialog()); }

int EQWindow::Quit() {
  const int result = OrvStandardWindow::Quit();
  if (result == 0 && view_ != nullptr) view_->DestroyAllDialogs();
  return result;
}

QAction* EQWindow::GetRegionAction(uint32_t bit) const {
  for (QAction* action : displayMenu_->actions()) {
    if (action->data().toUInt() == bit && action->isCheckable()) return action;
  }
  return nullptr;
}

void EQWindow::SetVisibleRegions(uint32_t bits) {
  view_->SetVisibleRegions(bits);
  UpdateRegionActions();
}

void EQWindow::UpdateRegionActions() {
  const uint32_t bits = view_->GetVisibleRegions();
  for (QAction* action : displayMenu_->actions()) action->setChecked((bits & (1u << action->data().toUInt())) != 0);
}

void EQWindow::RegionDisplayToggled() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action == nullptr) return;
  SetVisibleRegions(view_->GetVisibleRegions() ^ (1u << action->data().toUInt()));
}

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
  if (stripExtent_ < view_->width()) MoveWindowOntoScreen(stripExtent_, height());
}

int32_t EQWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (out.AppendInt32("eqw_vr", int32_t(view_->GetVisibleRegions())) != 0) return -1;
  if (view_->GetUserTracesMessage() && out.AppendMessage("eqw_uts", view_->GetUserTracesMessage()) != 0) return -1;
  if (out.AppendInt32("eqw_pkdur", peakHoldMillis_) != 0) return -1;
  return out.AppendInt32("eqw_pg", pageGroup_);
}

int32_t EQWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  int32_t regions = 0;
  if (state.ReadInt32("eqw_vr", regions) == 0) SetVisibleRegions(uint32_t(regions));
  MessageRef traces;
  if (state.ReadMessage("eqw_uts", 0, traces) == 0) {
    view_->SetUserTracesMessage(traces);
    if (tracesDialog_) tracesDialog_->SetTracesMessage(traces);
  }
  (void)state.ReadInt32("eqw_pkdur", peakHoldMillis_);
  (void)state.ReadInt32("eqw_pg", pageGroup_);
  return 0;
}

}  // namespace msgkit

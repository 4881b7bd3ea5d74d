// ScriptsWindow.cpp — the script execution window and its paged view of script rows.
#include "windows/admin/ScriptsWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvPagerWidget.h"
#include "windows/admin/ScriptsWindowRows.h"

#include <QVBoxLayout>

namespace msgkit {
namespace {

constexpr int32_t kScriptsDefaultRows = 8;
constexpr int32_t kScriptsMaximumRows = 32;

}  // namespace

// --- ScriptsView ---

ScriptsView::ScriptsView(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                         QWidget* parent)
    : OrvPageView(hostGateway, mixerGateway, false, false, 0, 0, true, kScriptsDefaultRows, kScriptsMaximumRows, parent),
      hostGateway_(hostGateway),
      mixerGateway_(mixerGateway) {
  // Until a saved pager state says otherwise, the first configuration shows 8 rows.
  if (OrvPagerWidget* pager = GetPagerWidget(true); pager != nullptr) pager->SetRestoredNumVisibleCells(kScriptsDefaultRows);
}

ControlPointAddress ScriptsView::GetAxisAddress(int32_t axis, int32_t& subIndex) const {
  (void)subIndex;
  return axis == 0 ? ControlPointAddress(component::kScript) : ControlPointAddress();
}

OrvPageStrip* ScriptsView::CreateStrip(QWidget* container) { return CreateScriptsRow(container); }

ScriptsRow* ScriptsView::CreateScriptsRow(QWidget* container) {
  return new ScriptsRow(hostGateway_, mixerGateway_, this, container);
}

OrvPageStrip* ScriptsView::CreateSecondaryIndexStrip(QWidget* container) {
  header_ = new ScriptsViewHeaderStrip(hostGateway_, mixerGateway_, this, container);
  return header_;
}

ScriptsRow* ScriptsView::GetRow(uint32_t i) const { return static_cast<ScriptsRow*>(GetStrip(i)); }

void ScriptsView::NumStripsChangedAux() {
  OrvPageView::NumStripsChangedAux();
  if (header_ != nullptr && header_->GetExample() == nullptr && GetNumStrips() > 0) header_->SetExample(GetRow(0));
}

// --- ScriptsWindow ---

ScriptsWindow::ScriptsWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  view_ = new ScriptsView(&GetHostControlPointGateway(), &GetMixerGateway(), GetClientArea());
  view_->SetPagingKeys(Qt::Key_F5, Qt::Key_F6, 0, 0);
  view_->InstallPagingKeyFilter(this);
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 0, 0);
  content->addWidget(view_, 10);
}

uint32_t ScriptsWindow::GetWindowType() const { return MakeTypeCode("ovwO"); }

void ScriptsWindow::SetSecondaryPageIndex(int32_t index) {
  IPagerAxis* pager = view_->GetPrimaryPager();
  if (pager == nullptr) {
    // Not shown yet: the pager widget keeps the index for its first rows.
    if (OrvPagerWidget* widget = view_->GetPagerWidget(true); widget != nullptr) {
      widget->SetRestoredFirstVisibleCellIndex(index, true);
    }
    return;
  }
  // Before the configuration the pager has no rows: it keeps the index until it has.
  pager->JumpToIndexValue(index, !view_->HasConfiguration());
  view_->ScheduleUpdateStrips();
}

int32_t ScriptsWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  return view_->SaveState(out);
}

int32_t ScriptsWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  view_->RestoreState(state);
  return 0;
}

}  // namespace msgkit

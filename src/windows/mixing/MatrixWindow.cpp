// MatrixWindow.cpp — the bus-to-output matrix window: the matrix view, its mode and edit menus, page group controls and state.
#include "windows/mixing/MatrixWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/BusOutputMatrixView.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace msgkit {

// Ties a matrix view and a page group bar into one window and carries their state in and out of
// messages. The constructor creates the view first, since the menus take their actions from it and
// the page group bar pages it. Changes of page, mode or page group settings request a delayed
// state upload, and a mode change also schedules a status update, because the status text names
// the mode. Saving and restoring use the same field names, so the two have to be changed together.
MatrixWindow::MatrixWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  view_ = new BusOutputMatrixView(&GetHostControlPointGateway(), &GetMixerGateway(), GetClientArea());
  view_->SetPagingKeys(Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8);
  connect(view_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(view_, &BusOutputMatrixView::ModeChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(view_, &BusOutputMatrixView::ModeChanged, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
  view_->InstallPagingKeyFilter(this);

  displayMenu_ = new QMenu(tr("&Display"), this);
  displayMenu_->addActions(view_->CreateModeMenu()->actions());
  displayMenu_->addSeparator();
  showPageGroups_ = displayMenu_->addAction(tr("Show Page Group Controls"));
  showPageGroups_->setCheckable(true);
  connect(showPageGroups_, &QAction::triggered, this, &MatrixWindow::TogglePageGroupsVisible);
  InsertMenu(displayMenu_->title(), displayMenu_);
  matrixMenu_ = view_->CreateEditMenu(this);
  matrixMenu_->setTitle(tr("&Matrix"));
  InsertMenu(matrixMenu_->title(), matrixMenu_);

  auto* layout = new QVBoxLayout(GetClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_, 10);
  // The page group's primary value pages the view's columns.
  pageGroupView_ = new PageGroupView(&GetMixerGateway(), view_, true, GetClientArea());
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  layout->addWidget(pageGroupView_);
  pageGroupView_->setVisible(false);
}

uint32_t MatrixWindow::GetWindowType() const { return MakeTypeCode("ovw<"); }

// Reached through the action's triggered signal, which setChecked does not emit. RestoreState can
// therefore set the check mark without requesting an upload, but has to set the bar's visibility
// itself.
void MatrixWindow::TogglePageGroupsVisible() {
  pageGroupView_->setVisible(showPageGroups_->isChecked());
  RequestDelayedWindowStateUpload();
}

QString MatrixWindow::GetStatusText() const {
  const QString status = OrvStandardWindow::GetStatusText();
  QString mode;
  switch (view_->GetMode()) {
    case 0: mode = tr("Viewing Matrix Levels"); break;
    case 1: mode = tr("Viewing Matrix Wait Times"); break;
    case 2: mode = tr("Viewing Matrix Fade Times"); break;
    // An unknown mode leaves the text empty, so the base status stands alone below, without a
    // trailing " - ".
    default: break;
  }
  if (status.isEmpty()) return mode;
  if (mode.isEmpty()) return status;
  return status + QStringLiteral(" - ") + mode;
}

void MatrixWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  matrixMenu_->setEnabled(IsMixerConnected() && IsActionPermitted(0, nullptr));
}

// The axes cross over: the window's primary index counts columns, which are the view's secondary
// axis. Index 4 makes the fifth entry of that pager the first one shown.
void MatrixWindow::SetPrimaryPageIndex(int32_t index) {
  if (IPagerAxis* pager = view_->GetSecondaryPager(); pager != nullptr) {
    pager->SetFirstVisibleCellIndex(index);
  }
  view_->ScheduleUpdateStrips();
}

void MatrixWindow::SetSecondaryPageIndex(int32_t index) {
  if (IPagerAxis* pager = view_->GetPrimaryPager(); pager != nullptr) {
    pager->SetFirstVisibleCellIndex(index);
  }
  view_->ScheduleUpdateStrips();
}

int32_t MatrixWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (view_->SaveState(out) != 0) return -1;
  MessageRef group = ObtainNestedMessageFromPool(out);
  // The chain stops at the first failure, so the nested message is filled before it is attached.
  // The check mark is saved rather than the bar's visibility, which Qt also reports as false while
  // the window itself is hidden.
  if (!group || pageGroupView_->SaveState(*group) != 0 || out.AppendMessage("mw_pg", group) != 0 ||
      out.AppendBool("mw_sp", showPageGroups_->isChecked()) != 0) {
    WriteLogLine(kLogError, "MatrixWindow: could not save the page group state\n");
    return -1;
  }
  return 0;
}

int32_t MatrixWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  MessageRef group;
  // State without a page group still restores: an empty message stands in, so the bar is given
  // something to read instead of a null reference.
  if (state.ReadMessage("mw_pg", group) != 0 || !group) group = SharedEmptyMessage();
  (void)pageGroupView_->RestoreState(*group);  // always 0
  bool shown = false;
  // A missing flag means hidden, whatever was shown before the restore.
  if (state.ReadBool("mw_sp", shown) != 0) shown = false;
  showPageGroups_->setChecked(shown);
  pageGroupView_->setVisible(shown);
  view_->RestoreState(state);
  return 0;
}

}  // namespace msgkit

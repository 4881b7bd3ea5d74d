// SupportFilesWindow.cpp — the support files window: table, menu and window state.
#include "windows/admin/SupportFilesWindow.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "windows/admin/SupportFileHeadersTableWidget.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace msgkit {
namespace {

constexpr const char* kSupportFilesTableStateKey = "tablelayout";

}  // namespace

SupportFilesWindow::SupportFilesWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 2, 2);
  table_ = new SupportFileHeadersTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), false,
                                             GetClientArea());
  table_->InitializeTable();
  connect(table_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  content->addWidget(table_);
  filesMenu_ = table_->CreateContextMenu();
  if (filesMenu_ != nullptr) InsertMenu(tr("&Files"), filesMenu_);
  ScheduleUpdateWindowStatus();
}

uint32_t SupportFilesWindow::GetWindowType() const { return MakeTypeCode("ovwN"); }

void SupportFilesWindow::GetDefaultSize(QSize& out) const { out = QSize(table_->GetPreferredWidth(), 300); }

bool SupportFilesWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (HandleScrollPagingKey(table_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void SupportFilesWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  if (filesMenu_ == nullptr) return;
  // The menu bar entry greys with the menu.
  filesMenu_->setEnabled(IsAutomationConnected());
  filesMenu_->menuAction()->setEnabled(IsAutomationConnected());
}

int32_t SupportFilesWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  if (!tableState || table_->SaveState(*tableState) != 0 ||
      out.AppendMessage(String(kSupportFilesTableStateKey), tableState) != 0) {
    return -1;
  }
  return 0;
}

int32_t SupportFilesWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  MessageRef tableState;
  if (state.ReadMessage(String(kSupportFilesTableStateKey), tableState) == 0 && tableState) {
    (void)table_->RestoreState(*tableState);  // an unreadable layout leaves the columns as they are
  }
  return 0;
}

}  // namespace msgkit

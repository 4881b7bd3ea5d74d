// KeyMappingsWindow.cpp — the key mappings window: table, menu and window state.
#include "windows/admin/KeyMappingsWindow.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "windows/admin/KeyMappingTableWidget.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace msgkit {
namespace {

// Hosts the key mapping table in a window and puts the table's own context menu into the menu bar,
// so both places offer the same commands. The menu is enabled only while the automation connection
// is up. A layout change in the table requests a delayed upload of the window state, in which the
// table's state is nested under the key below.
constexpr const char* kKeyMappingsTableStateKey = "tablelayout";

}  // namespace

KeyMappingsWindow::KeyMappingsWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 2, 2);
  table_ = new KeyMappingTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), false, GetClientArea());
  table_->InitializeTable();
  connect(table_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  content->addWidget(table_);
  mappingsMenu_ = table_->CreateContextMenu();
  // The menu can be null, in which case the window goes without the entry; UpdateWindowStatus
  // makes the same test.
  if (mappingsMenu_ != nullptr) InsertMenu(tr("&Mappings"), mappingsMenu_);
  ScheduleUpdateWindowStatus();
}

uint32_t KeyMappingsWindow::GetWindowType() const { return MakeTypeCode("ovwM"); }

void KeyMappingsWindow::GetDefaultSize(QSize& out) const { out = QSize(table_->GetPreferredWidth(), 300); }

bool KeyMappingsWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  // The table gets first call on paging keys; an event it uses does not reach the base window.
  if (HandleScrollPagingKey(table_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void KeyMappingsWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  if (mappingsMenu_ == nullptr) return;
  // The menu bar entry greys with the menu.
  mappingsMenu_->setEnabled(IsAutomationConnected());
  mappingsMenu_->menuAction()->setEnabled(IsAutomationConnected());
}

int32_t KeyMappingsWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  // The tests run left to right, so the table is not asked to save without a message to save into,
  // and a failure at any step fails the whole save.
  if (!tableState || table_->SaveState(*tableState) != 0 ||
      out.AppendMessage(String(kKeyMappingsTableStateKey), tableState) != 0) {
    return -1;
  }
  return 0;
}

int32_t KeyMappingsWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  MessageRef tableState;
  // A state without a table layout is accepted as well: the window part alone decides the result.
  if (state.ReadMessage(String(kKeyMappingsTableStateKey), tableState) == 0 && tableState) {
    (void)table_->RestoreState(*tableState);  // an unreadable layout leaves the columns as they are
  }
  return 0;
}

}  // namespace msgkit

// AccessPolicyWindow.cpp — the access policy window: table, editor, menu and window state.
#include "windows/admin/AccessPolicyWindow.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "windows/admin/AccessPolicyEditorWidget.h"
#include "windows/admin/AccessPolicyTableWidget.h"

#include <QHBoxLayout>
#include <QMenu>

namespace msgkit {
namespace {

// Lays out a policy table and a privilege editor side by side in a splitter and keeps them in
// step: the table's selection changes go straight to the editor. Layout changes in the table, the
// editor or the splitter end in the same delayed upload of the window state. Saving nests the
// table's and the editor's state as separate messages beside the splitter's sizes, and restoring
// reads them back under the same keys. Methods use table_, editor_ and splitter_ without null
// checks, so the constructor must create them; only the menu may be absent.
constexpr const char* kPolicyTableStateKey = "tablelayout";
constexpr const char* kPolicyEditorStateKey = "editorstate";
constexpr const char* kPolicySplitterKey = "splittersizes";
constexpr int32_t kEllipsisSymbol = 11;

}  // namespace

AccessPolicyWindow::AccessPolicyWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QHBoxLayout* content = NewHBoxLayout(GetClientArea(), 5, 5);
  splitter_ = new OrvSplitter(Qt::Horizontal, GetClientArea());
  connect(splitter_, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  content->addWidget(splitter_);

  table_ = new AccessPolicyTableWidget(this, &GetAutomationGateway(), &GetHostAutomationGateway(), splitter_);
  splitter_->addWidget(table_);
  table_->InitializeTable();
  connect(table_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);

  editor_ = new AccessPolicyEditorWidget(&GetAutomationGateway(), nullptr);
  // Hidden before it joins the splitter, because QSplitter shows a newly added child unless it was
  // hidden explicitly.
  editor_->hide();
  connect(editor_, &AccessPolicyEditorWidget::LayoutChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(table_, &OrvTableWidget::SelectedIDsChanged, editor_,
          &AccessPolicyEditorWidget::SelectedAccessPoliciesChanged);
  // Adding the editor makes the splitter its parent, and so its owner.
  splitter_->addWidget(editor_);
  // The editor is hidden until one policy is selected, so a saved state may give it no
  // width: it must never open collapsed.
  splitter_->setCollapsible(1, false);

  // Without a context menu the window gets no menu bar entry, and UpdateWindowStatus() stops
  // early.
  policiesMenu_ = table_->CreateContextMenu();
  if (policiesMenu_ != nullptr) {
    policiesMenu_->addSeparator();
    // Lost passwords are reset on the server by its administrator; the hint says how.
    QAction* hint = policiesMenu_->addAction(tr("Recover Lost Password") + GetSymbolText(kEllipsisSymbol, fontMetrics()));
    connect(hint, &QAction::triggered, table_, &AccessPolicyTableWidget::ShowPasswordHint);
    InsertMenu(tr("&Access Policies"), policiesMenu_);
  }
  ScheduleUpdateWindowStatus();
}

// The child widgets are deleted later, by the base class destructors, so both ends of the
// connection still exist here.
AccessPolicyWindow::~AccessPolicyWindow() {
  // The editor must not follow the table's selection while both go.
  disconnect(table_, &OrvTableWidget::SelectedIDsChanged, editor_,
             &AccessPolicyEditorWidget::SelectedAccessPoliciesChanged);
}

uint32_t AccessPolicyWindow::GetWindowType() const { return MakeTypeCode("ovwP"); }

bool AccessPolicyWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  // A key taken for scrolling is consumed here and does not reach the standard window.
  if (HandleScrollPagingKey(table_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void AccessPolicyWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  if (policiesMenu_ == nullptr) return;
  // The menu bar entry greys with the menu.
  policiesMenu_->setEnabled(IsAutomationConnected());
  policiesMenu_->menuAction()->setEnabled(IsAutomationConnected());
}

void AccessPolicyWindow::RescanAccessPoliciesFile() {
  OrvStandardWindow::RescanAccessPoliciesFile();
  // The table gets the current server id before it rescans, so the rescan does not run with an
  // earlier one.
  table_->SetServerID(GetHostServerId());
  table_->RescanAccessPoliciesFile();
}

void AccessPolicyWindow::MessageReceivedFromAutomation(const MessageRef& message) {
  // The table answers its own logins; the window its presented grants.
  if (message && message->what == MakeTypeCode("CuLr")) table_->LoginReplyReceived(message);
  OrvStandardWindow::MessageReceivedFromAutomation(message);
}

int32_t AccessPolicyWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  // The null test must come first, since the next operand dereferences the reference. A failure
  // leaves the fields already added in the message, so -1 means an incomplete state.
  if (!tableState || table_->SaveState(*tableState) != 0 ||
      out.AppendMessage(String(kPolicyTableStateKey), tableState) != 0) {
    return -1;
  }
  MessageRef editorState = ObtainNestedMessageFromPool(out);
  if (!editorState || editor_->SaveState(*editorState) != 0 ||
      out.AppendMessage(String(kPolicyEditorStateKey), editorState) != 0) {
    return -1;
  }
  return splitter_->SaveState(String(kPolicySplitterKey), out);
}

int32_t AccessPolicyWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  (void)splitter_->RestoreState(String(kPolicySplitterKey), state, false);
  // One reference serves both reads. Each restore depends on its own read succeeding, so the
  // table's state is not handed to the editor when the editor's key is missing.
  MessageRef part;
  if (state.ReadMessage(String(kPolicyTableStateKey), part) == 0 && part) (void)table_->RestoreState(*part);
  if (state.ReadMessage(String(kPolicyEditorStateKey), part) == 0 && part) (void)editor_->RestoreState(*part);
  return 0;
}

}  // namespace msgkit

// OrvPopupMenu.cpp — item ids, the popped menu's caller values and the deferred answer.
#include "qtsupport/OrvPopupMenu.h"

#include "msgkit/util/Log.h"

#include <QCursor>
#include <QHideEvent>
#include <QTimer>

namespace msgkit {

// Gives menu actions integer ids and reports the chosen one in PopupMenuResult, together with the
// two values handed to Go. A triggered action is remembered first; the signal follows at once if
// the menu is already hidden, otherwise from hideEvent. A submenu has no values of its own unless
// it was popped itself, so it finds them by climbing its parents.
OrvPopupMenu::OrvPopupMenu(bool deleteAfterResult, QWidget* parent)
    : QMenu(parent), deleteAfterResult_(deleteAfterResult) {}

OrvPopupMenu::OrvPopupMenu(bool deleteAfterResult, QObject* receiver, const char* slot, QWidget* parent)
    : OrvPopupMenu(deleteAfterResult, parent) {
  if (receiver != nullptr && slot != nullptr) {
    connect(this, SIGNAL(PopupMenuResult(int, int, int, QAction*)), receiver, slot);
  }
}

OrvPopupMenu::~OrvPopupMenu() = default;

QAction* OrvPopupMenu::AddItem(const QString& text, int id, bool enabled, bool checked) {
  auto* action = new QAction(text, this);
  connect(action, &QAction::triggered, this, &OrvPopupMenu::ActionTriggered);
  action->setEnabled(enabled);
  if (checked) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  // The id is recorded before the action joins the menu, so a failure leaves no item behind that
  // could not be answered.
  if (actionIds_.PutValue(action, id) != 0) {
    WriteLogLine(kLogCritical, "OrvPopupMenu: out of memory adding item %d", id);
    delete action;
    return nullptr;
  }
  addAction(action);
  return action;
}

QAction* OrvPopupMenu::InsertSubmenu(const QString& title, QMenu* submenu) {
  // EmitSignal climbs parent() to find the popped menu's values, so the submenu should be a child
  // of this menu. A mismatch is only logged.
  if (submenu->parent() != this) {
    WriteLogText(kLogError, "InsertSubmenu:  subMenu %p has wrong parent %p (should be %p)\n",
                 static_cast<void*>(submenu), static_cast<void*>(submenu->parent()), static_cast<void*>(this));
  }
  submenu->setTitle(title);
  hasSubmenu_ = true;
  return addMenu(submenu);
}

void OrvPopupMenu::Go(int value1, int value2, int preselectId) {
  popped_ = true;
  value1_ = value1;
  value2_ = value2;
  QAction* preselected = preselectId >= 0 ? GetActionForId(preselectId) : nullptr;
  // An empty menu has nothing to show and answers immediately with id -1 and a null action.
  if (!hasSubmenu_ && actionIds_.IsEmpty()) {
    EmitSignal();
    return;
  }
  popup(QCursor::pos(), preselected);
  // popup() only places the item at the cursor; make it the active one as well.
  if (preselected != nullptr) setActiveAction(preselected);
}

void OrvPopupMenu::Clear() {
  // QMenu's clear() deletes the actions it owns, so their pointers leave the table first.
  actionIds_.Clear();
  hasSubmenu_ = false;
  clear();
}

QAction* OrvPopupMenu::GetActionForId(int id) const {
  // A linear search by value; if several actions share an id, the first one met is returned.
  for (auto* entry = actionIds_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    if (entry->GetValue() == id) return const_cast<QAction*>(entry->GetKey());
  }
  return nullptr;
}

int OrvPopupMenu::GetIdForAction(const QAction* action) const {
  const int32_t* id = actionIds_.GetValuePointer(action);
  return id != nullptr ? *id : -1;
}

void OrvPopupMenu::ActionTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action == nullptr || !actionIds_.ContainsKey(action)) return;
  lastAction_ = action;
  // Qt usually hides the whole menu chain before the action fires; an item triggered
  // while the menu is still open (a shortcut, trigger()) answers when the menu hides.
  if (isHidden()) {
    EmitSignal();
  } else {
    resultPending_ = true;
  }
}

void OrvPopupMenu::EmitSignal() {
  // Reset before the signal, so a hide event caused by a receiver cannot answer twice.
  resultPending_ = false;
  QAction* action = lastAction_.data();
  int id = -1;
  if (action != nullptr) {
    const int32_t* found = actionIds_.GetValuePointer(action);
    if (found != nullptr) {
      id = *found;
    } else {
      action = nullptr;
    }
  }
  int value1 = -1;
  int value2 = -1;
  // The nearest popped menu wins, starting with this one. If the parent was popped with Go(3, 4),
  // item 7 of its submenu reports 3, 4, 7.
  for (QObject* object = this; object != nullptr; object = object->parent()) {
    auto* menu = qobject_cast<OrvPopupMenu*>(object);
    if (menu != nullptr && menu->popped_) {
      value1 = menu->value1_;
      value2 = menu->value2_;
      break;
    }
  }
  Q_EMIT PopupMenuResult(value1, value2, id, action);
  // Deferred because the caller is still running inside this object.
  if (deleteAfterResult_) deleteLater();
}

void OrvPopupMenu::hideEvent(QHideEvent* event) {
  QMenu::hideEvent(event);
  if (resultPending_) EmitSignal();
}

}  // namespace msgkit

// DeferredMenuEntries.cpp — a menu's entries, held back until the menu is first shown.
#include "windows/standard/DeferredMenuEntries.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace msgkit {

DeferredMenuEntries::DeferredMenuEntries(QMenu* menu, QWidget* window) : QObject(menu), menu_(menu), window_(window) {
  connect(menu, &QMenu::aboutToShow, this, &DeferredMenuEntries::Fill);
  // A disabled menu's entries take no shortcuts: the holder follows the menu.
  menu->installEventFilter(this);
}

void DeferredMenuEntries::Append(QAction* entry, const QList<QKeySequence>& shortcuts) {
  if (filled_) {
    if (!shortcuts.isEmpty()) entry->setShortcuts(shortcuts);
    menu_->addAction(entry);
    return;
  }
  held_.append(entry);
  if (shortcuts.isEmpty()) return;
  keyed_.append(KeyedEntry{entry, shortcuts});
  if (!active_) return;
  if (holder_ == nullptr) MakeHolder();
  holder_->addAction(entry);
  entry->setShortcuts(shortcuts);
}

QAction* DeferredMenuEntries::AppendSeparator() {
  auto* separator = new QAction(menu_);
  separator->setSeparator(true);
  Append(separator);
  return separator;
}

QList<QAction*> DeferredMenuEntries::Entries() const {
  if (filled_) return menu_->actions();
  return menu_->actions() + held_;
}

void DeferredMenuEntries::Fill() {
  if (filled_) return;
  filled_ = true;
  menu_->removeEventFilter(this);
  disconnect(menu_, &QMenu::aboutToShow, this, &DeferredMenuEntries::Fill);
  const QList<QAction*> entries = std::move(held_);
  held_.clear();
  const QList<KeyedEntry> keyed = std::move(keyed_);
  keyed_.clear();
  for (const KeyedEntry& k : keyed) {
    if (!active_) k.entry->setShortcuts(k.shortcuts);
    // The shortcuts move with the entries: the menu's place in the menu bar carries them now.
    if (holder_ != nullptr) holder_->removeAction(k.entry);
  }
  if (holder_ != nullptr) {
    holder_->deleteLater();
    holder_ = nullptr;
  }
  menu_->addActions(entries);
}

void DeferredMenuEntries::SetWindowActive(bool active) {
  if (active == active_ || filled_) return;
  active_ = active;
  if (keyed_.isEmpty()) return;
  if (active && holder_ == nullptr) {
    MakeHolder();
    for (const KeyedEntry& k : keyed_) holder_->addAction(k.entry);
  }
  for (const KeyedEntry& k : keyed_) k.entry->setShortcuts(active ? k.shortcuts : QList<QKeySequence>());
}

void DeferredMenuEntries::MakeHolder() {
  // The entries' shortcuts answer only in this window: they need a widget of it to sit on.
  holder_ = new QWidget(window_);
  holder_->setObjectName(QStringLiteral("heldMenuShortcuts"));
  holder_->setFixedSize(0, 0);
  holder_->setEnabled(menu_->isEnabled());
  holder_->show();
}

bool DeferredMenuEntries::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menu_ && event->type() == QEvent::EnabledChange && holder_ != nullptr) {
    holder_->setEnabled(menu_->isEnabled());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace msgkit

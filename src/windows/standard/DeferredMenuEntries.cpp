// DeferredMenuEntries.cpp — a standard menu made, and given its entries, only when first needed.
#include "windows/standard/DeferredMenuEntries.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <utility>

namespace msgkit {

DeferredMenuEntries::DeferredMenuEntries(QAction* barEntry, QWidget* window, std::function<void(QMenu*)> made)
    : QObject(window), barEntry_(barEntry), window_(window), made_(std::move(made)) {}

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
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  Append(separator);
  return separator;
}

QList<QAction*> DeferredMenuEntries::Entries() const {
  if (menu_ == nullptr) return held_;
  if (filled_) return menu_->actions();
  return menu_->actions() + held_;
}

QMenu* DeferredMenuEntries::Menu() {
  if (menu_ != nullptr) return menu_;
  menu_ = new QMenu(barEntry_->text(), window_);
  menu_->setEnabled(barEntry_->isEnabled());
  // Connected first, so that the menu is filled before its other aboutToShow receivers read it.
  connect(menu_, &QMenu::aboutToShow, this, &DeferredMenuEntries::Fill);
  if (made_) made_(menu_);
  barEntry_->setMenu(menu_);
  return menu_;
}

void DeferredMenuEntries::Fill() {
  if (filled_) return;
  QMenu* menu = Menu();
  filled_ = true;
  disconnect(menu, &QMenu::aboutToShow, this, &DeferredMenuEntries::Fill);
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
  menu->addActions(entries);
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

void DeferredMenuEntries::SetEnabled(bool enabled) {
  // The menu's own menu action is not the one in the menu bar: each is set.
  barEntry_->setEnabled(enabled);
  if (menu_ != nullptr) menu_->setEnabled(enabled);
  if (holder_ != nullptr) holder_->setEnabled(enabled);
}

bool DeferredMenuEntries::IsEnabled() const { return barEntry_->isEnabled(); }

void DeferredMenuEntries::MakeHolder() {
  // The entries' shortcuts answer only in this window: they need a widget of it to sit on.
  holder_ = new QWidget(window_);
  holder_->setObjectName(QStringLiteral("heldMenuShortcuts"));
  holder_->setFixedSize(0, 0);
  holder_->setEnabled(barEntry_->isEnabled());
  holder_->show();
}

}  // namespace msgkit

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

void DeferredMenuEntries::Append(QAction* entry) {
  if (filled_) {
    menu_->addAction(entry);
    return;
  }
  held_.append(entry);
  if (entry->shortcut().isEmpty()) return;
  if (holder_ == nullptr) {
    holder_ = new QWidget(window_);
    holder_->setObjectName(QStringLiteral("heldMenuShortcuts"));
    holder_->setFixedSize(0, 0);
    holder_->setEnabled(menu_->isEnabled());
    if (window_->isVisible()) holder_->show();
  }
  holder_->addAction(entry);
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
  if (holder_ != nullptr) {
    // The entries' shortcuts move with them: the menu's place in the menu bar carries them now.
    for (QAction* entry : entries) holder_->removeAction(entry);
    holder_->deleteLater();
    holder_ = nullptr;
  }
  menu_->addActions(entries);
}

bool DeferredMenuEntries::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menu_ && event->type() == QEvent::EnabledChange && holder_ != nullptr) {
    holder_->setEnabled(menu_->isEnabled());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace msgkit

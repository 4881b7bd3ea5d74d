// DeferredMenuEntries.h — a menu's entries, held back until the menu is first shown.
#pragma once

#include <QList>
#include <QObject>

class QAction;
class QEvent;
class QMenu;
class QWidget;

namespace msgkit {

/// Holds the entries of one menu and puts them into it, in order, when the menu is first
/// about to show or Fill() is called: adding actions to a menu is most of what building a
/// window costs, and most menus are never opened. Until then an empty child of the window
/// carries the entries, so their shortcuts work; it is enabled and disabled with the menu.
/// A child of the menu; GUI thread only.
class DeferredMenuEntries final : public QObject {
 public:
  /// Fills `menu` before its other aboutToShow receivers run when made before them.
  DeferredMenuEntries(QMenu* menu, QWidget* window);

  /// Appends an entry (a plain action, a separator or a submenu's menu action).
  void Append(QAction* entry);
  /// Appends a separator; its action.
  QAction* AppendSeparator();
  /// The entries in menu order, whether in the menu yet or not.
  [[nodiscard]] QList<QAction*> Entries() const;
  [[nodiscard]] bool IsFilled() const { return filled_; }
  /// Puts the held entries into the menu (after anything added to it directly); again: nothing.
  void Fill();
  [[nodiscard]] QMenu* GetMenu() const { return menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* menu_;
  QWidget* window_;
  QWidget* holder_ = nullptr;  // made with the first entry that has a shortcut
  QList<QAction*> held_;
  bool filled_ = false;
};

}  // namespace msgkit

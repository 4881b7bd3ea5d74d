// DeferredMenuEntries.h — a standard menu made, and given its entries, only when first needed.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace msgkit {

/// One standard menu of a window: its entry in the menu bar, its entries, and the menu
/// itself, which is made only when the menu bar or a caller first needs it (Menu()) and
/// given its entries when first about to show or Fill() is called. Making menus and adding
/// actions to them is most of what building a window costs, and most menus are never
/// opened. Until the menu is filled its entries hold their shortcuts only while the window
/// is active (SetWindowActive), on an empty child of the window that is enabled and
/// disabled with the menu; once filled, they keep them. A child of the window; GUI thread
/// only.
class DeferredMenuEntries final : public QObject {
 public:
  /// `barEntry` is the menu's entry in the window's menu bar (its text is the title);
  /// `made` runs once the menu exists, before anything can show it.
  DeferredMenuEntries(QAction* barEntry, QWidget* window, std::function<void(QMenu*)> made);

  /// Appends an entry (a plain action, a separator or a submenu's menu action) that answers
  /// to `shortcuts` (the first one is the one shown).
  void Append(QAction* entry, const QList<QKeySequence>& shortcuts = {});
  /// Appends a separator; its action.
  QAction* AppendSeparator();
  /// The entries in menu order, whether in the menu yet or not.
  [[nodiscard]] QList<QAction*> Entries() const;
  [[nodiscard]] bool IsFilled() const { return filled_; }
  /// Puts the held entries into the menu (made first if need be, after anything added to it
  /// directly), with their shortcuts from then on; again: nothing.
  void Fill();
  /// Gives the held entries their shortcuts (true; the window calls it while active, when a
  /// key that could be one is pressed) or takes them back (false; when it stops being the
  /// active window). Every shortcut an action holds is an entry in Qt's one list for the
  /// whole application, which each enabling or disabling of any action searches: twenty
  /// windows holding all theirs made building and updating windows slow.
  void SetWindowActive(bool active);
  /// Enables or disables the menu: its menu-bar entry, the menu once made, and the entries'
  /// shortcuts.
  void SetEnabled(bool enabled);
  [[nodiscard]] bool IsEnabled() const;
  /// The menu, made at the first call.
  QMenu* Menu();
  /// The menu; null until it is made.
  [[nodiscard]] QMenu* GetMenu() const { return menu_; }
  [[nodiscard]] QAction* GetBarEntry() const { return barEntry_; }

 private:
  void MakeHolder();

  struct KeyedEntry {
    QAction* entry;
    QList<QKeySequence> shortcuts;
  };

  QAction* barEntry_;
  QWidget* window_;
  std::function<void(QMenu*)> made_;
  QMenu* menu_ = nullptr;
  QWidget* holder_ = nullptr;  // made when the window is first active before the menu is filled
  QList<QAction*> held_;
  QList<KeyedEntry> keyed_;  // held entries with shortcuts, in menu order
  bool filled_ = false;
  bool active_ = false;
};

}  // namespace msgkit

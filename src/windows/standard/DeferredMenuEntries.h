// DeferredMenuEntries.h — a menu's entries, held back until the menu is first shown.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QEvent;
class QMenu;
class QWidget;

namespace msgkit {

/// Holds the entries of one menu and puts them into it, in order, when the menu is first
/// about to show or Fill() is called: adding actions to a menu is most of what building a
/// window costs, and most menus are never opened. Until then the entries hold their
/// shortcuts only while the window is active (SetWindowActive), on an empty child of the
/// window that is enabled and disabled with the menu; once filled, they keep them.
/// A child of the menu; GUI thread only.
class DeferredMenuEntries final : public QObject {
 public:
  /// Fills `menu` before its other aboutToShow receivers run when made before them.
  DeferredMenuEntries(QMenu* menu, QWidget* window);

  /// Appends an entry (a plain action, a separator or a submenu's menu action) that answers
  /// to `shortcuts` (the first one is the one shown).
  void Append(QAction* entry, const QList<QKeySequence>& shortcuts = {});
  /// Appends a separator; its action.
  QAction* AppendSeparator();
  /// The entries in menu order, whether in the menu yet or not.
  [[nodiscard]] QList<QAction*> Entries() const;
  [[nodiscard]] bool IsFilled() const { return filled_; }
  /// Puts the held entries into the menu (after anything added to it directly), with their
  /// shortcuts from then on; again: nothing.
  void Fill();
  /// Gives the held entries their shortcuts (true; the window calls it while active, when a
  /// key that could be one is pressed) or takes them back (false; when it stops being the
  /// active window). Every shortcut an action holds is an entry in Qt's one list for the
  /// whole application, which each enabling or disabling of any action searches: twenty
  /// windows holding all theirs made building and updating windows slow.
  void SetWindowActive(bool active);
  [[nodiscard]] QMenu* GetMenu() const { return menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeHolder();

  struct KeyedEntry {
    QAction* entry;
    QList<QKeySequence> shortcuts;
  };

  QMenu* menu_;
  QWidget* window_;
  QWidget* holder_ = nullptr;  // made when the window is first active before the menu is filled
  QList<QAction*> held_;
  QList<KeyedEntry> keyed_;  // held entries with shortcuts, in menu order
  bool filled_ = false;
  bool active_ = false;
};

}  // namespace msgkit

// OrvPopupMenu.h — a context or choice menu that answers later, through one signal, with the chosen id.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Hashtable.h"
#endif

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <cstdint>

namespace msgkit {

/// A menu that never blocks: the caller fills it, pops it up with Go(value1, value2, ...)
/// and later hears PopupMenuResult(value1, value2, id, action) once per chosen item. A
/// submenu reports the two values of the nearest menu above it that was given to Go (-1
/// and -1 when none was). With delete-after-result the menu deletes itself (deferred)
/// after answering; a menu closed without a choice answers nothing. GUI thread only.
class OrvPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit OrvPopupMenu(bool deleteAfterResult, QWidget* parent = nullptr);
  /// Also connects PopupMenuResult to `slot` of `receiver` (a SLOT(...) signature, which
  /// may take only the first three arguments) when both are given.
  OrvPopupMenu(bool deleteAfterResult, QObject* receiver, const char* slot, QWidget* parent);
  ~OrvPopupMenu() override;

  /// An item carrying `id` (ids need not be unique; -1 for informational lines).
  QAction* AddItem(const QString& text, int id, bool enabled = true, bool checked = false);
  /// Appends `submenu` under `title`; a submenu that is not this menu's child is logged
  /// and still inserted.
  QAction* InsertSubmenu(const QString& title, QMenu* submenu);
  /// Pops up at the mouse cursor with the first item of `preselectId` active (none for
  /// -1 or an unknown id). A menu without items answers (value1, value2, -1, null) at once.
  void Go(int value1, int value2, int preselectId = -1);
  /// Removes and deletes every item and submenu action.
  void Clear();
  /// The first item added with `id`, or null.
  [[nodiscard]] QAction* GetActionForId(int id) const;
  /// The id recorded for `action`, or -1.
  [[nodiscard]] int GetIdForAction(const QAction* action) const;

 Q_SIGNALS:
  void PopupMenuResult(int value1, int value2, int id, QAction* action);

 public Q_SLOTS:
  void ActionTriggered();
  void EmitSignal();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  Hashtable<const QAction*, int32_t> actionIds_;
  bool popped_ = false;
  bool deleteAfterResult_;
  bool resultPending_ = false;
  bool hasSubmenu_ = false;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
  QPointer<QAction> lastAction_;
};

}  // namespace msgkit

// OrvEditCommands.h — the standard window's Edit items: routed to the focused clipboard target.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/String.h"
#include "util/IClipboardTarget.h"
#endif

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class QAction;
class QWidget;

namespace msgkit {

class OrvStandardWindow;

/// Number of Edit items that follow the clipboard target, one per kEdit bit.
constexpr uint32_t kNumEditItems = 15;
/// At most this many refused objects are listed in the "Couldn't delete items" box.
constexpr uint32_t kMaxListedRefusedDeletes = 10;

/// "<operation word> <itemName>" for one kEdit bit; another value gives an empty word.
[[nodiscard]] QString EditOperationText(uint32_t bit, const QString& itemName);
/// The display name of a project database path: "Cue List 7" for ".../cuelists/7",
/// "Item 3" for an unknown kind, "Item" for a path without "/".
[[nodiscard]] QString DatabasePathDisplayName(const String& path);
/// The text of the "Couldn't delete items" box for a 'Cres' reply. The count tried is the
/// reply's "odcnt", else `requested` (the objects of the request it answers, -1 when not
/// known); never fewer than were refused.
[[nodiscard]] QString BuildDeletesFailedText(const Message& reply, const QString& ellipsis, int32_t requested = -1);
/// The forced delete ('CueH' with "removerefs" and the paths below "svproj/") for a
/// 'Cres' reply; null when no Message can be had.
[[nodiscard]] MessageRef BuildForceDeleteRequest(const Message& reply);

/// Keeps a standard window's Edit items (New .. Batch Modify) in step with the current
/// clipboard target: the focused widget when it is one, else the last one that had the
/// focus. Runs each item on that target, refreshes texts and enabled states from the
/// event loop, and offers a forced delete when the cue server refused deletions. Child
/// of its window; GUI thread only. Without a target, commands and refreshes do nothing.
class OrvEditCommands : public QObject {
  Q_OBJECT
 public:
  /// Takes over the kNumEditItems actions that follow "Clear Undo History" among the Edit
  /// menu's entries (in menu order, separators included).
  OrvEditCommands(OrvStandardWindow* window, const QList<QAction*>& editEntries);

  [[nodiscard]] IClipboardTarget* GetCurrentClipboardTarget() const;
  /// Focus bookkeeping: a target losing the focus becomes the last target; one gaining it
  /// clears the last target.
  void FocusChanged(QObject* watched, bool gained);
  /// The Edit item of one kEdit bit; null for other values.
  [[nodiscard]] QAction* GetItemAction(uint32_t bit) const;
  [[nodiscard]] uint32_t GetSelectedCount() const { return selectedCount_; }
  [[nodiscard]] uint32_t GetMarkedCount() const { return markedCount_; }
  /// "3 Cues selected." and the like; empty while nothing is selected or marked.
  [[nodiscard]] QString GetSelectionSummaryText() const;
  /// Shows the "Couldn't delete items" box for a 'Cres' reply.
  void HandleDeletesFailed(const MessageRef& reply);
  /// Notes a delete with a reference check ('CueH' with "checkrefs", alone or inside a
  /// "!Pc=" batch) that this window sent to the cue server: only a report that answers
  /// one of these is shown.
  void NoteSentToCueServer(const Message& message);
  /// The connection went: no report answers the deletes in flight.
  void ForgetCheckedDeletes() { checkedDeletes_.RemoveAllItems(); }
  [[nodiscard]] uint32_t GetNumCheckedDeletesInFlight() const { return checkedDeletes_.GetNumItems(); }
  /// Runs the target operation of one kEdit bit (Delete without force); -1 without a target.
  int32_t RunCommand(uint32_t bit);
  /// Delete, forced or not, on the current target; -1 without one.
  int32_t DeleteRequested(bool force);

 public Q_SLOTS:
  /// Schedules one refresh when `target` is current or there is no current target.
  void UpdateEditMenuFor(msgkit::IClipboardTarget* target);
  void UpdateEditMenuAsync();
  /// The answer of the "Couldn't delete items" box; only the relabelled Yes sends.
  void DeletesFailedResponse(int button, const msgkit::MessageRef& reply);

 private:
  [[nodiscard]] QString PasteText(const QString& pluralName) const;
  [[nodiscard]] QString Ellipsis() const;

  OrvStandardWindow* window_;
  QAction* actions_[kNumEditItems] = {};
  QPointer<QWidget> lastTarget_;
  uint32_t selectedCount_ = 0;
  uint32_t markedCount_ = 0;
  QString currentItemName_;
  // A delete with a reference check in flight: its check text and object paths.
  struct CheckedDelete {
    String kind;
    Queue<String> keys;
  };
  void NoteSentToCueServer(const Message& message, uint32_t depth);
  Queue<CheckedDelete> checkedDeletes_;  // oldest first
};

}  // namespace msgkit

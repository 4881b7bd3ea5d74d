// OrvMenuWidget.h — a drop-down menu that creates, renames, locks and selects the database objects of one folder.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/DBObjectNodeCache.h"
#endif
#include "msgkit/qtsupport/MessageMetaTypes.h"

#include <QMenu>
#include <QString>

#include <cstdint>
#include <memory>

namespace msgkit {

class IAutomationUpdateGateway;

/// Menu option bits.
constexpr uint32_t kMenuOptionNew = 0x1;
constexpr uint32_t kMenuOptionNewSubmenu = 0x2;
constexpr uint32_t kMenuOptionRecall = 0x4;
constexpr uint32_t kMenuOptionInstantRecall = 0x8;
constexpr uint32_t kMenuOptionRename = 0x10;
constexpr uint32_t kMenuOptionDelete = 0x20;
constexpr uint32_t kMenuOptionDuplicate = 0x40;
constexpr uint32_t kMenuOptionLock = 0x80;
constexpr uint32_t kMenuOptionEnable = 0x100;
constexpr uint32_t kMenuOptionListObjects = 0x8000;

/// Object permission bits as the menu tests them.
constexpr uint32_t kObjectBitUnlocked = 0x2;
constexpr uint32_t kObjectBitEnabled = 0x4;
constexpr uint32_t kObjectBitDeletable = 0x8;

/// Manages one kind of database object (cue lists, maps, trajectories) and one selected
/// object of that kind, whose id follows a control point. Knows the objects through a
/// node subscription on the folder pattern ("default/cuelists/*"), offers New, Rename,
/// Duplicate, Delete, Recall, Lock/Unlock and Enable/Disable as the object's bits and
/// the access policy allow, and with kMenuOptionListObjects lists the objects as
/// checkable "#<id>: <name>" entries that select them. A derived menu supplies
/// CreateObject and GetEditPrivilege. The local copy of an object changes only when the
/// server's node update arrives. GUI thread only.
class OrvMenuWidget : public QMenu, public SingleAddressSubscriber, public IAutomationSubscriber {
  Q_OBJECT

 public:
  /// A null automation gateway means the default one; `archive` (may be null) restores
  /// the control point's value.
  OrvMenuWidget(IControlPointValueUpdateGateway* valueGateway, const Message* archive, int32_t subscriberFlags,
                const char* pathPattern, const QString& kindName, bool autoName,
                IAutomationUpdateGateway* automationGateway, uint32_t options, QWidget* parent);
  ~OrvMenuWidget() override;

  [[nodiscard]] const OrvDBObject* GetObjectById(int32_t id) const { return objects_.GetObject(id); }
  [[nodiscard]] const DBObjectNodeCache& GetObjects() const { return objects_; }
  void ClearObjects() { objects_.Clear(); }
  [[nodiscard]] int32_t GetSelectedObjectId() const { return selectedId_; }
  [[nodiscard]] uint32_t GetOptions() const { return options_; }

  /// A command with `what` and "!SnKy" = the selected object's path; empty without one.
  [[nodiscard]] MessageRef MakeSelectedObjectCommand(uint32_t what);
  /// Sends the object (a copy of `source`, or made from `templ`) to the node of `id`;
  /// the gateway's status, or -1.
  [[nodiscard]] int32_t CreateObjectOnServer(const OrvDBObject* source, const char* name, int32_t id,
                                             const Message* templ);
  /// With the "New" submenu: one entry that creates an object from `templ`.
  void AddNewObjectTemplate(const QString& text, const MessageRef& templ);
  /// The action of one option bit (the index-th submenu entry for kMenuOptionNewSubmenu).
  [[nodiscard]] QAction* GetAction(uint32_t optionBit, int32_t index = 0) const;
  [[nodiscard]] QAction* GetLockAction(bool lock) const { return lock ? lock_ : unlock_; }
  [[nodiscard]] QAction* GetEnableAction(bool enable) const { return enable ? enable_ : disable_; }

  /// A fresh object of the kind (an OrvStub here; each kind supplies its own); null when
  /// memory runs out. Not pure: a gateway may answer the subscription made during
  /// construction before the derived menu exists.
  [[nodiscard]] virtual std::unique_ptr<OrvDBObject> CreateObject();
  [[nodiscard]] virtual int32_t GetObjectIdFromPath(const char* path);
  [[nodiscard]] virtual int32_t ParseObjectId(const char* name);
  [[nodiscard]] virtual String GetObjectPath(int32_t id);
  [[nodiscard]] virtual String FormatObjectId(int32_t id);
  virtual void SetSelectedObjectAux(int32_t id, bool byUser);
  /// A non-zero status cancels the recall.
  [[nodiscard]] virtual int32_t PrepareRecallMessage(Message& command) {
    (void)command;
    return 0;
  }
  [[nodiscard]] virtual bool IsRecallPermitted(int32_t id, bool instant);
  virtual void UpdateActionStates();
  /// The privilege that guards editing; each kind supplies its own (-1 here).
  [[nodiscard]] virtual int32_t GetEditPrivilege() const { return -1; }
  [[nodiscard]] virtual int32_t GetRecallPrivilege() const { return -1; }
  [[nodiscard]] virtual int32_t GetSelectPrivilege() const { return -1; }

  void RefreshDisplay() override;
  void AccessPoliciesChanged() override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void GatewayConnectionChanged() override;

 Q_SIGNALS:
  void SelectedObjectChanged(int32_t id);
  void UserSelectedObject(int32_t id);
  void SelectedObjectRenamed(int32_t id);
  void SelectedObjectUpdated();

 public Q_SLOTS:
  void SetSelectedObject(int id) { SetSelectedObjectAux(int32_t(id), false); }
  void SetSelectedObject32(int32_t id) { SetSelectedObjectAux(id, false); }
  void NewObjectRequested() { NewObjectRequested(-1); }
  void NewObjectRequested(int templateIndex);
  void RenameObjectRequested() { RenameObjectRequested(selectedId_); }
  void DuplicateObjectRequested();
  void DeleteObjectRequested();
  void RecallObjectRequested();
  void InstantRecallObjectRequested();
  void LockObjectRequested();
  void UnlockObjectRequested();
  void EnableObjectRequested();
  void DisableObjectRequested();
  void RenameObjectRequested(int32_t id);
  void UserSetSelectedObject();
  void RenameComplete(int option, const QString& text, const msgkit::MessageRef& context, int value1, int id);
  void AdjustSelectedObjectPermissionBits(bool set, uint32_t bits, const QString& verb);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  [[nodiscard]] IAutomationUpdateGateway* Gateway() const;
  [[nodiscard]] bool IsPermitted(int32_t privilege, int32_t id) const;
  [[nodiscard]] QString Title(const char* text) const;
  void BeginBatch(const char* text);
  void EndBatch();
  void AddSeparatorIfNeeded();
  QAction* AddCommand(const char* text, void (OrvMenuWidget::*slot)());
  void RemoveObjectEntry(int32_t id);

  DBObjectNodeCache objects_;
  String pathPattern_;
  QString kindName_;
  bool autoName_;
  Queue<MessageRef> templates_;
  QMenu* newMenu_ = nullptr;
  QAction* new_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* rename_ = nullptr;
  QAction* duplicate_ = nullptr;
  QAction* recall_ = nullptr;
  QAction* instantRecall_ = nullptr;
  QAction* lock_ = nullptr;
  QAction* unlock_ = nullptr;
  QAction* enable_ = nullptr;
  QAction* disable_ = nullptr;
  int32_t selectedId_ = -1;
  bool selectNextNew_ = false;
  bool autoSelect_;
  int32_t firstEntryIndex_ = -1;
  uint32_t options_;
};

}  // namespace msgkit

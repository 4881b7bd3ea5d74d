// SubcueEditorWidget.h — the frame in which a window shows the editor of its selected subcue.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/OrvDBObject.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#endif

#include <QWidget>

#include <cstdint>
#include <map>

class QVBoxLayout;

namespace msgkit {

class OrvSubcueEditor;

/// Privileges asked before the shown subcue may be edited.
constexpr int32_t kPrivilegeEditSubcues = 24;
constexpr int32_t kPrivilegeEditCues = 25;

/// Subscribes to the shown subcue's header and data nodes, puts the editor of its type
/// up (one editor per type for the host's life, each type's GUI state kept), loads the
/// data into it and sends each local change back as one "Modify Subcue" undo step. The
/// editor is editable only while the subcue is unlocked, the gateway connected and the
/// policies allow editing the cue and the subcue. GUI thread only.
class SubcueEditorWidget : public QWidget, public IAutomationSubscriber, public IControlPointValueSubscriber {
  Q_OBJECT
 public:
  SubcueEditorWidget(uint32_t smpteFormat, IAutomationUpdateGateway* automationGateway,
                     IControlPointValueUpdateGateway* valueGateway, QWidget* parent);
  ~SubcueEditorWidget() override;

  /// Puts a ready-made editor in the table under `key` (the type it serves); -1 when it
  /// is null or the key is taken.
  int32_t AddKeyedWidget(int32_t key, QWidget* editor);
  /// SaveCurrentEditorGUI, then one "editorgui_%li" per stored state.
  [[nodiscard]] virtual int32_t SaveState(Message& out);
  /// Replaces the stored states by the "editorgui_" sub-messages, then restores the current editor's.
  virtual int32_t RestoreState(const Message& in);

  [[nodiscard]] int32_t GetSubcueID() const { return subcueID_; }
  [[nodiscard]] int32_t GetCueID() const { return cueID_; }
  [[nodiscard]] int32_t GetEntryID() const { return entryID_; }
  [[nodiscard]] OrvSubcueEditor* GetCurrentEditor() const { return editor_; }
  [[nodiscard]] QWidget* GetPlaceholder() const { return placeholder_; }
  [[nodiscard]] bool IsLocked() const { return locked_; }
  [[nodiscard]] const MessageRef& GetSubcueData() const { return subcueData_; }

  // Gateway notifications.
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void GatewayConnectionChanged() override { UpdateEditorReadOnly(); }
  void AccessPoliciesChanged() override { UpdateEditorReadOnly(); }

 Q_SIGNALS:
  void LayoutChanged();

 public Q_SLOTS:
  void SelectedSubcuesChanged(const msgkit::Hashtable<int32_t, msgkit::OrvDBObject*>& selection);
  void SelectedSubcuesChanged(const msgkit::Hashtable<int32_t, msgkit::OrvDBObject*>& selection, int32_t cueID,
                              int32_t entryID);
  void SetSubcueID(int32_t subcueID, int32_t cueID, int32_t entryID);
  void UserCreatedSubcue(int32_t subcueID) { userCreatedID_ = subcueID; }
  void SetSMPTEDisplayFormat(uint32_t format);
  void SubcueStateChangedLocally();
  int32_t SaveCurrentEditorGUI();
  int32_t RestoreCurrentEditorGUI();
  void SplitSubcueRequested(const msgkit::Queue<msgkit::MessageRef>& newSubcueDatas,
                            const msgkit::Queue<msgkit::String>& newTags);

 private:
  [[nodiscard]] IAutomationUpdateGateway* AutomationGateway() const;
  [[nodiscard]] IControlPointValueUpdateGateway* ValueGateway() const;
  [[nodiscard]] String HeaderPath(int32_t id) const;
  [[nodiscard]] String DataPath(int32_t id) const;
  /// "default/cues/<cue>/<entry>" when both are 0 or more, else empty.
  [[nodiscard]] String CueEntryPath() const;
  void ClearEditor();
  void UpdateEditorReadOnly();
  void PrepareEditor(OrvSubcueEditor* editor);
  void ShowNewEditor(const MessageRef& data);

  int32_t subcueID_ = -1;
  int32_t userCreatedID_ = -1;
  MessageRef header_;
  bool locked_ = false;
  uint32_t smpteFormat_;
  QVBoxLayout* layout_ = nullptr;
  OrvSubcueEditor* editor_ = nullptr;
  MessageRef subcueData_;
  QWidget* placeholder_ = nullptr;
  std::map<int32_t, QWidget*> editors_;
  std::map<int32_t, MessageRef> editorStates_;
  int32_t cueID_ = -1;
  int32_t entryID_ = -1;
};

}  // namespace msgkit

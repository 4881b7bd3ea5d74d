// AccessPolicyTableWidget.h — the access policies of the cue server's project, with invoking and rescinding per client.
#pragma once

#include "widgets/OrvTableWidget.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;

namespace msgkit {

class OrvAccessPolicyHeader;
class OrvStandardWindow;

/// Privilege needed to edit the policy table.
constexpr int32_t kEditAccessPoliciesPrivilege = 33;
/// The policies ("default/policies/*"). Columns 0 ID, 1 Name, 2 Password, 3 Apply by
/// Default, 4 Priority, 5 Comment, 6 Created, 7 Modified, 8 Enabled, 9 Locked. Rows of
/// policies in force for this client are yellow (by default) or green (invoked here).
/// The window (may be null) gives the server text, the policies in force and the rescan.
/// GUI thread only.
class AccessPolicyTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnId = 0,
    kColumnName,
    kColumnPassword,
    kColumnApplyByDefault,
    kColumnPriority,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kNumColumns
  };
  /// Control menu item ids.
  enum MenuItem : int32_t { kItemNew = 0, kItemDuplicate = 1, kItemDelete = 2, kItemInvoke = 5, kItemRescind = 6,
                            kItemResetSelected = 7, kItemResetAll = 8 };

  AccessPolicyTableWidget(OrvStandardWindow* window, IAutomationUpdateGateway* automationGateway,
                          IAutomationUpdateGateway* hostGateway, QWidget* parent);
  ~AccessPolicyTableWidget() override;

  /// The window's host server id, which marks grants kept for this server session only.
  void SetServerID(int64_t serverId);
  [[nodiscard]] int64_t GetWindowServerID() const { return windowServerId_; }
  [[nodiscard]] QMenu* GetControlMenu() const { return controlMenu_; }

  void GetSubscriptionPath(String& out) const override { out = "default/policies/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnName; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditAccessPoliciesPrivilege; }
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;
  void ConfigureLineEditor(QLineEdit* editor, int32_t row, int32_t column) override;
  /// The Password column hashes the typed password off the GUI thread and writes only the
  /// stored form (empty text: no password); the server is then asked for a grant under the
  /// new password, so that a policy this machine had invoked stays invoked.
  void SetCellText(int32_t row, int32_t column, const QString& text) override;
  void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) override;
  void AccessPoliciesChanged() override;

 public Q_SLOTS:
  bool DoubleClicked(int row, int column, int fromView) override;
  void RescanAccessPoliciesFile();
  void NewItemRequested() override;
  void InvokePolicyRequested();
  void RescindPolicyRequested();
  void UpdateControlMenu(const msgkit::OrvTableSelection& selection);
  void ResetAllRequested();
  void ResetSelectedRequested();
  /// Non-modal: a lost password is cleared by the server's administrator
  /// ("simframe cued resetpolicypasswords"); this machine has no way around it.
  void ShowPasswordHint();
  /// The password dialog's answer: 0 cancel (the whole pending invocation is dropped), 1
  /// remember for this server session, 2 until reset. The password goes to the cue
  /// server, which checks it; this machine keeps only the grant it answers with.
  void PasswordEntered(int option, const QString& text);
  /// The cue server's answer ('CuLr') to a password this table presented.
  void LoginReplyReceived(const msgkit::MessageRef& reply);

 public:
  /// The open password dialog, null when none is shown.
  [[nodiscard]] QDialog* GetPasswordDialog() const { return passwordDialog_; }
  /// The prompt of the open password dialog.
  [[nodiscard]] QLabel* GetPasswordPrompt() const { return passwordPrompt_; }
  /// Policies whose new password is being hashed.
  [[nodiscard]] size_t GetPasswordChangesHashing() const { return hashing_.size(); }

 private:
  /// Asks for the password of the first pending policy (`warning`, when not empty, in red
  /// above the prompt), or stores the work when none is left.
  void ProcessPendingInvocations(const QString& warning);
  void ShowPasswordDialog(int32_t id, const OrvAccessPolicyHeader& policy, const QString& warning);
  void ClosePasswordDialog();
  [[nodiscard]] static int32_t MapToStandardColumn(int32_t column);
  [[nodiscard]] bool IsPolicyInForce(int32_t id) const;
  [[nodiscard]] String KeyFor(int32_t id, const OrvAccessPolicyHeader& header) const;
  [[nodiscard]] const Message& GetAccessRecord() const;
  void RequestPolicyInvocation(bool invoke);
  /// Stores `record` and asks every window of the machine to rescan it; -1 when the store fails.
  int32_t StoreAccessRecord(const Message& record);
  /// The stored form of a new password of policy `id` is ready (`result` -1: hashing failed).
  void PasswordHashed(int32_t id, const QByteArray& password, const String& storedForm, int32_t result);
  /// A 'CuLr' answering the login made after a password change; false when it answers none.
  [[nodiscard]] bool HandleReloginReply(const Message& reply);

  OrvStandardWindow* window_;
  QMenu* controlMenu_ = nullptr;
  QPointer<QMessageBox> passwordHint_;
  QPointer<QDialog> passwordDialog_;
  QLabel* passwordPrompt_ = nullptr;
  QLineEdit* passwordField_ = nullptr;
  // The pending invocation: the record being built, the policies still to be checked
  // (id, or its complement when rescinding), and the one whose password is with the server.
  Message work_;
  std::vector<int32_t> checks_;
  int32_t loginOption_ = 0;
  String loginPolicyName_;
  int64_t windowServerId_ = -1;
  std::set<int32_t> hashing_;
  // Logins made after a password change: policy name -> key of its access record entry.
  std::map<std::string, String> relogins_;
  mutable Message accessRecord_;
  mutable bool accessRecordLoaded_ = false;
};

}  // namespace msgkit

// ChatWindow.h — window type 'ovwA': chat lines of every client of the cue server, who is on line, and paging.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidgetItem;

namespace msgkit {

class ChatEntryTableWidget;
class OrvFileDialog;
class OrvLineEdit;
class OrvListWidget;
class OrvSplitter;

/// Privilege to page the users of other machines.
constexpr int32_t kSendChatPagesPrivilege = 16;

/// One line of a saved chat: "[created] name@address: text".
[[nodiscard]] QString FormatChatEntryLine(const QString& created, const QString& name, const QString& address,
                                          const QString& text);

/// The chat table above the name, status and text fields, the users list beside them.
/// Publishes this window's name and status as the session nodes "sv4chat/name" and
/// "sv4chat/status", lists every session's, and pages the windows of another machine
/// through their "guiclient" nodes. Owned by the application; GUI thread only.
class ChatWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  /// Columns of the users list.
  enum UserColumn : int { kUserName = 0, kUserAddress, kUserId, kUserStatus, kNumUserColumns };

  ChatWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(700, 300); }
  /// The splitter, the table, the name and status fields, then the standard keys; -1 on any failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Sets the fields without publishing them; the next connection does.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  void AccessPoliciesChanged() override;
  /// The chat line typed and not yet sent ("chw_unsent").
  [[nodiscard]] int32_t SaveUnsentInput(Message& out) const override;
  void RestoreUnsentInput(const Message& in) override;

  /// The page menu's machines: address -> the last GUI session of it, ascending by
  /// address, this machine left out.
  [[nodiscard]] std::vector<std::pair<uint32_t, int32_t>> GetPageTargets() const;
  /// The machine's name hint (or "Anonymous"), " @ " and its dotted address.
  [[nodiscard]] QString PageMenuItemText(uint32_t address) const;
  [[nodiscard]] ChatEntryTableWidget* GetChatTable() const { return table_; }
  [[nodiscard]] OrvListWidget* GetUsersList() const { return users_; }
  [[nodiscard]] OrvLineEdit* GetNameField() const { return nameField_; }
  [[nodiscard]] OrvLineEdit* GetStatusField() const { return statusField_; }
  [[nodiscard]] OrvLineEdit* GetChatTextField() const { return textField_; }
  [[nodiscard]] QToolButton* GetPageButton() const { return pageButton_; }
  [[nodiscard]] QMenu* GetChatMenu() const { return chatMenu_; }
  [[nodiscard]] QAction* GetSaveChatAction() const { return saveAction_; }
  [[nodiscard]] const QString& GetSavePath() const { return savePath_; }
  [[nodiscard]] uint32_t GetNumGuiClients() const { return guiClients_.GetNumItems(); }
  [[nodiscard]] uint32_t GetNumNameHints() const { return nameHints_.GetNumItems(); }

 public Q_SLOTS:
  void SaveChatAsRequester();
  void SaveChatAs(const QStringList& files);
  void SaveChat();
  void UserChangedName();
  void UserChangedStatus();
  void UserEnteredChatText();
  void ShowPagePopup();
  void PageUser(int value1, int value2, int sessionId);
  /// Asks first; only a confirmed clear removes every line for everybody.
  void ClearChatTable();
  void DisconnectFromServers() override;
  void ConnectedToAutomation() override;
  void MessageReceivedFromAutomation(const msgkit::MessageRef& message) override;

 private:
  void PublishPresenceField(const char* field, const QString& value);
  void PublishName();
  void PublishStatus();
  void SendChatText(const QString& text);
  [[nodiscard]] QTreeWidgetItem* FindOrCreateUserRow(const QString& id, const QString& address, bool create);
  void UpdatePageButton();
  void SetGuiClientPresent(const QStringList& clauses, bool present);
  void SetUserNameHint(const QStringList& clauses, const MessageRef& data);
  void PresenceNodeRemoved(const String& path);
  void PresenceNodeUpdated(const String& path, const MessageRef& data);
  /// The users-list row of this window's own session, with what it published.
  void ShowOwnPresence();
  [[nodiscard]] uint32_t OwnAddress() const;
  [[nodiscard]] bool MayChat() const { return IsActionPermitted(15, nullptr); }

  OrvSplitter* splitter_ = nullptr;
  ChatEntryTableWidget* table_ = nullptr;
  OrvLineEdit* nameField_ = nullptr;
  OrvLineEdit* statusField_ = nullptr;
  OrvLineEdit* textField_ = nullptr;
  QToolButton* pageButton_ = nullptr;
  OrvListWidget* users_ = nullptr;
  QMenu* chatMenu_ = nullptr;
  QAction* saveAction_ = nullptr;
  OrvFileDialog* saveDialog_ = nullptr;
  QString savePath_;
  QString rememberedName_;
  QString rememberedStatus_;
  /// Session id -> IPv4 address of every "guiclient" node, in arrival order.
  Hashtable<int32_t, uint32_t> guiClients_;
  /// IPv4 address -> the machine's default chat name ("unamehint").
  Hashtable<uint32_t, String> nameHints_;
};

}  // namespace msgkit

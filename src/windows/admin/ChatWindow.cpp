// ChatWindow.cpp — the chat window: layout, presence, sending, paging and the saved chat text.
#include "windows/admin/ChatWindow.h"

#include "db/OrvChatEntry.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/OrvSplitter.h"
#include "util/SettingsStore.h"
#include "widgets/OrvLineEdit.h"
#include "windows/admin/ChatEntryTableWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace msgkit {
namespace {

// Runs a chat: a table of lines and the input fields on the left, a list of present users on the
// right. On connection the window publishes its name and status and subscribes to those of others;
// incoming node paths are then split into clauses that update the user list, the map of GUI
// clients and the name hints. The last two decide who can be paged and under what name. Sent lines
// are written as nodes under "chat/". The remembered name and status hold what was last published,
// and must be updated before the own row is redrawn.
constexpr const char* kChatSplitterKey = "splitter2";
constexpr const char* kChatTableKey = "cw_table";
constexpr const char* kChatUserNameKey = "cw_username";
constexpr const char* kChatUserStatusKey = "cw_userstatus";
constexpr const char* kChatNameSetting = "defaultchatname";
constexpr const char* kChatStatusSetting = "defaultchatstatus";
constexpr const char* kChatPresencePrefix = "sv4chat/";
constexpr int32_t kChatEllipsisSymbol = 11;

// The string `field` of the settings key `key`; empty when there is none.
QString ReadChatSetting(const char* key, const char* field) {
  // A failed load and a missing field both give an empty string, which the constructor replaces
  // with a default.
  Message stored;
  String value;
  if (LoadMessageFromRegistry(key, stored) != 0 || stored.ReadString(field, value) != 0) return QString();
  return QString::fromUtf8(value.Cstr());
}

// Writes UTF-8, which ReadChatSetting() decodes again. The message saved under the key holds this
// one field.
void WriteChatSetting(const char* key, const char* field, const QString& value) {
  Message stored;
  if (stored.AppendString(field, String(value.toUtf8().constData())) != 0) return;
  (void)SaveMessageToRegistry(key, stored);  // logs its own failure; the field keeps the text
}

// A node path's clauses: "/127.0.0.2/5/sv4chat/name" gives four.
QStringList ChatPathClauses(const String& path) {
  return QString::fromUtf8(path.Cstr()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

QString FormatChatEntryLine(const QString& created, const QString& name, const QString& address,
                            const QString& text) {
  // One arg() call fills all four at once, so a name holding "%3" stays as typed.
  return QStringLiteral("[%1] %2@%3: %4").arg(created, name, address, text);
}

ChatWindow::ChatWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  const QString ellipsis = GetSymbolText(kChatEllipsisSymbol, fontMetrics());
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 5, 5);
  splitter_ = new OrvSplitter(Qt::Horizontal, GetClientArea());
  content->addWidget(splitter_);
  connect(splitter_, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);

  QWidget* chatPanel = new QWidget(splitter_);
  QVBoxLayout* panel = NewVBoxLayout(chatPanel, 0, 5);
  // The table is read-only: lines enter the chat through SendChatText(), not by editing cells.
  table_ = new ChatEntryTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), true, chatPanel);
  table_->SetChatWindow(this);
  table_->InitializeTable();
  table_->ResetColumnWidths(true);
  connect(table_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  panel->addWidget(table_);

  QHBoxLayout* who = new QHBoxLayout;
  who->setContentsMargins(0, 0, 0, 0);
  who->setSpacing(0);
  QString name = ReadChatSetting(kChatNameSetting, "name");
  // A name that was stored empty also falls back to the default, as does an empty status below.
  if (name.isEmpty()) name = tr("Anonymous");
  QString status = ReadChatSetting(kChatStatusSetting, "status");
  if (status.isEmpty()) status = tr("On Line");
  // No sizing text: both fields may grow, the status field twice as much.
  nameField_ = new OrvLineEdit(chatPanel);
  nameField_->setText(name);
  statusField_ = new OrvLineEdit(chatPanel);
  statusField_->setText(status);
  QLabel* nameLabel = new QLabel(tr("N&ame:"), chatPanel);
  nameLabel->setBuddy(nameField_);
  QLabel* statusLabel = new QLabel(tr("&Status:"), chatPanel);
  statusLabel->setBuddy(statusField_);
  for (QLabel* label : {nameLabel, statusLabel}) label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  who->addWidget(nameLabel);
  who->addWidget(nameField_, 0);
  who->addSpacing(5);
  who->addWidget(statusLabel);
  who->addWidget(statusField_, 2);
  panel->addLayout(who);

  QHBoxLayout* say = new QHBoxLayout;
  say->setContentsMargins(0, 0, 0, 0);
  textField_ = new OrvLineEdit(chatPanel);
  QLabel* textLabel = new QLabel(tr("Enter Chat &Text:"), chatPanel);
  textLabel->setBuddy(textField_);
  pageButton_ = new QToolButton(chatPanel);
  pageButton_->setText(tr("Send Pa&ge To") + ellipsis);
  say->addWidget(textLabel);
  say->addWidget(textField_, 10);
  say->addSpacing(5);
  say->addWidget(pageButton_);
  panel->addLayout(say);
  splitter_->addWidget(chatPanel);

  const QString labels[kNumUserColumns] = {tr("Name"), tr("IP Address"), tr("ID #"), tr("Status")};
  const QString sizing[kNumUserColumns] = {QStringLiteral("MMMMMMMM"), QStringLiteral("255.255.255.255"),
                                           QStringLiteral("8888"), tr("Off Line")};
  users_ = new OrvListWidget(false, kNumUserColumns, labels, sizing, splitter_, nullptr);
  users_->SetReadOnly(true);
  // Hidden but still filled: FindOrCreateUserRow() finds a row by the text of its id column.
  users_->SetColumnHidden(kUserAddress, true);
  users_->SetColumnHidden(kUserId, true);
  // Wide enough for a name and a status beside each other; the chat panel takes the rest.
  users_->setMinimumWidth(users_->header()->sectionSize(kUserName) + users_->header()->sectionSize(kUserStatus) +
                          2 * users_->frameWidth() + 4);
  splitter_->addWidget(users_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);

  // Connected after the initial texts are set, so filling the fields above cannot reach the
  // handlers, which publish and store.
  connect(nameField_, &OrvLineEdit::TextUpdated, this, &ChatWindow::UserChangedName);
  connect(statusField_, &OrvLineEdit::TextUpdated, this, &ChatWindow::UserChangedStatus);
  connect(textField_, &QLineEdit::returnPressed, this, &ChatWindow::UserEnteredChatText);
  connect(pageButton_, &QToolButton::clicked, this, &ChatWindow::ShowPagePopup);

  chatMenu_ = new QMenu(this);
  chatMenu_->addAction(tr("C&lear Chat"), this, &ChatWindow::ClearChatTable);
  chatMenu_->addAction(tr("Save Chat As") + ellipsis, this, &ChatWindow::SaveChatAsRequester);
  saveAction_ = chatMenu_->addAction(tr("Save Chat") + ellipsis, this, &ChatWindow::SaveChat);
  InsertMenu(tr("&Chat"), chatMenu_);
  // No GUI client is known yet, so the button starts disabled.
  UpdatePageButton();
}

uint32_t ChatWindow::GetWindowType() const { return MakeTypeCode("ovwA"); }

// Parsed anew on each call, so it follows the current host text. Callers must expect 0 when that
// text gives no address.
uint32_t ChatWindow::OwnAddress() const { return ParseDottedIPAddress(GetClientHostText().Cstr()); }

// --- Presence ---

void ChatWindow::PublishPresenceField(const char* field, const QString& value) {
  // The value is wrapped twice: an inner message holds the field, and the outer one holds the
  // inner under the node's path. For "name" the path is "sv4chat/name". If a step fails, nothing
  // is sent.
  MessageRef inner = GetMessageFromPool(0);
  MessageRef publish = GetMessageFromPool(MakeTypeCode("!Pc4"));
  if (!inner || !publish || inner->AppendString(field, String(value.toUtf8().constData())) != 0 ||
      publish->AppendMessage(String(kChatPresencePrefix) + field, inner) != 0) {
    return;
  }
  (void)GetAutomationGateway().SendMessageToServer(publish, nullptr);  // not connected: the connection republishes
}

void ChatWindow::PublishName() { PublishPresenceField("name", nameField_->text()); }

void ChatWindow::PublishStatus() { PublishPresenceField("status", statusField_->text()); }

// The remembered texts are taken from the fields before publishing. ShowOwnPresence() needs them
// as soon as the session id arrives, and the change handlers compare against them to ignore an
// unchanged text.
void ChatWindow::ConnectedToAutomation() {
  OrvStandardWindow::ConnectedToAutomation();
  rememberedName_ = nameField_->text();
  rememberedStatus_ = statusField_->text();
  PublishName();
  PublishStatus();
  MessageRef subscribe = GetMessageFromPool(MakeTypeCode("!Pc1"));
  if (!subscribe) return;
  for (const char* path : {"SUBSCRIBE:sv4chat/*", "SUBSCRIBE:guiclient", "SUBSCRIBE:unamehint"}) {
    if (subscribe->AppendBool(path, false) != 0) return;
  }
  (void)GetAutomationGateway().SendMessageToServer(subscribe, nullptr);
}

// What was learned from the server is forgotten, since session ids and clients may differ at the
// next connection. The page button is updated last, when the client map is already empty, and so
// goes off.
void ChatWindow::DisconnectFromServers() {
  OrvStandardWindow::DisconnectFromServers();
  rememberedName_.clear();
  rememberedStatus_.clear();
  users_->clear();
  guiClients_.Clear();
  nameHints_.Clear();
  UpdatePageButton();
}

void ChatWindow::MessageReceivedFromAutomation(const MessageRef& message) {
  if (message && message->what == MakeTypeCode("!Pr1")) {
    // Here the base must run first, because ShowOwnPresence() needs the session id that the base
    // takes from this message.
    OrvStandardWindow::MessageReceivedFromAutomation(message);
    ShowOwnPresence();  // the session id has just come
    return;
  }
  if (message && message->what == MakeTypeCode("!Pr2")) {
    String removed;
    // Removals are applied before updates, so a node that is both removed and set again in one
    // message ends up present.
    for (uint32_t i = 0; message->ReadString("!SnRd", i, removed) == 0; ++i) PresenceNodeRemoved(removed);
    // Each message field is named by the path of the node whose data it holds.
    MessageFieldIterator it = message->IterateFieldNames(kMessageTypeCode);
    const String* path;
    while ((path = it.NextName()) != nullptr) {
      MessageRef data;
      if (message->ReadMessage(*path, data) == 0) PresenceNodeUpdated(*path, data);
    }
  }
  OrvStandardWindow::MessageReceivedFromAutomation(message);
}

void ChatWindow::PresenceNodeRemoved(const String& path) {
  const QStringList clauses = ChatPathClauses(path);
  if (clauses.size() == 3) {
    if (clauses[2] == QLatin1String("guiclient")) SetGuiClientPresent(clauses, false);
    // A null reference tells SetUserNameHint() to forget the name.
    if (clauses[2] == QLatin1String("unamehint")) SetUserNameHint(clauses, MessageRef());
    return;
  }
  if (clauses.size() != 4 || ParseDottedIPAddress(clauses[0].toUtf8().constData()) == 0) return;
  // Passing false keeps a removal from creating a row for a session that is not listed.
  QTreeWidgetItem* row = FindOrCreateUserRow(clauses[1], clauses[0], false);
  if (row == nullptr) return;
  // The name node stands for the user: when it goes, the whole row goes. Losing the status node
  // only blanks that cell. Both are prefix tests, so "name2" would count as a name too.
  if (clauses[3].startsWith(QLatin1String("name"))) {
    delete row;  // a QTreeWidgetItem has no parent object: deleting takes it out of the list
  } else if (clauses[3].startsWith(QLatin1String("status"))) {
    row->setText(kUserStatus, QString());
  }
}

void ChatWindow::PresenceNodeUpdated(const String& path, const MessageRef& data) {
  const QStringList clauses = ChatPathClauses(path);
  if (clauses.size() == 3) {
    if (clauses[2] == QLatin1String("guiclient")) SetGuiClientPresent(clauses, true);
    if (clauses[2] == QLatin1String("unamehint")) SetUserNameHint(clauses, data);
    return;
  }
  if (clauses.size() != 4 || !data || ParseDottedIPAddress(clauses[0].toUtf8().constData()) == 0) return;
  const bool isName = clauses[3].startsWith(QLatin1String("name"));
  // Other nodes are refused before the row lookup, which would otherwise list a user with empty
  // cells.
  if (!isName && !clauses[3].startsWith(QLatin1String("status"))) return;
  String value;
  if (data->ReadString(isName ? "name" : "status", value) != 0) return;
  // Name and status come as separate nodes in either order; the first to arrive creates the row
  // and the other fills its cell.
  QTreeWidgetItem* row = FindOrCreateUserRow(clauses[1], clauses[0], true);
  if (row != nullptr) row->setText(isName ? kUserName : kUserStatus, QString::fromUtf8(value.Cstr()));
}

// Shows the remembered texts rather than the fields, so callers must set those first. It may run
// repeatedly: the session id finds the existing row, which is then overwritten.
void ChatWindow::ShowOwnPresence() {
  // The server reports the presence nodes of every session but the subscriber's own, so
  // the own row would never come: this window lists itself from what it published.
  if (!IsAutomationConnected() || GetCueSessionId() < 0) return;
  QTreeWidgetItem* row =
      FindOrCreateUserRow(QString::number(GetCueSessionId()), QString::fromUtf8(GetClientHostText().Cstr()), true);
  if (row == nullptr) return;
  row->setText(kUserName, rememberedName_);
  row->setText(kUserStatus, rememberedStatus_);
}

// The session id alone identifies a row, so two windows on one machine get two rows. The address
// is stored only when the row is created. Returns null when there is no such row and create is
// false.
QTreeWidgetItem* ChatWindow::FindOrCreateUserRow(const QString& id, const QString& address, bool create) {
  for (int i = 0; i < users_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = users_->topLevelItem(i);
    if (row->text(kUserId) == id) return row;
  }
  if (!create) return nullptr;
  auto* row = new OrvListItem(users_);  // owned by the list
  row->setText(kUserId, id);
  row->setText(kUserAddress, address);
  return row;
}

void ChatWindow::SetGuiClientPresent(const QStringList& clauses, bool present) {
  const uint32_t address = ParseDottedIPAddress(clauses[0].toUtf8().constData());
  if (address == 0) return;
  bool ok = false;
  const int32_t sessionId = clauses[1].toInt(&ok);
  if (!ok) return;
  if (present) {
    (void)guiClients_.PutValue(sessionId, address);  // out of memory: the machine is not offered
  } else {
    (void)guiClients_.RemoveEntry(sessionId);
  }
  // The change may have added the first client on another machine or removed the last one.
  UpdatePageButton();
}

// Hints are kept by address, not by session, so all sessions of one machine share one name. Null
// data, or data without "uname", removes the hint, and the page menu then shows the default name.
void ChatWindow::SetUserNameHint(const QStringList& clauses, const MessageRef& data) {
  const uint32_t address = ParseDottedIPAddress(clauses[0].toUtf8().constData());
  if (address == 0) return;
  String name;
  if (data && data->ReadString("uname", name) == 0) {
    (void)nameHints_.PutValue(address, name);
  } else {
    (void)nameHints_.RemoveEntry(address);
  }
}

// --- Typing and sending ---

void ChatWindow::UserChangedName() {
  const QString name = nameField_->text();
  if (name == rememberedName_) return;
  PublishName();
  // Must come before ShowOwnPresence(), which draws the own row from this value.
  rememberedName_ = name;
  ShowOwnPresence();
  // The name must be stored before the refresh request goes out, because the daemon answers from
  // the stored one.
  WriteChatSetting(kChatNameSetting, "name", name);
  // The host daemon republishes this machine's name hint from the stored name.
  MessageRef refresh = GetMessageFromPool(MakeTypeCode("Cp2r"));
  if (refresh && refresh->AppendString("!SnKy", String("/") + GetClientHostText() + "/*/svlogger") == 0) {
    (void)GetAutomationGateway().SendMessageToServer(refresh, nullptr);
  }
  RequestDelayedWindowStateUpload();
}

void ChatWindow::UserChangedStatus() {
  const QString status = statusField_->text();
  // An unchanged text is neither published nor stored again. Unlike a new name, a new status needs
  // no refresh of the name hint.
  if (status == rememberedStatus_) return;
  PublishStatus();
  rememberedStatus_ = status;
  ShowOwnPresence();
  WriteChatSetting(kChatStatusSetting, "status", status);
  RequestDelayedWindowStateUpload();
}

void ChatWindow::UserEnteredChatText() {
  // For "/me waves", mid(3) drops "/me" but keeps the space, so with the name "Ann" the line sent
  // is "Ann waves".
  QString text = textField_->text();
  textField_->clear();
  if (text.isEmpty() || !MayChat()) return;
  // "/me waves" says "<name> waves"; "/me" alone is sent as typed.
  if (text.startsWith(QLatin1String("/me "))) text = nameField_->text() + text.mid(3);
  SendChatText(text);
}

void ChatWindow::SendChatText(const QString& text) {
  // The entry takes the address and name as they are now, so a later change of name does not alter
  // lines already sent.
  const OrvChatEntry entry(OwnAddress(), String(nameField_->text().toUtf8().constData()),
                           String(text.toUtf8().constData()));
  MessageRef archive = GetMessageFromPool(kOrvChatEntryTypeCode);
  if (!archive || entry.SaveToMessage(*archive) != 0) return;
  (void)GetAutomationGateway().SetNodeData(String("chat/"), archive,
                                           kSetNodeDataFlagInsert | kSetNodeDataFlagKeepClean, nullptr, nullptr);
}

// --- Paging ---

void ChatWindow::UpdatePageButton() {
  // Paging needs the privilege, a known own address and a client on another machine. Two clients
  // that both run on this machine leave the button off; a third with a different address turns it
  // on. With own address 0 the clients here could not be told from the others, so the button stays
  // off.
  const uint32_t own = OwnAddress();
  bool another = false;
  HashtableIterator<int32_t, uint32_t> it(guiClients_);
  const int32_t* id = nullptr;
  uint32_t* address = nullptr;
  while (!another && it.GetNextKeyAndValue(id, address) == 0) another = *address != own;
  pageButton_->setEnabled(IsActionPermitted(kSendChatPagesPrivilege, nullptr) && own != 0 && another);
}

// Gives one session per machine, in ascending order of address because std::map sorts by key. If
// sessions 3 and 7 share an address and 7 is visited later, 7 is kept. One is enough, since
// PageUser() turns the session back into its address and pages the whole machine.
std::vector<std::pair<uint32_t, int32_t>> ChatWindow::GetPageTargets() const {
  std::map<uint32_t, int32_t> byAddress;
  HashtableIterator<int32_t, uint32_t> it(guiClients_);
  const int32_t* id = nullptr;
  uint32_t* address = nullptr;
  while (it.GetNextKeyAndValue(id, address) == 0) byAddress[*address] = *id;  // a later session replaces
  // This machine is not offered as a target.
  byAddress.erase(OwnAddress());
  return {byAddress.begin(), byAddress.end()};
}

QString ChatWindow::PageMenuItemText(uint32_t address) const {
  String hint;
  const QString name = nameHints_.ReadValue(address, hint) == 0 ? QString::fromUtf8(hint.Cstr()) : tr("Anonymous");
  return name + QStringLiteral(" @ ") + QString::fromUtf8(FormatIPAddressString(address).Cstr());
}

void ChatWindow::ShowPagePopup() {
  auto* menu = new OrvPopupMenu(true, this);  // deletes itself after its answer
  // Using this window as the context ends the connection when the window is destroyed, so the
  // lambda cannot run on a dead object.
  connect(menu, &OrvPopupMenu::PopupMenuResult, this, [this](int value1, int value2, int id, QAction*) {
    PageUser(value1, value2, id);
  });
  // The session id becomes the item's id and comes back as the id of the result.
  for (const auto& [address, sessionId] : GetPageTargets()) {
    // Names come from other clients: their ampersands are text, not mnemonics.
    (void)menu->AddItem(EscapeAmpersands(PageMenuItemText(address)), sessionId);
  }
  menu->Go(0, 0, -1);
}

void ChatWindow::PageUser(int value1, int value2, int sessionId) {
  (void)value1, (void)value2;
  uint32_t address = 0;
  // The menu does not block, so the chosen client may have disconnected while it was open.
  if (guiClients_.ReadValue(sessionId, address) != 0) return;  // that window has gone
  MessageRef page = GetMessageFromPool(MakeTypeCode("Cp2q"));
  // The wildcard stands for the session, so the key covers the GUI clients of that address, not
  // just the chosen one.
  const String key = String("/") + FormatIPAddressString(address) + "/*/guiclient";
  if (!page || page->AppendBool("alertflag", true) != 0 ||
      page->AppendString("uname", String(nameField_->text().toUtf8().constData())) != 0 ||
      page->AppendString("!SnKy", key) != 0 || page->AppendString("session", "") != 0) {
    return;
  }
  // The chat line is written only after the page was accepted for sending, so the chat does not
  // announce one that failed here.
  if (GetAutomationGateway().SendMessageToServer(page, nullptr) != 0) return;
  SendChatText(tr("[Paging %1]").arg(PageMenuItemText(address)));
}

// --- Menu ---

void ChatWindow::ClearChatTable() {
  if (!MayChat()) return;
  auto* question = new QMessageBox(QMessageBox::Question, tr("Clear Chat"),
                                   tr("Clear the chat for every user of this cue server?"),
                                   QMessageBox::Yes | QMessageBox::Cancel, this);
  // Enter on the fresh question cancels, since clearing affects all users.
  question->setDefaultButton(QMessageBox::Cancel);
  question->setAttribute(Qt::WA_DeleteOnClose);
  question->setObjectName(QStringLiteral("clearchatquestion"));
  connect(question, &QMessageBox::finished, this, [this](int result) {
    // The right is tested again because it may have been withdrawn while the question was open.
    if (result != QMessageBox::Yes || !MayChat()) return;
    (void)GetAutomationGateway().SetNodeData(String("chat"), MessageRef(), 0, nullptr, nullptr);
  });
  // open() returns at once, which is why the answer is handled in the lambda and the box deletes
  // itself on closing.
  question->open();
}

void ChatWindow::SaveChatAsRequester() {
  // The dialog is created once and kept. Its signal must be connected only here: connecting it at
  // each call would save the file several times for one choice.
  if (saveDialog_ == nullptr) {
    saveDialog_ = new OrvFileDialog(String("text"), tr("Text") + QStringLiteral(" (*.txt)"), 0, this);
    saveDialog_->setWindowTitle(tr("Save Chat Text"));
    saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
    connect(saveDialog_, &OrvFileDialog::FilesSelected, this, &ChatWindow::SaveChatAs);
  } else {
    // A reused dialog may show an outdated listing, so the directory is read again.
    saveDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(saveDialog_);
}

void ChatWindow::SaveChatAs(const QStringList& files) {
  if (files.isEmpty()) return;
  // Only the first file counts. The path is kept, so later calls of SaveChat() write to it without
  // asking.
  savePath_ = EnsureFileSuffix(files.first(), QStringLiteral(".txt"));
  SaveChat();
}

void ChatWindow::SaveChat() {
  // Without a path the dialog is shown and this call ends. The answer returns through
  // SaveChatAs(), which sets the path before calling here again, so the two do not loop.
  if (savePath_.isEmpty()) {
    SaveChatAsRequester();
    return;
  }
  // Written in UTF-8 whatever the locale, and whole or not at all: the old file stays
  // until the new one is complete.
  QSaveFile file(savePath_);
  // Carries the first failure through the loop: once false, no further line is written and
  // commit() is skipped.
  bool written = file.open(QIODevice::WriteOnly);
  // Lines are written in the order of the index, independent of how the user has sorted the table.
  for (const int32_t id : table_->GetIndexOrder()) {
    if (!written) break;
    const OrvDBObject* object = table_->FindRowItem(id);
    const auto* entry = dynamic_cast<const OrvChatEntry*>(object);
    // An id without a chat entry behind it is left out of the file and is not an error.
    if (entry == nullptr) continue;
    QString created;
    // The time is taken from the table's cell text, so the file shows it as the window does; the
    // other parts come from the entry itself.
    table_->GetCellText(created, ChatEntryTableWidget::kColumnCreated, id, object);
    const QString line = FormatChatEntryLine(created, QString::fromUtf8(entry->GetName().Cstr()),
                                             QString::fromUtf8(FormatIPAddressString(entry->GetSourceAddress()).Cstr()),
                                             QString::fromUtf8(entry->GetComment().Cstr())) +
                         QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // A short write counts as a failure too.
    written = file.write(bytes) == bytes.size();
  }
  // commit() puts the new file in place of the old one. When it is not called, QSaveFile discards
  // what was written as the object goes out of scope.
  if (!written || !file.commit()) {
    LogAndShowMessageBox(this, tr("Chat write error"),
                         tr("Error saving chat file to: %1").arg(savePath_) + QStringLiteral(" (") + file.errorString() +
                             QLatin1Char(')'),
                         2);
    return;
  }
  (void)WriteLogLine(kLogInfo, "Saved chat text as %s\n", savePath_.toUtf8().constData());
  // Only the part after the last slash is shown: "/tmp/chat.txt" appears as "chat.txt". Ampersands
  // are escaped because a menu would take them for mnemonics.
  saveAction_->setText(tr("Save Chat to %1").arg(EscapeAmpersands(savePath_.section(QLatin1Char('/'), -1))));
}

// --- Keys, rights, state ---

bool ChatWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (HandleScrollPagingKey(table_, event)) return true;
  // Keys are redirected only while this window is active, no menu is open and no line edit has the
  // focus; otherwise text meant for the name or status field would land in the chat line.
  if (event->type() == QEvent::KeyPress && isActiveWindow() && !AreWindowMenusActive() && MayChat() &&
      qobject_cast<QLineEdit*>(QApplication::focusWidget()) == nullptr) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys such as the arrows carry no text, and Enter carries a control character; both go on to
    // the standard window.
    if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
      // Typing anywhere in the window writes a chat line.
      textField_->setFocus();
      // Moving the focus does not deliver the current key, so its text is inserted by hand.
      // Returning true then consumes the event, and the character does not appear twice.
      textField_->insert(key->text());
      return true;
    }
  }
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void ChatWindow::AccessPoliciesChanged() {
  OrvStandardWindow::AccessPoliciesChanged();
  const bool mayChat = MayChat();
  nameField_->setEnabled(mayChat);
  statusField_->setEnabled(mayChat);
  textField_->setEnabled(mayChat);
  // Paging depends on a privilege of its own, so the button is not simply tied to mayChat.
  UpdatePageButton();
}

// The own parts go in before the standard window's. A failure returns -1 and leaves the parts
// already added, so the message is then incomplete. The unsent line is not included;
// SaveUnsentInput() keeps it separately.
int32_t ChatWindow::SaveState(Message& out) const {
  if (splitter_->SaveState(String(kChatSplitterKey), out) != 0) return -1;
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  if (!tableState || table_->SaveState(*tableState) != 0 || out.AppendMessage(kChatTableKey, tableState) != 0 ||
      out.AppendString(kChatUserNameKey, String(nameField_->text().toUtf8().constData())) != 0 ||
      out.AppendString(kChatUserStatusKey, String(statusField_->text().toUtf8().constData())) != 0) {
    return -1;
  }
  return OrvStandardWindow::SaveState(out);
}

int32_t ChatWindow::SaveUnsentInput(Message& out) const {
  const QString line = textField_->text();
  // An empty line writes no field and counts as success.
  return line.isEmpty() ? 0 : out.AppendString("chw_unsent", String(line.toUtf8().constData()));
}

void ChatWindow::RestoreUnsentInput(const Message& in) {
  String line;
  // Without a saved line the field keeps what it holds.
  if (in.ReadString("chw_unsent", line) == 0) textField_->setText(QString::fromUtf8(line.Cstr()));
}

int32_t ChatWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  // The test for saved sizes decides between restoring them and setting a default division.
  if (state.HasField(kChatSplitterKey, kInt32TypeCode)) {
    (void)splitter_->RestoreState(String(kChatSplitterKey), state, false);
  } else {
    splitter_->setSizes({5, 50});
  }
  MessageRef tableState;
  // A missing or unusable table state does not fail the restore; only the standard window's part
  // can.
  if (state.ReadMessage(kChatTableKey, tableState) == 0 && tableState) (void)table_->RestoreState(*tableState);
  String text;
  // Set without publishing: the connection that follows publishes them.
  const QSignalBlocker nameBlock(nameField_);
  // Both blockers last until the method returns, so they cover the two setText() calls below.
  const QSignalBlocker statusBlock(statusField_);
  // A missing key leaves the present text, such as the one the constructor read from the settings.
  if (state.ReadString(kChatUserNameKey, text) == 0) nameField_->setText(QString::fromUtf8(text.Cstr()));
  if (state.ReadString(kChatUserStatusKey, text) == 0) statusField_->setText(QString::fromUtf8(text.Cstr()));
  return 0;
}

}  // namespace msgkit

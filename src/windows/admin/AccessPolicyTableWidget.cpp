// AccessPolicyTableWidget.cpp — the access policy table: columns, control menu, new policies, invoking and resetting.
#include "windows/admin/AccessPolicyTableWidget.h"

#include "db/AccessPolicyTable.h"
#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "db/PolicyPassword.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SettingsStore.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace msgkit {

namespace {

constexpr int32_t kPlaceholderPolicyId = 666;
constexpr const char* kPoliciesFolder = "default/policies";
constexpr uint32_t kLoginCode = 0x43754C67;       // 'CuLg'
constexpr uint32_t kLoginReplyCode = 0x43754C72;  // 'CuLr'

int32_t PolicyIdOf(int32_t value) { return value < 0 ? -value - 1 : value; }

const OrvAccessPolicyHeader* AsPolicy(const OrvDBObject* object) {
  return dynamic_cast<const OrvAccessPolicyHeader*>(object);
}

QString PriorityText(double value) { return QString::asprintf("%.2f", value); }

// The red line above the password prompt for a refused login. The server holds back an
// address after too many wrong passwords: then even the right one is refused for a while,
// and saying "invalid" would send the operator hunting for another password.
QString LoginRefusalText(const String& reason) {
  if (reason == "too many attempts") {
    return QCoreApplication::translate("AccessPolicyTableWidget",
                                       "!!! TOO MANY FAILED ATTEMPTS: TRY AGAIN IN A MINUTE !!!\n\n");
  }
  if (reason.Length() == 0 || reason == "wrong password") {
    return QCoreApplication::translate("AccessPolicyTableWidget", "!!! INVALID PASSWORD !!!\n\n");
  }
  return QCoreApplication::translate("AccessPolicyTableWidget", "!!! REFUSED BY THE CUE SERVER: %1 !!!\n\n")
      .arg(QString::fromUtf8(reason.Cstr()));
}

}  // namespace

AccessPolicyTableWidget::AccessPolicyTableWidget(OrvStandardWindow* window, IAutomationUpdateGateway* automationGateway,
                                                 IAutomationUpdateGateway* hostGateway, QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Access Policy"), tr("Access Policies"), false, automationGateway, hostGateway,
                     false, parent, 0),
      window_(window) {
  connect(this, &OrvTableWidget::SelectedIDsChanged, this, &AccessPolicyTableWidget::UpdateControlMenu);
}

AccessPolicyTableWidget::~AccessPolicyTableWidget() = default;

int32_t AccessPolicyTableWidget::MapToStandardColumn(int32_t column) {
  switch (column) {
    case kColumnId: return kTableColumnId;
    case kColumnName: return kTableColumnName;
    case kColumnComment: return kTableColumnComment;
    case kColumnCreated: return kTableColumnCreated;
    case kColumnModified: return kTableColumnModified;
    case kColumnEnabled: return kTableColumnEnabled;
    case kColumnLocked: return kTableColumnLocked;
    default: return -1;
  }
}

void AccessPolicyTableWidget::SetServerID(int64_t serverId) {
  if (serverId == windowServerId_) return;
  windowServerId_ = serverId;
  accessRecordLoaded_ = false;
  InvalidateAllCells();
}

void AccessPolicyTableWidget::RescanAccessPoliciesFile() {
  accessRecordLoaded_ = false;
  InvalidateAllCells();
}

bool AccessPolicyTableWidget::IsPolicyInForce(int32_t id) const {
  return window_ != nullptr && window_->IsAccessPolicyApplied(id);
}

String AccessPolicyTableWidget::KeyFor(int32_t id, const OrvAccessPolicyHeader& header) const {
  return MakeAccessRecordKey(id, window_ != nullptr ? window_->GetServerString(false) : String(), header.GetName());
}

const Message& AccessPolicyTableWidget::GetAccessRecord() const {
  if (!accessRecordLoaded_) {
    accessRecord_ = Message();
    if (LoadMessageFromRegistry(kAccessRecordKey, accessRecord_) != 0) accessRecord_ = Message();
    accessRecordLoaded_ = true;
  }
  return accessRecord_;
}

QMenu* AccessPolicyTableWidget::CreateContextMenu() {
  if (controlMenu_ != nullptr) return controlMenu_;
  controlMenu_ = NewContextMenu();
  if (IsReadOnly()) return controlMenu_;
  AddMenuAction(controlMenu_, tr("&New Access Policy"), this, &AccessPolicyTableWidget::NewItemRequested,
                QKeySequence(), kItemNew);
  AddMenuAction(controlMenu_, tr("D&uplicate Access Policy"), this, &OrvTableWidget::DuplicateItemRequested,
                QKeySequence(), kItemDuplicate);
  controlMenu_->addSeparator();
  AddMenuAction(controlMenu_, tr("&Delete Access Policy"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(),
                kItemDelete);
  controlMenu_->addSeparator();
  AddMenuAction(controlMenu_, tr("&Invoke Selected Access Policies"), this,
                &AccessPolicyTableWidget::InvokePolicyRequested,
                QKeySequence(tr("Ctrl+I", "Access Policies|Invoke")), kItemInvoke);
  AddMenuAction(controlMenu_, tr("&Rescind Selected Access Policies"), this,
                &AccessPolicyTableWidget::RescindPolicyRequested,
                QKeySequence(tr("Ctrl+R", "Access Policies|Rescind")), kItemRescind);
  controlMenu_->addSeparator();
  AddMenuAction(controlMenu_, tr("Reset Selected Access Policies"), this,
                &AccessPolicyTableWidget::ResetSelectedRequested,
                QKeySequence(tr("Ctrl+Shift+R", "Access Policies|Reset")), kItemResetSelected);
  AddMenuAction(controlMenu_, tr("Reset All Access Policies"), this, &AccessPolicyTableWidget::ResetAllRequested,
                QKeySequence(), kItemResetAll);
  return controlMenu_;
}

OrvDBObject* AccessPolicyTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvAccessPolicyHeader();
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

bool AccessPolicyTableWidget::DoubleClicked(int row, int column, int fromView) {
  (void)row, (void)column, (void)fromView;
  return false;
}

void AccessPolicyTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kColumnPassword: out = tr("Password"); return;
    case kColumnApplyByDefault: out = tr("Apply by Default"); return;
    case kColumnPriority: out = tr("Priority"); return;
    default: OrvTableWidget::GetColumnTitle(out, MapToStandardColumn(column));
  }
}

bool AccessPolicyTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified;
}

void AccessPolicyTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  out.clear();
  const OrvAccessPolicyHeader* policy = AsPolicy(object);
  switch (column) {
    case kColumnPassword: {
      if (policy == nullptr) return;
      if (!policy->HasPassword()) {
        out = tr("(none)");
        return;
      }
      // The window never holds a password; the cell tells what this machine remembers.
      const Message& record = GetAccessRecord();
      const int32_t entry = FindAccessRecordEntry(record, KeyFor(id, *policy));
      String credential;
      int64_t boundTo = 0;
      if (entry >= 0) (void)record.ReadInt64("csid", uint32_t(entry), boundTo);
      if (entry < 0 || record.ReadString("pwd", uint32_t(entry), credential) != 0 || credential.Length() == 0 ||
          (boundTo != 0 && boundTo != windowServerId_)) {
        out = tr("(required)");
      } else {
        out = boundTo != 0 ? tr("(authenticated)") : tr("(known)");
      }
      return;
    }
    case kColumnApplyByDefault:
      if (policy != nullptr) out = policy->IsAppliedByDefault() ? tr("Yes") : tr("No");
      return;
    case kColumnPriority:
      if (policy != nullptr) out = PriorityText(policy->GetPriority());
      return;
    default: OrvTableWidget::GetCellText(out, MapToStandardColumn(column), id, object);
  }
}

Qt::Alignment AccessPolicyTableWidget::GetColumnAlignment(int32_t column) const {
  if (column == kColumnId || column == kColumnPriority) return Qt::AlignRight | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QHeaderView::ResizeMode AccessPolicyTableWidget::GetColumnResizeMode(int32_t column) const {
  switch (column) {
    case kColumnPassword:
    case kColumnApplyByDefault: return QHeaderView::ResizeToContents;
    case kColumnPriority: return QHeaderView::Stretch;
    default: return GetStandardColumnResizeMode(MapToStandardColumn(column));
  }
}

int32_t AccessPolicyTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  auto* policy = dynamic_cast<OrvAccessPolicyHeader*>(&object);
  switch (column) {
    case kColumnPassword:
      // Hashing is deliberately slow and the server refuses clear passwords: not from a cell.
      return -1;
    case kColumnApplyByDefault:
      if (policy == nullptr) return -1;
      policy->SetAppliedByDefault(ParseBooleanText(text));
      return 0;
    case kColumnPriority: {
      if (policy == nullptr) return -1;
      bool ok = false;
      const float value = text.trimmed().toFloat(&ok);
      policy->SetPriority(ok && std::isfinite(value) ? value : 0.0f);
      return 0;
    }
    default: {
      const int32_t standard = MapToStandardColumn(column);
      return standard < 0 ? -1 : OrvTableWidget::SetCellFromText(standard, object, text);
    }
  }
}

void AccessPolicyTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kColumnPassword: out = QStringLiteral("The Secret Password"); return;
    case kColumnApplyByDefault: out = tr("Yes"); return;
    case kColumnPriority: out = QStringLiteral("88.88"); return;
    default: OrvTableWidget::GetColumnSizingText(out, MapToStandardColumn(column));
  }
}

bool AccessPolicyTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  if (column == kColumnPassword || column == kColumnApplyByDefault || column == kColumnPriority) {
    return OrvTableWidget::IsCellEditable(row, kTableColumnName);
  }
  return OrvTableWidget::IsCellEditable(row, MapToStandardColumn(column));
}

int32_t AccessPolicyTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                              const OrvDBObject* object2, int32_t column, const QString* text) const {
  const OrvAccessPolicyHeader* a = AsPolicy(object1);
  const OrvAccessPolicyHeader* b = AsPolicy(object2);
  switch (column) {
    case kColumnPassword: return id1 < id2 ? -1 : (id1 > id2 ? 1 : 0);
    case kColumnApplyByDefault:
      if (a == nullptr || b == nullptr) return 0;
      return int32_t(a->IsAppliedByDefault()) - int32_t(b->IsAppliedByDefault());
    case kColumnPriority:
      if (a == nullptr || b == nullptr) return 0;
      return a->GetPriority() < b->GetPriority() ? -1 : (a->GetPriority() > b->GetPriority() ? 1 : 0);
    default: return OrvTableWidget::CompareItems(id1, object1, id2, object2, MapToStandardColumn(column), text);
  }
}

int32_t AccessPolicyTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                                std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                                const QPoint& position) const {
  const OrvDBObject* const* first = objects.GetFirstValue();
  const OrvAccessPolicyHeader* policy = first != nullptr ? AsPolicy(*first) : nullptr;
  if (column == kColumnApplyByDefault) {
    if (policy == nullptr) return -1;
    choices.clear();
    choices.emplace_back(String("Yes"), tr("Yes"));
    choices.emplace_back(String("No"), tr("No"));
    current = policy->IsAppliedByDefault() ? 0 : 1;
    return 0;
  }
  if (column == kColumnPriority) {
    if (policy == nullptr) return -1;
    choices.clear();
    for (int32_t level = 0; level <= 9; ++level) {
      const QString value = PriorityText(level);
      QString label = value;
      if (level == 0) label = tr("%1 (low)").arg(value);
      if (level == 9) label = tr("%1 (high)").arg(value);
      choices.emplace_back(String(value.toUtf8().constData()), label);
    }
    const float priority = policy->GetPriority();
    current = (priority >= 0.0f && priority <= 9.0f && std::floor(priority) == priority) ? int32_t(priority) : -1;
    return 0;
  }
  const int32_t standard = MapToStandardColumn(column);
  if (standard < 0) return -1;
  return OrvTableWidget::GetCellChoices(objects, standard, choices, current, position);
}

void AccessPolicyTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                                     bool& handled) const {
  OrvTableWidget::GetCellBackgroundColor(out, index, object, handled);
  const OrvAccessPolicyHeader* policy = AsPolicy(object);
  if (policy == nullptr || !IsPolicyInForce(GetRowID(index.row()))) return;
  out = AdjustColorForScheme(policy->IsAppliedByDefault() ? QColor(Qt::yellow) : QColor(Qt::green));
}

void AccessPolicyTableWidget::ConfigureLineEditor(QLineEdit* editor, int32_t row, int32_t column) {
  (void)row;
  if (editor != nullptr && column == kColumnPassword) editor->setEchoMode(QLineEdit::Password);
}

void AccessPolicyTableWidget::SetCellText(int32_t row, int32_t column, const QString& text) {
  if (column != kColumnPassword) {
    OrvTableWidget::SetCellText(row, column, text);
    return;
  }
  const int32_t id = GetRowID(row);
  if (AsPolicy(FindRowItem(id)) == nullptr || !hashing_.insert(id).second) return;
  // The hash is slow by design: the global pool (which the application waits for as it
  // ends) makes it and posts the result back.
  QByteArray password = text.toUtf8();
  QPointer<AccessPolicyTableWidget> table(this);
  QThreadPool::globalInstance()->start([table, id, password = std::move(password)]() mutable {
    String storedForm;
    const int32_t result = password.isEmpty() ? 0 : HashPolicyPassword(String(password.constData()), storedForm);
    QMetaObject::invokeMethod(
        qApp,
        [table, id, password = std::move(password), storedForm = std::move(storedForm), result]() mutable {
          if (table) table->PasswordHashed(id, password, storedForm, result);
          password.fill('\0');
        },
        Qt::QueuedConnection);
  });
}

void AccessPolicyTableWidget::PasswordHashed(int32_t id, const QByteArray& password, const String& storedForm,
                                             int32_t result) {
  hashing_.erase(id);
  const OrvAccessPolicyHeader* policy = AsPolicy(FindRowItem(id));
  if (policy == nullptr) return;
  if (result != 0) {
    (void)WriteLogLine(kLogError, "Couldn't set the password of access policy #%li: hashing it failed.\n",
                       static_cast<long>(id));
    return;
  }
  OrvAccessPolicyHeader changed(*policy);
  if (storedForm.Length() > 0 ? changed.SetPasswordHash(storedForm) != 0 : changed.SetPassword(String()) != 0) return;
  const String key = KeyFor(id, *policy);
  if (CommitCellEdit(id, changed) != 0) return;
  // Only a policy this machine has an entry for needs a new grant; without a password the
  // entry opens with an empty credential.
  Message record;
  if (LoadMessageFromRegistry(kAccessRecordKey, record) != 0) return;
  const int32_t entry = FindAccessRecordEntry(record, key);
  if (entry < 0) return;
  if (password.isEmpty()) {
    if (record.OverwriteString(false, "pwd", uint32_t(entry), String()) == 0) (void)StoreAccessRecord(record);
    return;
  }
  MessageRef login = GetMessageFromPool(kLoginCode);
  if (!login || login->AppendString("policy", policy->GetName()) != 0 ||
      login->AppendString("password", String(password.constData())) != 0 ||
      GetAutomationGateway()->SendMessageToServer(login, this) != 0) {
    return;
  }
  relogins_[policy->GetName().Cstr()] = key;
}

bool AccessPolicyTableWidget::HandleReloginReply(const Message& reply) {
  String name;
  if (reply.ReadString("policy", name) != 0) return false;
  const auto found = relogins_.find(name.Cstr());
  if (found == relogins_.end()) return false;
  const String key = found->second;
  relogins_.erase(found);
  bool granted = false;
  String grant;
  (void)reply.ReadBool("granted", granted);
  if (!granted || reply.ReadString("grant", grant) != 0 || grant.Length() == 0) return true;
  Message record;
  if (LoadMessageFromRegistry(kAccessRecordKey, record) != 0) return true;
  const int32_t entry = FindAccessRecordEntry(record, key);
  if (entry >= 0 && record.OverwriteString(false, "pwd", uint32_t(entry), grant) == 0) (void)StoreAccessRecord(record);
  return true;
}

void AccessPolicyTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection,
                                                   const std::vector<QMenu*>& menus) {
  OrvTableWidget::UpdateMenuItemsState(selection, menus);
  UpdateControlMenu(selection);
}

void AccessPolicyTableWidget::UpdateControlMenu(const OrvTableSelection& selection) {
  if (controlMenu_ == nullptr) return;
  bool anyOff = false;
  bool anyOn = false;
  bool any = false;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    if (AsPolicy(*object) == nullptr) continue;
    any = true;
    (IsPolicyInForce(*id) ? anyOn : anyOff) = true;
  }
  for (QAction* action : controlMenu_->actions()) {
    if (action->isSeparator()) continue;
    const int item = action->data().toInt();
    if (item == kItemInvoke) action->setEnabled(anyOff);
    if (item == kItemRescind) action->setEnabled(anyOn);
    if (item == kItemResetSelected) action->setEnabled(any);
    if (item == kItemResetAll) action->setEnabled(true);
  }
}

void AccessPolicyTableWidget::AccessPoliciesChanged() {
  OrvTableWidget::AccessPoliciesChanged();
  OrvTableSelection selection;
  GetSelectedItems(selection);
  UpdateControlMenu(selection);
  InvalidateAllCells();
}

void AccessPolicyTableWidget::NewItemRequested() {
  OrvAccessPolicyData empty;
  MessageRef data = GetMessageFromPool();
  if (!data || empty.SaveToMessage(*data) != 0) return;
  String placeholder;
  GetObjectPath(placeholder, kPlaceholderPolicyId);
  // The server puts the data under the id it generates for the header in the same batch.
  String dataPath = placeholder + "/apdata";
  if (dataPath.ReplaceOccurrences("666", MakeLastGeneratedIDToken(String(kPoliciesFolder))) != 1) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Create %1").arg(GetItemName()).toUtf8().constData());
  OrvTableWidget::NewItemRequested();
  (void)gateway->SetNodeData(dataPath, data, 0, nullptr, nullptr);
  (void)gateway->EndBatch();
}

void AccessPolicyTableWidget::InvokePolicyRequested() { RequestPolicyInvocation(true); }

void AccessPolicyTableWidget::RescindPolicyRequested() { RequestPolicyInvocation(false); }

void AccessPolicyTableWidget::RequestPolicyInvocation(bool invoke) {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (!selection.HasItems()) return;
  ClosePasswordDialog();
  work_ = Message();
  if (LoadMessageFromRegistry(kAccessRecordKey, work_) != 0) work_ = Message();
  checks_.clear();
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const OrvAccessPolicyHeader* policy = AsPolicy(*object);
    if (policy == nullptr) continue;
    const int32_t value = invoke ? *id : -*id - 1;
    const String key = KeyFor(*id, *policy);
    String credential;
    int64_t boundTo = 0;
    if (policy->HasPassword()) {
      // A grant the server gave this machine opens the policy again; otherwise ask.
      const int32_t entry = FindAccessRecordEntry(work_, key);
      if (entry >= 0) (void)work_.ReadInt64("csid", uint32_t(entry), boundTo);
      if (entry < 0 || work_.ReadString("pwd", uint32_t(entry), credential) != 0 || credential.Length() == 0 ||
          (boundTo != 0 && boundTo != windowServerId_)) {
        checks_.push_back(value);
        continue;
      }
    }
    if (MergeAccessRecordEntry(work_, key, credential, invoke, boundTo) != 0) {
      checks_.clear();
      return;
    }
  }
  ProcessPendingInvocations(QString());
}

void AccessPolicyTableWidget::ProcessPendingInvocations(const QString& warning) {
  while (!checks_.empty()) {
    const int32_t id = PolicyIdOf(checks_.front());
    const OrvAccessPolicyHeader* policy = AsPolicy(FindRowItem(id));
    if (policy != nullptr) {
      ShowPasswordDialog(id, *policy, warning);
      return;
    }
    checks_.erase(checks_.begin());  // gone meanwhile
  }
  ClosePasswordDialog();
  (void)StoreAccessRecord(work_);
  work_ = Message();
}

void AccessPolicyTableWidget::ShowPasswordDialog(int32_t id, const OrvAccessPolicyHeader& policy,
                                                 const QString& warning) {
  if (passwordDialog_ == nullptr) {
    passwordDialog_ = new QDialog(this);
    passwordDialog_->setModal(false);
    passwordDialog_->setWindowTitle(tr("Access Policy Password Check"));
    auto* layout = new QVBoxLayout(passwordDialog_);
    passwordPrompt_ = new QLabel(passwordDialog_);
    passwordField_ = new QLineEdit(passwordDialog_);
    passwordField_->setEchoMode(QLineEdit::Password);
    layout->addWidget(passwordPrompt_);
    layout->addWidget(passwordField_);
    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    auto* session = new QPushButton(tr("Use password for this session only"), passwordDialog_);
    auto* retain = new QPushButton(tr("Retain password until I manually reset it"), passwordDialog_);
    auto* cancel = new QPushButton(tr("Cancel"), passwordDialog_);
    session->setDefault(true);
    for (QPushButton* button : {session, retain, cancel}) buttons->addWidget(button);
    connect(session, &QPushButton::clicked, this, [this] { PasswordEntered(1, passwordField_->text()); });
    connect(retain, &QPushButton::clicked, this, [this] { PasswordEntered(2, passwordField_->text()); });
    connect(cancel, &QPushButton::clicked, this, [this] { PasswordEntered(0, QString()); });
    connect(passwordDialog_, &QDialog::rejected, this, [this] { PasswordEntered(0, QString()); });
  }
  const QString prompt = tr("Please Enter the Password for Access Policy #%1:\n\n%2\n\n")
                             .arg(id)
                             .arg(QString::fromUtf8(policy.GetName().Cstr()));
  passwordPrompt_->setText(warning + prompt);
  passwordPrompt_->setStyleSheet(warning.isEmpty() ? QString() : QStringLiteral("color: red;"));
  passwordField_->clear();
  passwordField_->setEnabled(true);
  passwordDialog_->setEnabled(true);
  passwordDialog_->show();
  passwordDialog_->raise();
  passwordField_->setFocus();
}

void AccessPolicyTableWidget::ClosePasswordDialog() {
  loginPolicyName_ = String();
  if (passwordDialog_ != nullptr) {
    const QSignalBlocker quiet(passwordDialog_);
    passwordDialog_->hide();
  }
}

void AccessPolicyTableWidget::PasswordEntered(int option, const QString& text) {
  if (checks_.empty()) return;
  if (option != 1 && option != 2) {
    // Cancelling drops the whole invocation, also the policies already accepted in it.
    checks_.clear();
    work_ = Message();
    ClosePasswordDialog();
    return;
  }
  const OrvAccessPolicyHeader* policy = AsPolicy(FindRowItem(PolicyIdOf(checks_.front())));
  if (policy == nullptr) {
    checks_.erase(checks_.begin());
    ProcessPendingInvocations(QString());
    return;
  }
  // The cue server checks the password; the answer arrives as 'CuLr'.
  MessageRef login = GetMessageFromPool(kLoginCode);
  const QByteArray password = text.toUtf8();
  if (!login || login->AppendString("policy", policy->GetName()) != 0 ||
      login->AppendString("password", String(password.constData())) != 0 ||
      GetAutomationGateway()->SendMessageToServer(login, this) != 0) {
    ProcessPendingInvocations(tr("!!! NOT CHECKED: NO CONNECTION TO THE CUE SERVER !!!\n\n"));
    return;
  }
  loginOption_ = option;
  loginPolicyName_ = policy->GetName();
  if (passwordDialog_ != nullptr) passwordDialog_->setEnabled(false);  // until the server answers
}

void AccessPolicyTableWidget::LoginReplyReceived(const MessageRef& reply) {
  // The table logs in with passwords only; an answer to a grant is the window's presentation.
  bool byGrant = false;
  if (!reply || reply->what != kLoginReplyCode || (reply->ReadBool("bygrant", byGrant) == 0 && byGrant) ||
      HandleReloginReply(*reply)) {
    return;
  }
  if (checks_.empty() || loginPolicyName_.Length() == 0) return;
  String name;
  if (reply->ReadString("policy", name) != 0 || name != loginPolicyName_) return;
  loginPolicyName_ = String();
  bool granted = false;
  String grant;
  (void)reply->ReadBool("granted", granted);
  if (!granted || reply->ReadString("grant", grant) != 0 || grant.Length() == 0) {
    String reason;
    (void)reply->ReadString("reason", reason);
    ProcessPendingInvocations(LoginRefusalText(reason));
    return;
  }
  const int32_t value = checks_.front();
  const int32_t id = PolicyIdOf(value);
  const OrvAccessPolicyHeader* policy = AsPolicy(FindRowItem(id));
  if (policy != nullptr &&
      MergeAccessRecordEntry(work_, KeyFor(id, *policy), grant, value >= 0, loginOption_ == 1 ? windowServerId_ : 0) !=
          0) {
    checks_.clear();
    work_ = Message();
    ClosePasswordDialog();
    return;
  }
  checks_.erase(checks_.begin());
  ProcessPendingInvocations(QString());
}

int32_t AccessPolicyTableWidget::StoreAccessRecord(const Message& record) {
  if (SaveMessageToRegistry(kAccessRecordKey, record) != 0) return -1;
  accessRecordLoaded_ = false;
  if (window_ != nullptr) window_->ForceAllWindowsToRescanAccessPolicies();
  InvalidateAllCells();
  return 0;
}

void AccessPolicyTableWidget::ShowPasswordHint() {
  if (passwordHint_ == nullptr) {
    passwordHint_ = new QMessageBox(QMessageBox::Information, tr("Recover Lost Password"),
                                    tr("A lost access policy password cannot be recovered on this machine.\n\n"
                                       "An administrator of the cue server clears the passwords of the project\n"
                                       "on the server with:\n\n    simframe cued resetpolicypasswords\n\n"
                                       "New passwords can then be set in this window."),
                                    QMessageBox::Ok, this);
    passwordHint_->setModal(false);
  }
  passwordHint_->show();
  passwordHint_->raise();
}

void AccessPolicyTableWidget::ResetAllRequested() { (void)StoreAccessRecord(Message()); }

void AccessPolicyTableWidget::ResetSelectedRequested() {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  Message record;
  if (LoadMessageFromRegistry(kAccessRecordKey, record) != 0) return;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const OrvAccessPolicyHeader* policy = AsPolicy(*object);
    if (policy == nullptr) continue;
    const int32_t entry = FindAccessRecordEntry(record, KeyFor(*id, *policy));
    if (entry < 0) continue;
    for (const char* field : {"pname", "pwd", "apply", "csid"}) (void)record.DeleteFieldItem(field, uint32_t(entry));
  }
  (void)StoreAccessRecord(record);
}

}  // namespace msgkit

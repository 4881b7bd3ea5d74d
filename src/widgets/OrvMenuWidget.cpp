// OrvMenuWidget.cpp — object commands, node updates and the selected object of an object menu.
#include "widgets/OrvMenuWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"

#include <QAction>

#include <cstdlib>
#include <cstring>
#include <new>

namespace msgkit {

namespace {

constexpr uint32_t kCommandRecallObject = MakeTypeCode("CueG");
constexpr uint32_t kCommandDuplicateObject = MakeTypeCode("CueF");
constexpr const char* kObjectPathField = "!SnKy";

}  // namespace

OrvMenuWidget::OrvMenuWidget(IControlPointValueUpdateGateway* valueGateway, const Message* archive,
                             int32_t subscriberFlags, const char* pathPattern, const QString& kindName, bool autoName,
                             IAutomationUpdateGateway* automationGateway, uint32_t options, QWidget* parent)
    : QMenu(parent),
      SingleAddressSubscriber(valueGateway, nullptr, subscriberFlags, false),
      IAutomationSubscriber(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()),
      pathPattern_(pathPattern != nullptr ? pathPattern : ""),
      kindName_(kindName),
      autoName_(autoName),
      autoSelect_((options & kMenuOptionListObjects) != 0),
      options_(options) {
  if (archive != nullptr) (void)RestoreFromMessage(*archive, 0);  // a missing value keeps none selected
  if ((options_ & kMenuOptionNewSubmenu) != 0) {
    newMenu_ = addMenu(Title("New %1"));
  } else if ((options_ & kMenuOptionNew) != 0) {
    new_ = AddCommand("&New %1", qOverload<>(&OrvMenuWidget::NewObjectRequested));
  }
  if ((options_ & kMenuOptionRecall) != 0) {
    AddSeparatorIfNeeded();
    recall_ = AddCommand("&Recall %1", &OrvMenuWidget::RecallObjectRequested);
  }
  if ((options_ & kMenuOptionInstantRecall) != 0) {
    if (recall_ != nullptr) AddSeparatorIfNeeded();
    instantRecall_ = AddCommand("&Instant Recall %1", &OrvMenuWidget::InstantRecallObjectRequested);
  }
  if ((options_ & kMenuOptionRename) != 0) {
    AddSeparatorIfNeeded();
    rename_ = AddCommand("Re&name %1", qOverload<>(&OrvMenuWidget::RenameObjectRequested));
  }
  if ((options_ & kMenuOptionDuplicate) != 0) {
    AddSeparatorIfNeeded();
    duplicate_ = AddCommand("D&uplicate %1", &OrvMenuWidget::DuplicateObjectRequested);
  }
  if ((options_ & kMenuOptionDelete) != 0) {
    if (rename_ != nullptr && duplicate_ != nullptr) AddSeparatorIfNeeded();
    delete_ = AddCommand("&Delete %1", &OrvMenuWidget::DeleteObjectRequested);
  }
  if ((options_ & kMenuOptionLock) != 0) {
    AddSeparatorIfNeeded();
    lock_ = AddCommand("&Lock %1", &OrvMenuWidget::LockObjectRequested);
    unlock_ = AddCommand("&Unlock %1", &OrvMenuWidget::UnlockObjectRequested);
  }
  if ((options_ & kMenuOptionEnable) != 0) {
    AddSeparatorIfNeeded();
    enable_ = AddCommand("&Enable %1", &OrvMenuWidget::EnableObjectRequested);
    disable_ = AddCommand("&Disable %1", &OrvMenuWidget::DisableObjectRequested);
  }
  if ((options_ & kMenuOptionListObjects) != 0) AddSeparatorIfNeeded();
  if (Gateway()->SubscribeToNodes(pathPattern_, ConstQueryFilterRef(), this, false) != 0) {
    WriteLogLine(kLogWarning, "OrvMenuWidget: could not subscribe to [%s]; the menu stays empty\n",
                 pathPattern_.Cstr());
  }
}

OrvMenuWidget::~OrvMenuWidget() = default;

IAutomationUpdateGateway* OrvMenuWidget::Gateway() const {
  IAutomationUpdateGateway* gateway = IAutomationSubscriber::GetGateway();
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

bool OrvMenuWidget::IsPermitted(int32_t privilege, int32_t id) const {
  if (id < 0) return Gateway()->IsActionPermitted(privilege, nullptr);
  const ControlPointAddress address{int16_t(id)};
  return Gateway()->IsActionPermitted(privilege, &address);
}

QString OrvMenuWidget::Title(const char* text) const { return tr(text).arg(kindName_, 0, QLatin1Char(' ')); }

void OrvMenuWidget::BeginBatch(const char* text) { Gateway()->BeginBatch(Title(text).toUtf8().constData()); }

void OrvMenuWidget::EndBatch() {
  if (Gateway()->EndBatch() != 0) WriteLogLine(kLogWarning, "OrvMenuWidget: batch of [%s] failed\n", pathPattern_.Cstr());
}

void OrvMenuWidget::AddSeparatorIfNeeded() {
  const QList<QAction*> all = actions();
  if (all.isEmpty() || all.last()->isSeparator()) return;
  addSeparator();
}

QAction* OrvMenuWidget::AddCommand(const char* text, void (OrvMenuWidget::*slot)()) {
  QAction* action = addAction(Title(text));
  connect(action, &QAction::triggered, this, slot);
  return action;
}

std::unique_ptr<OrvDBObject> OrvMenuWidget::CreateObject() {
  std::unique_ptr<OrvDBObject> object(new (std::nothrow) OrvStub());
  if (!object) LogOutOfMemory(__FILE__, __LINE__);
  return object;
}

int32_t OrvMenuWidget::GetObjectIdFromPath(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return ParseObjectId(slash != nullptr ? slash + 1 : path);  // virtual: kinds may name ids their way
}

int32_t OrvMenuWidget::ParseObjectId(const char* name) {
  if (name == nullptr || name[0] < '0' || name[0] > '9') return -1;
  return int32_t(std::atoi(name));
}

String OrvMenuWidget::GetObjectPath(int32_t id) {
  const char* pattern = pathPattern_.Cstr();
  const char* slash = std::strrchr(pattern, '/');
  const std::string folder = slash != nullptr ? std::string(pattern, size_t(slash - pattern)) : std::string();
  const String name = FormatObjectId(id);
  return String((folder + "/" + name.Cstr()).c_str());
}

String OrvMenuWidget::FormatObjectId(int32_t id) {
  if (id < 0) return String();
  return String(std::to_string(id).c_str());
}

void OrvMenuWidget::SetSelectedObjectAux(int32_t id, bool byUser) {
  if (id == selectedId_) return;
  selectedId_ = id;
  UpdateActionStates();
  if (byUser) {
    SetNormalizedValue(ControlPointValue(id), 0);
    Q_EMIT UserSelectedObject(id);
  }
  Q_EMIT SelectedObjectChanged(id);
}

bool OrvMenuWidget::IsRecallPermitted(int32_t id, bool instant) {
  (void)instant;
  return IsPermitted(GetRecallPrivilege(), id);
}

void OrvMenuWidget::UpdateActionStates() {
  const OrvDBObject* object = selectedId_ >= 0 ? objects_.GetObject(selectedId_) : nullptr;
  const uint32_t bits = object != nullptr ? uint32_t(object->GetPermissionBits()) : 0;
  const bool permitted = object != nullptr && IsPermitted(GetEditPrivilege(), selectedId_);
  const bool unlocked = permitted && (bits & kObjectBitUnlocked) != 0;
  const bool mayCreate = IsPermitted(GetEditPrivilege(), -1);
  const auto enable = [](QAction* action, bool on) {
    if (action != nullptr) action->setEnabled(on);
  };
  enable(new_, mayCreate);
  if (newMenu_ != nullptr) newMenu_->setEnabled(mayCreate);
  enable(delete_, permitted && (bits & kObjectBitDeletable) != 0);
  enable(rename_, unlocked);
  enable(duplicate_, object != nullptr && mayCreate);
  enable(recall_, selectedId_ >= 0 && IsRecallPermitted(selectedId_, false));
  enable(instantRecall_, selectedId_ >= 0 && IsRecallPermitted(selectedId_, true));
  enable(lock_, unlocked);
  enable(unlock_, permitted && (bits & kObjectBitUnlocked) == 0);
  enable(enable_, unlocked);
  enable(disable_, unlocked);
  if ((options_ & kMenuOptionListObjects) == 0) return;
  const bool maySelect = IsPermitted(GetSelectPrivilege(), -1);
  const QList<QAction*> all = actions();
  for (qsizetype i = all.size(); i > 0; --i) {
    QAction* action = all[i - 1];
    const int data = GetActionDataInt(action);
    if (data < 0) continue;
    action->setCheckable(true);
    action->setChecked(data == selectedId_);
    action->setEnabled(maySelect);
  }
}

void OrvMenuWidget::RefreshDisplay() {
  const ControlPointValue& value = GetNormalizedValue();
  SetSelectedObjectAux(value.GetType() == kValueTypeInt32 ? value.GetInt32() : 0, false);
}

void OrvMenuWidget::AccessPoliciesChanged() {
  SingleAddressSubscriber::AccessPoliciesChanged();
  UpdateActionStates();
}

void OrvMenuWidget::showEvent(QShowEvent* event) {
  QMenu::showEvent(event);
  UpdateActionStates();
}

void OrvMenuWidget::RemoveObjectEntry(int32_t id) {
  const QList<QAction*> all = actions();
  for (qsizetype i = all.size(); i > 0; --i) {
    if (GetActionDataInt(all[i - 1]) != id) continue;
    removeAction(all[i - 1]);
    delete all[i - 1];
    return;
  }
}

void OrvMenuWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  const int32_t id = GetObjectIdFromPath(path.Cstr());
  if (id < 0) return;
  int32_t renameAfter = -1;
  if (data) {
    std::unique_ptr<OrvDBObject> object = CreateObject();
    if (!object) {
      LogOutOfMemory(__FILE__, __LINE__);
      return;
    }
    bool wasNew = false;
    const int32_t position = objects_.Store(id, std::move(object), *data, wasNew);
    if (position < 0) {
      WriteLogLine(kLogError, "OrvMenuWidget: Error unpacking object [%s]!\n", path.Cstr());
      return;
    }
    const OrvDBObject* stored = objects_.GetObjectAt(position);
    const QString label = QStringLiteral("#%1: ").arg(id) + EscapeAmpersands(stored->GetName().Cstr());
    if (!wasNew) {
      if ((options_ & kMenuOptionListObjects) != 0) SetMenuActionText(this, id, label);
      if (id == selectedId_) Q_EMIT SelectedObjectRenamed(id);
    } else {
      if (firstEntryIndex_ < 0) firstEntryIndex_ = int32_t(actions().size());
      if ((options_ & kMenuOptionListObjects) != 0) {
        (void)AddMenuAction(this, label, this, &OrvMenuWidget::UserSetSelectedObject, QKeySequence(), id,
                            firstEntryIndex_ + position, true);
      }
      if (id == selectedId_) UpdateActionStates();
    }
    const bool autoPick = autoSelect_ && selectedId_ < 0 && objects_.GetNumObjects() == 1;
    if (autoPick || (wasNew && selectNextNew_)) {
      renameAfter = selectNextNew_ ? id : -1;
      selectNextNew_ = false;
      SetSelectedObjectAux(id, true);
    }
  } else if (objects_.Remove(id) >= 0) {
    if ((options_ & kMenuOptionListObjects) != 0) RemoveObjectEntry(id);
    if (id == selectedId_) SetSelectedObjectAux(-1, false);
  }
  if (id == selectedId_) Q_EMIT SelectedObjectUpdated();
  if (renameAfter >= 0) {
    SetSelectedObjectAux(renameAfter, false);
    RenameObjectRequested(renameAfter);
  }
}

void OrvMenuWidget::GatewayConnectionChanged() {
  if (Gateway()->IsConnected()) return;
  ClearObjects();
  if ((options_ & kMenuOptionListObjects) != 0) {
    const QList<QAction*> all = actions();
    for (QAction* action : all) {
      if (GetActionDataInt(action) < 0) continue;
      removeAction(action);
      delete action;
    }
  }
  SetSelectedObjectAux(-1, false);
}

MessageRef OrvMenuWidget::MakeSelectedObjectCommand(uint32_t what) {
  if (selectedId_ < 0) return MessageRef();
  MessageRef command = ObtainMessageFromPool(what);
  if (!command) {
    LogOutOfMemory(__FILE__, __LINE__);
    return MessageRef();
  }
  if (command->AppendString(kObjectPathField, GetObjectPath(selectedId_)) != 0) return MessageRef();
  return command;
}

int32_t OrvMenuWidget::CreateObjectOnServer(const OrvDBObject* source, const char* name, int32_t id,
                                            const Message* templ) {
  MessageRef command = ObtainMessageFromPool(0);
  if (!command) {
    LogOutOfMemory(__FILE__, __LINE__);
    return -1;
  }
  std::unique_ptr<OrvDBObject> object = CreateObject();
  if (!object) return -1;
  if (source != nullptr) {
    if (source->SaveToMessage(*command) != 0 || object->SetFromMessage(*command) != 0) return -1;
    command->ClearFields();
  } else {
    if (templ != nullptr) (void)object->SetFromMessage(*templ);  // a template of another kind leaves defaults
    selectNextNew_ = true;
  }
  if (name != nullptr) object->SetName(String(name));
  if (object->SaveToMessage(*command) != 0) return -1;
  if (name == nullptr && source == nullptr && autoName_) {
    if (command->AppendString("autoname", String(kindName_.toUtf8().constData())) != 0) return -1;
  }
  return Gateway()->SetNodeData(GetObjectPath(id), command, 0, nullptr, nullptr);
}

void OrvMenuWidget::AddNewObjectTemplate(const QString& text, const MessageRef& templ) {
  if (newMenu_ == nullptr) return;
  const int32_t index = int32_t(templates_.GetNumItems());
  if (templates_.AppendItem(templ) != 0) return;
  QAction* action = newMenu_->addAction(text);
  connect(action, &QAction::triggered, this, [this, index] { NewObjectRequested(index); });
}

QAction* OrvMenuWidget::GetAction(uint32_t optionBit, int32_t index) const {
  switch (optionBit) {
    case kMenuOptionNew: return new_;
    case kMenuOptionNewSubmenu: {
      if (newMenu_ == nullptr || index < 0) return nullptr;
      const QList<QAction*> entries = newMenu_->actions();
      return index < entries.size() ? entries[index] : nullptr;
    }
    case kMenuOptionRecall: return recall_;
    case kMenuOptionInstantRecall: return instantRecall_;
    case kMenuOptionRename: return rename_;
    case kMenuOptionDelete: return delete_;
    case kMenuOptionDuplicate: return duplicate_;
    default: return nullptr;
  }
}

void OrvMenuWidget::NewObjectRequested(int templateIndex) {
  const Message* templ = nullptr;
  if (templateIndex >= 0 && uint32_t(templateIndex) < templates_.GetNumItems()) {
    templ = templates_[uint32_t(templateIndex)].GetItem();
  }
  BeginBatch("New %1");
  (void)CreateObjectOnServer(nullptr, nullptr, -1, templ);  // the gateway logs a failed send
  EndBatch();
}

void OrvMenuWidget::RenameObjectRequested(int32_t id) {
  const OrvDBObject* object = objects_.GetObject(id);
  if (object == nullptr) return;
  auto* dialog = new OrvInputDialog(true, Title("Rename %1"), Title("Please enter a new name for this %1."),
                                    QString::fromUtf8(object->GetName().Cstr()), this, Qt::WindowFlags(0x100));
  connect(dialog, &OrvInputDialog::OptionChosen, this, &OrvMenuWidget::RenameComplete);
  dialog->Go(0, id, MessageRef());
}

void OrvMenuWidget::RenameComplete(int option, const QString& text, const MessageRef& context, int value1, int id) {
  (void)context;
  (void)value1;
  const OrvDBObject* object = objects_.GetObject(id);
  if (object == nullptr || option == 0 || text.isEmpty()) return;
  const QByteArray utf8 = text.toUtf8();
  if (std::strcmp(utf8.constData(), object->GetName().Cstr()) == 0) return;
  BeginBatch("Rename %1");
  (void)CreateObjectOnServer(object, utf8.constData(), id, nullptr);
  EndBatch();
}

void OrvMenuWidget::DuplicateObjectRequested() {
  MessageRef command = MakeSelectedObjectCommand(kCommandDuplicateObject);
  if (!command) return;
  BeginBatch("Duplicate %1");
  (void)Gateway()->SendMessageToServer(command, static_cast<IAutomationSubscriber*>(this));
  EndBatch();
  selectNextNew_ = true;
}

void OrvMenuWidget::DeleteObjectRequested() {
  if (selectedId_ < 0) return;
  BeginBatch("Delete %1");
  (void)Gateway()->SetNodeData(GetObjectPath(selectedId_), MessageRef(), 0, nullptr, nullptr);
  EndBatch();
}

void OrvMenuWidget::RecallObjectRequested() {
  MessageRef command = MakeSelectedObjectCommand(kCommandRecallObject);
  if (!command || PrepareRecallMessage(*command) != 0) return;
  (void)Gateway()->SendMessageToServer(command, static_cast<IAutomationSubscriber*>(this));
}

void OrvMenuWidget::InstantRecallObjectRequested() {
  MessageRef command = MakeSelectedObjectCommand(kCommandRecallObject);
  if (!command || command->AppendBool("nodelay", true) != 0) return;
  (void)Gateway()->SendMessageToServer(command, static_cast<IAutomationSubscriber*>(this));
}

void OrvMenuWidget::LockObjectRequested() { AdjustSelectedObjectPermissionBits(false, kObjectBitUnlocked, QStringLiteral("Lock")); }

void OrvMenuWidget::UnlockObjectRequested() {
  AdjustSelectedObjectPermissionBits(true, kObjectBitUnlocked, QStringLiteral("Unlock"));
}

void OrvMenuWidget::EnableObjectRequested() {
  AdjustSelectedObjectPermissionBits(true, kObjectBitEnabled, QStringLiteral("Enable"));
}

void OrvMenuWidget::DisableObjectRequested() {
  AdjustSelectedObjectPermissionBits(false, kObjectBitEnabled, QStringLiteral("DIsable"));
}

void OrvMenuWidget::UserSetSelectedObject() {
  const auto* action = qobject_cast<const QAction*>(sender());
  SetSelectedObjectAux(action != nullptr ? GetActionDataInt(action) : -1, true);
}

void OrvMenuWidget::AdjustSelectedObjectPermissionBits(bool set, uint32_t bits, const QString& verb) {
  const OrvDBObject* object = objects_.GetObject(selectedId_);
  if (object == nullptr) return;
  const uint32_t oldBits = uint32_t(object->GetPermissionBits());
  if ((oldBits & bits) == (set ? bits : 0u)) return;
  MessageRef command = ObtainMessageFromPool(0);
  if (!command) {
    LogOutOfMemory(__FILE__, __LINE__);
    return;
  }
  const QString title = tr("%1 %2").arg(tr(verb.toUtf8().constData()), kindName_);
  Gateway()->BeginBatch(title.toUtf8().constData());
  // The change goes out from a copy: the held object keeps its bits until the server's
  // node update brings the new ones.
  std::unique_ptr<OrvDBObject> copy = CreateObject();
  int32_t saved = -1;
  if (copy && object->SaveToMessage(*command) == 0 && copy->SetFromMessage(*command) == 0) {
    command->ClearFields();
    copy->SetPermissionBits(int32_t(set ? (oldBits | bits) : (oldBits & ~bits)));
    saved = copy->SaveToMessage(*command);
  }
  if (saved == 0) (void)Gateway()->SetNodeData(GetObjectPath(selectedId_), command, 0, nullptr, nullptr);
  EndBatch();
}

}  // namespace msgkit

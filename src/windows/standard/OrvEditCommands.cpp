// OrvEditCommands.cpp — the standard window's Edit items: routed to the focused clipboard target.
#include "windows/standard/OrvEditCommands.h"

#include "db/OrvDBObject.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace msgkit {
namespace {

constexpr uint32_t kDeleteCommand = MakeTypeCode("CueH");
constexpr const char* kCheckRefsField = "checkrefs";
constexpr const char* kRemoveRefsField = "removerefs";
constexpr const char* kDeleteCountField = "odcnt";
constexpr const char* kKeysField = "!SnKy";
constexpr const char* kProjectPrefix = "svproj/";

// The operation words in bit order (bit i of the kEdit flags is entry i).
constexpr const char* kOperationWords[kNumEditItems] = {
    QT_TRANSLATE_NOOP("OrvEditCommands", "New"),         QT_TRANSLATE_NOOP("OrvEditCommands", "Duplicate"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Delete"),      QT_TRANSLATE_NOOP("OrvEditCommands", "Cut"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Copy"),        QT_TRANSLATE_NOOP("OrvEditCommands", "Paste"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Select All"),  QT_TRANSLATE_NOOP("OrvEditCommands", "Select"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Lock"),        QT_TRANSLATE_NOOP("OrvEditCommands", "Unlock"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Enable"),      QT_TRANSLATE_NOOP("OrvEditCommands", "Disable"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Uniquify"),    QT_TRANSLATE_NOOP("OrvEditCommands", "Shareify"),
    QT_TRANSLATE_NOOP("OrvEditCommands", "Filter")};

// Folder words of the project database, tried in this order ("subcues" before "cues",
// which it contains).
struct PathKind {
  const char* folder;
  const char* name;
};
constexpr PathKind kPathKinds[] = {{"subcues", QT_TRANSLATE_NOOP("OrvEditCommands", "Subcue")},
                                   {"cues", QT_TRANSLATE_NOOP("OrvEditCommands", "Cue")},
                                   {"cuelists", QT_TRANSLATE_NOOP("OrvEditCommands", "Cue List")},
                                   {"csets", QT_TRANSLATE_NOOP("OrvEditCommands", "Index Set")},
                                   {"psets", QT_TRANSLATE_NOOP("OrvEditCommands", "Control Point Set")},
                                   {"stypes", QT_TRANSLATE_NOOP("OrvEditCommands", "Subcue Type")}};

QString Tr(const char* text) { return QCoreApplication::translate("OrvEditCommands", text); }

int BitIndex(uint32_t bit) {
  for (uint32_t i = 0; i < kNumEditItems; i++) {
    if (bit == (1u << i)) return static_cast<int>(i);
  }
  return -1;
}

IClipboardTarget* AsTarget(QObject* object) { return dynamic_cast<IClipboardTarget*>(object); }

// Window hook of the clipboard targets: only standard windows have an Edit menu.
void UpdateStandardWindowEditMenu(QWidget* topLevel, IClipboardTarget* target) {
  auto* window = qobject_cast<OrvStandardWindow*>(topLevel);
  if (window != nullptr && window->GetEditCommands() != nullptr) window->GetEditCommands()->UpdateEditMenuFor(target);
}

// The CSTR field names of a 'Cres' reply in field order: the refused objects' paths.
Queue<String> RefusedPaths(const Message& reply) {
  Queue<String> paths;
  MessageFieldIterator it(reply, kStringTypeCode);
  String name;
  while (it.NextNameString(name) == 0) (void)paths.AppendItem(name);  // out of memory lists fewer
  return paths;
}

// Batches nest no deeper than the cue server handles them.
constexpr uint32_t kMaxNotedBatchDepth = 8;
// Checked deletes remembered while their reports may still come; older ones are forgotten.
constexpr uint32_t kMaxCheckedDeletesInFlight = 64;
constexpr uint32_t kStorageBatch = MakeTypeCode("!Pc=");

// "folder/id" of an object path: its last two components, the id without the "I" that
// node names may carry, so that a request's path and the server's full path compare.
std::string DeleteObjectKey(const String& path) {
  std::string_view text(path.Cstr(), path.Length());
  const size_t last = text.rfind('/');
  std::string_view name = last == std::string_view::npos ? text : text.substr(last + 1);
  std::string_view folder;
  if (last != std::string_view::npos) {
    const std::string_view head = text.substr(0, last);
    const size_t before = head.rfind('/');
    folder = before == std::string_view::npos ? head : head.substr(before + 1);
  }
  if (name.size() > 1 && name[0] == 'I') name.remove_prefix(1);
  return std::string(folder) + "/" + std::string(name);
}

// True when every refused path names an object of `keys` (a key whose name is a pattern
// stands for its whole folder).
bool RequestNamesAll(const Queue<String>& keys, const Queue<String>& refused) {
  for (uint32_t r = 0; r < refused.GetNumItems(); r++) {
    const std::string wanted = DeleteObjectKey(refused[r]);
    const std::string folder = wanted.substr(0, wanted.find('/') + 1);
    bool named = false;
    for (uint32_t k = 0; k < keys.GetNumItems() && !named; k++) {
      const std::string key = DeleteObjectKey(keys[k]);
      const bool pattern = key.find_first_of("*?[(<~,") != std::string::npos;
      named = pattern ? key.compare(0, folder.size(), folder) == 0 : key == wanted;
    }
    if (!named) return false;
  }
  return true;
}

String CheckTextOf(const Message& message) {
  String text;
  MessageRef checks;
  if (message.ReadMessage(kCheckRefsField, checks) == 0 && checks) (void)checks->ReadString(kCheckRefsField, text);
  return text;
}

}  // namespace

QString EditOperationText(uint32_t bit, const QString& itemName) {
  const int index = BitIndex(bit);
  const QString word = index >= 0 ? Tr(kOperationWords[index]) : QString();
  return word + QLatin1Char(' ') + itemName;
}

QString DatabasePathDisplayName(const String& path) {
  const std::string_view text(path.Cstr(), path.Length());
  for (const PathKind& kind : kPathKinds) {
    const size_t at = text.find(kind.folder);
    if (at == std::string_view::npos) continue;
    const size_t slash = text.find('/', at);
    if (slash == std::string_view::npos) continue;
    // atol semantics: leading digits only, anything else counts as 0.
    const long number = std::atol(std::string(text.substr(slash + 1)).c_str());
    return Tr(kind.name) + QLatin1Char(' ') + QString::number(number);
  }
  const size_t last = text.rfind('/');
  if (last == std::string_view::npos) return Tr("Item");
  return Tr("Item") + QLatin1Char(' ') + QString::number(std::atol(std::string(text.substr(last + 1)).c_str()));
}

QString BuildDeletesFailedText(const Message& reply, const QString& ellipsis, int32_t requested) {
  QString text = Tr("Some items were not deleted because they are referenced:\n\n");
  const Queue<String> paths = RefusedPaths(reply);
  const uint32_t refused = paths.GetNumItems();
  for (uint32_t i = 0; i < refused && i < kMaxListedRefusedDeletes; i++) {
    String by;
    (void)reply.ReadString(paths[i], by);
    const QString name = DatabasePathDisplayName(paths[i]);
    text += by.Length() > 0 ? Tr("%1 is referenced by %2\n").arg(name, DatabasePathDisplayName(by))
                            : Tr("%1 is referenced\n").arg(name);
  }
  if (refused > kMaxListedRefusedDeletes) text += QLatin1Char('[') + ellipsis + QLatin1Char(']');
  int32_t tried = 0;
  if (reply.ReadInt32(kDeleteCountField, tried) != 0) tried = std::max<int32_t>(requested, 0);
  // The server cannot have refused more objects than it tried.
  tried = static_cast<int32_t>(std::max<int64_t>(tried, refused));
  const int64_t deleted = int64_t{tried} - refused;
  text += QStringLiteral("\n\n");
  if (deleted == 1) {
    text += Tr("1 out of %1 selected items was deleted.").arg(tried);
  } else {
    text += Tr("%1 out of %2 selected items were deleted.").arg(deleted).arg(tried);
  }
  return text;
}

MessageRef BuildForceDeleteRequest(const Message& reply) {
  MessageRef request = GetMessageFromPool(kDeleteCommand);
  if (!request) return MessageRef();
  MessageRef checks;
  String checkText;
  if (reply.ReadMessage(kCheckRefsField, checks) == 0 && checks && checks->ReadString(kCheckRefsField, checkText) == 0 &&
      request->AppendString(kRemoveRefsField, checkText) != 0) {
    return MessageRef();
  }
  const Queue<String> paths = RefusedPaths(reply);
  for (uint32_t i = 0; i < paths.GetNumItems(); i++) {
    const String key = paths[i].SubstringAfterLast(kProjectPrefix);
    if (key.Length() > 0 && request->AppendString(kKeysField, key) != 0) return MessageRef();
  }
  return request;
}

OrvEditCommands::OrvEditCommands(OrvStandardWindow* window, const QList<QAction*>& editEntries)
    : QObject(window), window_(window) {
  // The items follow Undo, Redo and Clear Undo History; separators are not items.
  uint32_t next = 0;
  bool afterClear = false;
  for (QAction* action : editEntries) {
    if (action->isSeparator()) continue;
    if (!afterClear) {
      afterClear = action->text() == tr("Clear Undo History");
      continue;
    }
    if (next == kNumEditItems) break;
    const uint32_t bit = 1u << next;
    actions_[next++] = action;
    action->setEnabled(false);
    if (bit == kEditDelete) {
      connect(action, &QAction::triggered, this, [this] { (void)DeleteRequested(false); });
    } else {
      connect(action, &QAction::triggered, this, [this, bit] { (void)RunCommand(bit); });
    }
  }
  SetUpdateEditMenuHook(&UpdateStandardWindowEditMenu);
}

IClipboardTarget* OrvEditCommands::GetCurrentClipboardTarget() const {
  if (IClipboardTarget* focused = AsTarget(window_->focusWidget())) return focused;
  return lastTarget_ ? AsTarget(lastTarget_.data()) : nullptr;
}

void OrvEditCommands::FocusChanged(QObject* watched, bool gained) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || AsTarget(widget) == nullptr) return;
  lastTarget_ = gained ? nullptr : widget;
}

QAction* OrvEditCommands::GetItemAction(uint32_t bit) const {
  const int index = BitIndex(bit);
  return index >= 0 ? actions_[index] : nullptr;
}

int32_t OrvEditCommands::DeleteRequested(bool force) {
  IClipboardTarget* target = GetCurrentClipboardTarget();
  if (target == nullptr) return -1;
  const int32_t status = target->Delete(force);
  UpdateEditMenuFor(target);
  return status;
}

int32_t OrvEditCommands::RunCommand(uint32_t bit) {
  IClipboardTarget* target = GetCurrentClipboardTarget();
  if (target == nullptr) return -1;
  int32_t status = -1;
  switch (bit) {
    case kEditNew: status = target->New(); break;
    case kEditDuplicate: status = target->Duplicate(); break;
    case kEditDelete: status = target->Delete(false); break;
    case kEditCut: status = target->Cut(); break;
    case kEditCopy: status = target->Copy(); break;
    case kEditPaste: status = target->Paste(); break;
    case kEditSelectAll: status = target->SelectAll(); break;
    case kEditSelect: status = target->Select(); break;
    case kEditLock: status = target->LockItems(); break;
    case kEditUnlock: status = target->UnlockItems(); break;
    case kEditEnable: status = target->EnableItems(); break;
    case kEditDisable: status = target->DisableItems(); break;
    case kEditUniquify: status = target->UniquifyItems(); break;
    case kEditShareify: status = target->ShareifyItems(); break;
    case kEditBatchModify: status = target->FilterCPsItems(); break;
    default: return -1;
  }
  UpdateEditMenuFor(target);
  return status;
}

void OrvEditCommands::UpdateEditMenuFor(IClipboardTarget* target) {
  IClipboardTarget* current = GetCurrentClipboardTarget();
  if (current != nullptr && current != target) return;  // only the current target changes the menu
  QTimer::singleShot(0, this, &OrvEditCommands::UpdateEditMenuAsync);
}

void OrvEditCommands::UpdateEditMenuAsync() {
  IClipboardTarget* target = GetCurrentClipboardTarget();
  if (target == nullptr) return;
  selectedCount_ = 0;
  markedCount_ = 0;
  const uint32_t flags = target->GetEditOperationFlags(selectedCount_, markedCount_);
  const QString singular = QString::fromUtf8(target->GetItemTypeName(false).Cstr());
  const QString plural = QString::fromUtf8(target->GetItemTypeName(true).Cstr());
  currentItemName_ = selectedCount_ == 1 ? singular : plural;
  auto setText = [this](uint32_t bit, const QString& text) {
    if (QAction* action = GetItemAction(bit)) action->setText(text);
  };
  setText(kEditNew, EditOperationText(kEditNew, singular));
  for (uint32_t bit : {kEditDuplicate, kEditDelete, kEditCut, kEditCopy, kEditLock, kEditUnlock, kEditEnable,
                       kEditDisable}) {
    setText(bit, EditOperationText(bit, currentItemName_));
  }
  setText(kEditPaste, PasteText(plural));
  setText(kEditSelectAll, EditOperationText(kEditSelectAll, plural));
  setText(kEditSelect, EditOperationText(kEditSelect, plural) + Ellipsis());
  for (uint32_t i = 0; i < kNumEditItems; i++) {
    if (actions_[i] != nullptr) actions_[i]->setEnabled((flags & (1u << i)) != 0);
  }
  window_->ScheduleUpdateWindowStatus();
}

QString OrvEditCommands::PasteText(const QString& pluralName) const {
  const QString fallback = EditOperationText(kEditPaste, pluralName);
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  if (data == nullptr) return fallback;
  int32_t payloadSize = 0;
  const QByteArray bytes = ParseDragMimeData(data, nullptr, nullptr, nullptr, nullptr, &payloadSize);
  if (payloadSize <= 0 || payloadSize > bytes.size()) return fallback;
  MessageRef payload = GetMessageFromPool();
  const auto* start = reinterpret_cast<const uint8_t*>(bytes.constData()) + (bytes.size() - payloadSize);
  if (!payload || payload->Unflatten(start, static_cast<uint32_t>(payloadSize)) != 0) return fallback;
  String description;
  if (GetDragDescription(*payload, description) != 0) return fallback;
  return tr("Paste") + QLatin1Char(' ') + QString::fromUtf8(description.Cstr());
}

QString OrvEditCommands::Ellipsis() const { return GetSymbolText(11, QFontMetrics(window_->font())); }

QString OrvEditCommands::GetSelectionSummaryText() const {
  if (selectedCount_ == 0) {
    if (markedCount_ == 0) return QString();
    return tr("%1 %2 marked.").arg(markedCount_).arg(currentItemName_);
  }
  QString text = tr("%1 %2 selected").arg(selectedCount_).arg(currentItemName_);
  text += markedCount_ != 0 ? tr(", %1 marked.").arg(markedCount_) : QStringLiteral(".");
  return text;
}

void OrvEditCommands::NoteSentToCueServer(const Message& message) { NoteSentToCueServer(message, 0); }

void OrvEditCommands::NoteSentToCueServer(const Message& message, uint32_t depth) {
  if (message.what == kStorageBatch) {
    if (depth >= kMaxNotedBatchDepth) return;
    MessageRef inner;
    for (uint32_t i = 0; message.ReadMessage(kKeysField, i, inner) == 0; i++) {
      if (inner) NoteSentToCueServer(*inner, depth + 1);
    }
    return;
  }
  String kind;
  if (message.what != kDeleteCommand || message.ReadString(kCheckRefsField, kind) != 0) return;
  CheckedDelete request;
  request.kind = kind;
  String key;
  for (uint32_t i = 0; message.ReadString(kKeysField, i, key) == 0; i++) (void)request.keys.AppendItem(key);
  if (checkedDeletes_.GetNumItems() >= kMaxCheckedDeletesInFlight) (void)checkedDeletes_.RemoveFirstItem();
  (void)checkedDeletes_.AppendItem(request);  // out of memory: its report is not shown
}

void OrvEditCommands::HandleDeletesFailed(const MessageRef& reply) {
  if (!reply) return;
  // The server answers requests in order: the report answers the oldest checked delete of
  // its kind that named every refused object; the ones before it were refused nothing.
  const String kind = CheckTextOf(*reply);
  const Queue<String> refused = RefusedPaths(*reply);
  int32_t answered = -1;
  for (uint32_t i = 0; i < checkedDeletes_.GetNumItems() && answered < 0; i++) {
    if (checkedDeletes_[i].kind == kind && RequestNamesAll(checkedDeletes_[i].keys, refused)) {
      answered = static_cast<int32_t>(i);
    }
  }
  if (answered < 0) {
    (void)WriteLogLine(kLogDebug, "OrvEditCommands: a delete report for a request this window did not send (%s) ignored\n",
                       kind.Cstr());
    return;
  }
  const int32_t requested = static_cast<int32_t>(checkedDeletes_[static_cast<uint32_t>(answered)].keys.GetNumItems());
  for (int32_t i = 0; i <= answered; i++) (void)checkedDeletes_.RemoveFirstItem();
  auto* box = new OrvMessageBox(true, tr("Couldn't delete items"), BuildDeletesFailedText(*reply, Ellipsis(), requested),
                                QMessageBox::Warning, QMessageBox::Yes, QMessageBox::Cancel | 0x100 | 0x200, 0,
                                window_);
  if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->setText(tr("Force Delete (Caution)"));
  connect(box, &OrvMessageBox::OptionChosen, this,
          [this](int result, const MessageRef& context, int, int) { DeletesFailedResponse(result, context); });
  box->Go(0, 0, reply);
}

void OrvEditCommands::DeletesFailedResponse(int button, const MessageRef& reply) {
  if (!reply || button != QMessageBox::Yes) return;
  const MessageRef request = BuildForceDeleteRequest(*reply);
  if (!request) return;
  IAutomationUpdateGateway& gateway = window_->GetAutomationGateway();
  gateway.BeginBatch(tr("Force-Delete Items").toUtf8().constData());
  (void)gateway.SendMessageToServer(request, nullptr);  // a refused send fails the batch, reported by EndBatch
  (void)gateway.EndBatch();  // the gateway logs what it could not send
}

}  // namespace msgkit

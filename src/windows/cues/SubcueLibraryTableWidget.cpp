// SubcueLibraryTableWidget.cpp — the subcue library table: columns, the New Subcue menu, subcues of built-in and user types, drops, references and selection by control points.
#include "windows/cues/SubcueLibraryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "db/AutoSelectState.h"
#include "db/OrvSubcueHeader.h"
#include "editors/OrvSubcueEditor.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/CompareFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/DefaultSubcueData.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/ReferencesMenu.h"
#include "widgets/SelectFilterDialog.h"

#include <QAction>
#include <QDropEvent>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace msgkit {

namespace {

constexpr const char* kTypesFolder = "default/stypes/";
// Marks the trees requested by DoSelectOperation(). NodeTreeReceived() tests it as a prefix, so no
// other request of this table may use a tag that begins the same way.
constexpr const char* kLibrarySelectTag = "SL_DSO";
// Carries the type id through the value request: type 17 travels as "cuts_17", and
// KeyedValuesReceived() reads the 17 back from the reply's key.
constexpr const char* kTypeRequestPrefix = "cuts_";
constexpr uint32_t kCreateByTypeCommand = 0x43756562;   // 'Cueb'
constexpr uint32_t kProcessDeckDataCommand = 0x43756569;  // 'Cuei'
constexpr uint32_t kLibraryEditDelete = 4;
constexpr uint32_t kLibraryEditUniquifyShareifyFilter = 4096 | 8192 | 16384;
constexpr int32_t kDefaultDataLevel = 6;
// Compared with the what code of dropped data, which serves as the subcue type throughout this
// table.
constexpr int32_t kReelixDeckSubcueType = 3;

// Maps this table's columns to the shared ones the base class understands. Type and Refs have no
// counterpart and give -1, so callers handle those two first or test for a negative result. A new
// column needs a case here or its own branch in the column methods.
int32_t LibraryStandardColumn(int32_t column) {
  switch (column) {
    case SubcueLibraryTableWidget::kColumnId: return kTableColumnId;
    case SubcueLibraryTableWidget::kColumnName: return kTableColumnName;
    case SubcueLibraryTableWidget::kColumnComment: return kTableColumnComment;
    case SubcueLibraryTableWidget::kColumnCreated: return kTableColumnCreated;
    case SubcueLibraryTableWidget::kColumnModified: return kTableColumnModified;
    case SubcueLibraryTableWidget::kColumnEnabled: return kTableColumnEnabled;
    case SubcueLibraryTableWidget::kColumnLocked: return kTableColumnLocked;
    default: return -1;
  }
}

// Gives null for a null object as well as for one of another class, so a single test by the caller
// covers both.
const OrvSubcueHeader* AsLibraryHeader(const OrvDBObject* object) { return dynamic_cast<const OrvSubcueHeader*>(object); }

// Converts through a C string, so text after an embedded NUL character is dropped.
String LibraryUtf8(const QString& text) { return String(text.toUtf8().constData()); }

}  // namespace

// A null mixer gateway falls back to the process-wide default here, while a null host gateway is
// kept as null and resolved on use by GetHostValueGateway(). Configuration arrives through the
// mixer side; the values for user types are requested on the host side.
SubcueLibraryTableWidget::SubcueLibraryTableWidget(IAutomationUpdateGateway* automationGateway,
                                                   IAutomationUpdateGateway* hostGateway,
                                                   IControlPointValueUpdateGateway* mixerValueGateway,
                                                   IControlPointValueUpdateGateway* hostValueGateway, bool readOnly,
                                                   QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Subcue"), tr("Subcues"), true, automationGateway, hostGateway, readOnly, parent,
                     0),
      configSubscriber_(nullptr,
                        mixerValueGateway != nullptr ? mixerValueGateway : GetDefaultControlPointValueUpdateGateway(),
                        nullptr, 0),
      hostValueGateway_(hostValueGateway) {
  // Built in the body because GetHostValueGateway() reads hostValueGateway_, which must have its
  // value first.
  keyedProxy_ = std::make_unique<KeyedProxy>(GetHostValueGateway(), this);
  (void)GetAutomationGateway()->SubscribeToNodes(String("default/stypes/*"), ConstQueryFilterRef(), this, false);
  // GetConfiguration() reads the value at this address, so until a configuration arrives there,
  // user types are neither listed nor created.
  configSubscriber_.SetBaseAddress(ControlPointAddress(component::kSystem, component::kConfig));
}

SubcueLibraryTableWidget::~SubcueLibraryTableWidget() {
  (void)GetAutomationGateway()->UnsubscribeFromNodes(String("default/stypes/*"), ConstQueryFilterRef(), this);
  ClearUserSubcueTypes();
}

IControlPointValueUpdateGateway* SubcueLibraryTableWidget::GetHostValueGateway() const {
  return hostValueGateway_ != nullptr ? hostValueGateway_ : GetDefaultControlPointValueUpdateGateway();
}

// Returns null until the subscriber holds a value of the configuration type with an object in it.
// The pointer is borrowed from that value, so callers fetch it anew for each operation and do not
// store it.
const Config* SubcueLibraryTableWidget::GetConfiguration() const {
  const ControlPointValue& value = configSubscriber_.GetRawValue();
  if (value.GetType() != kValueTypeConfig || !value.GetConfig()) return nullptr;
  return value.GetConfig().GetItem();
}

// --- Columns ---

void SubcueLibraryTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  if (column == kColumnType) {
    out = tr("Type");
  } else if (column == kColumnRefs) {
    out = tr("Refs");
  } else {
    OrvTableWidget::GetColumnTitle(out, LibraryStandardColumn(column));
  }
}

bool SubcueLibraryTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kColumnCreated && column != kColumnModified;
}

// The Type text needs a subcue header, but the use count comes from the base object. A cell
// without its object stays empty in both columns, because the text is cleared first.
void SubcueLibraryTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  out.clear();
  const OrvSubcueHeader* header = AsLibraryHeader(object);
  if (column == kColumnType) {
    if (header != nullptr) out = QString::fromUtf8(header->GetTypeText().Cstr());
  } else if (column == kColumnRefs) {
    if (object != nullptr) out = QString::number(object->GetUseCount());
  } else {
    OrvTableWidget::GetCellText(out, LibraryStandardColumn(column), id, object);
  }
}

Qt::Alignment SubcueLibraryTableWidget::GetColumnAlignment(int32_t column) const {
  const bool right = column == kColumnId || column == kColumnRefs;
  return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QHeaderView::ResizeMode SubcueLibraryTableWidget::GetColumnResizeMode(int32_t column) const {
  if (column == kColumnType) return QHeaderView::Stretch;
  if (column == kColumnRefs) return QHeaderView::ResizeToContents;
  return GetStandardColumnResizeMode(LibraryStandardColumn(column));
}

// Type is free text: setting it leaves the numeric subcue type alone. Refs is neither Type nor a
// standard column, so an attempt to set it ends in -1.
int32_t SubcueLibraryTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  if (column == kColumnType) {
    auto* header = dynamic_cast<OrvSubcueHeader*>(&object);
    if (header == nullptr) return -1;
    header->SetTypeText(LibraryUtf8(text));
    return 0;
  }
  const int32_t standard = LibraryStandardColumn(column);
  return standard < 0 ? -1 : OrvTableWidget::SetCellFromText(standard, object, text);
}

void SubcueLibraryTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  if (column == kColumnType) {
    out = tr("Misc. Mixer Settings");
  } else if (column == kColumnRefs) {
    // Room for a three-digit use count.
    out = QStringLiteral("888");
  } else {
    OrvTableWidget::GetColumnSizingText(out, LibraryStandardColumn(column));
  }
}

bool SubcueLibraryTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  if (column == kColumnType) return true;
  // The use count is a result of which cues play the subcue, and the ID is not changed from this
  // table either.
  if (column == kColumnRefs || column == kColumnId) return false;
  return OrvTableWidget::IsCellEditable(row, LibraryStandardColumn(column));
}

// Objects that are missing, or that are not subcue headers when sorting by Type, compare as equal.
// Type ignores case, so "Deck" and "deck" tie.
int32_t SubcueLibraryTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                               const OrvDBObject* object2, int32_t column, const QString* text) const {
  if (object1 == nullptr || object2 == nullptr) return 0;
  if (column == kColumnType) {
    const OrvSubcueHeader* a = AsLibraryHeader(object1);
    const OrvSubcueHeader* b = AsLibraryHeader(object2);
    if (a == nullptr || b == nullptr) return 0;
    const int32_t c = a->GetTypeText().CompareIgnoreCase(b->GetTypeText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (column == kColumnRefs) {
    // Counts pass through uint32_t before being widened, so the comparison is unsigned: 2 sorts
    // before 10, by number and not by text.
    const uint64_t a = uint32_t(object1->GetUseCount()), b = uint32_t(object2->GetUseCount());
    return CompareUint64(&a, &b, nullptr);
  }
  return OrvTableWidget::CompareItems(id1, object1, id2, object2, LibraryStandardColumn(column), text);
}

int32_t SubcueLibraryTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                                 std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                                 const QPoint& position) const {
  const int32_t standard = LibraryStandardColumn(column);
  // Type and Refs offer no choice list.
  if (standard < 0) return -1;
  return OrvTableWidget::GetCellChoices(objects, standard, choices, current, position);
}

// --- Objects and type text counts ---

OrvDBObject* SubcueLibraryTableWidget::CreateObject() const {
  // Takes no arguments, so CreateSubcue() and DropAtRow() hand over name, type and suffix through
  // the pending members. These must be set before CreateItem() runs and reset afterwards. With no
  // pending name the header keeps the one it was constructed with.
  auto* header = new (std::nothrow) OrvSubcueHeader();
  if (header == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  if (pendingName_ != nullptr) header->SetName(LibraryUtf8(*pendingName_));
  header->SetSubcueType(pendingType_);
  // The text is the editor's name for the type with the drop's suffix joined directly to it. With
  // a non-empty suffix the result differs from the plain type name, which matters to the exact
  // match in New().
  header->SetTypeText(LibraryUtf8(GetSubcueEditorTypeName(uint32_t(pendingType_))) + pendingTypeSuffix_);
  return header;
}

void SubcueLibraryTableWidget::ObjectUpdated(int32_t id, const OrvDBObject* object) {
  (void)id;
  const OrvSubcueHeader* header = AsLibraryHeader(object);
  if (header == nullptr) return;
  uint32_t* count = typeTextCounts_.GetOrPut(header->GetTypeText(), 0);
  if (count != nullptr) ++*count;
}

void SubcueLibraryTableWidget::ObjectRemoved(int32_t id, const OrvDBObject* object) {
  (void)id;
  const OrvSubcueHeader* header = AsLibraryHeader(object);
  if (header == nullptr) return;
  // Looks up without creating, so removing an object whose text was not counted changes nothing.
  uint32_t* count = typeTextCounts_.GetValuePointer(header->GetTypeText());
  if (count == nullptr) return;
  // The last use removes the entry instead of leaving a zero, so the table holds just the texts in
  // use and New() has fewer to scan.
  if (*count <= 1) {
    (void)typeTextCounts_.RemoveEntry(header->GetTypeText());
  } else {
    --*count;
  }
}

void SubcueLibraryTableWidget::ClearUserSubcueTypes() { userTypes_.Clear(); }

void SubcueLibraryTableWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  // Type nodes are kept apart from the subcue rows; other paths belong to the base class.
  if (!path.StartsWith(kTypesFolder)) {
    OrvTableWidget::NodeDataUpdated(path, data);
    return;
  }
  const int32_t id = int32_t(atol(path.Cstr() + strlen(kTypesFolder)));
  (void)userTypes_.RemoveEntry(id);
  // The old header is already gone at this point. Null data therefore means removal, and data that
  // cannot be read leaves the type absent instead of showing its former state.
  if (!data) return;
  std::shared_ptr<OrvSubcueTypeHeader> header(new (std::nothrow) OrvSubcueTypeHeader());
  if (!header || header->SetFromMessage(*data) != 0 || userTypes_.PutValue(id, header) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
}

// Types and counts describe the server that was connected. Both start again from empty, so types
// of the previous connection do not linger in the New Subcue menu or sway the choice in New().
void SubcueLibraryTableWidget::GatewayConnectionChanged() {
  OrvTableWidget::GatewayConnectionChanged();
  ClearUserSubcueTypes();
  typeTextCounts_.Clear();
}

// --- Menus and creation ---

QMenu* SubcueLibraryTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  AddMenuAction(menu, tr("&Recall Subcue"), this, &OrvTableWidget::RecallItemRequested,
                QKeySequence(tr("Ctrl+R", "Subcue|Recall")), 3);
  AddMenuAction(menu, tr("&Instant Recall Subcue"), this, &OrvTableWidget::InstantRecallItemRequested,
                QKeySequence(tr("Ctrl+T", "Subcue|InstantRecall")), 4);
  menu->addSeparator();
  // A read-only table gets the two recall items alone. The built-in defaults are not loaded
  // either, so NewSubcueRequested(int) finds its index out of range and does nothing.
  if (IsReadOnly()) return menu;
  newSubcueMenu_ = menu->addMenu(tr("&New Subcue"));
  newSubcueMenu_->menuAction()->setData(0);  // enabled as New
  // Emptied before refilling, so that building the menu a second time does not list the built-in
  // types twice.
  builtInDefaults_.clear();
  builtInNames_.clear();
  for (uint32_t type : {0u, 1u, 2u}) AddBuiltInSubcueType(type);
  // Filled again at each showing, because user types and the configuration can arrive after the
  // menu was built. The direct call that follows gives the submenu its first contents.
  connect(newSubcueMenu_.data(), &QMenu::aboutToShow, this, &SubcueLibraryTableWidget::AboutToShowUserTypes);
  AboutToShowUserTypes();
  AddMenuAction(menu, tr("&Duplicate Subcue"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(), 1);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Subcue"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(), 2);
  return menu;
}

void SubcueLibraryTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection,
                                                    const std::vector<QMenu*>& menus) {
  // Recall comes first in this menu, so the base's rules by position do not fit it.
  EnableMenuItemsByActionId(selection, menus);
}

// Adds to both vectors or to neither, which keeps data and name at the same index. That index is a
// position, not a type: if type 0 could not be loaded, index 0 would hold type 1.
void SubcueLibraryTableWidget::AddBuiltInSubcueType(uint32_t type) {
  MessageRef plain;
  if (GetDefaultSubcueData(type, plain) != 0 || !plain) return;
  const MessageRef packed = CompressMessage(plain, kDefaultDataLevel, true);
  if (!packed) return;
  builtInDefaults_.push_back(packed);
  builtInNames_.push_back(GetSubcueEditorTypeName(type));
}

// Rebuilds the submenu from nothing: built-in types first, then user types grouped by category.
void SubcueLibraryTableWidget::AboutToShowUserTypes() {
  if (!newSubcueMenu_) return;
  newSubcueMenu_->clear();
  for (size_t i = 0; i < builtInNames_.size(); ++i) {
    // Built-in index i is stored as -2 - i, so 0, 1 and 2 become -2, -3 and -4. User types use
    // their own ids from 0 up, and -1 belongs to neither group, so one integer tells them apart.
    AddMenuAction(newSubcueMenu_, builtInNames_[i], this,
                  static_cast<void (SubcueLibraryTableWidget::*)()>(&SubcueLibraryTableWidget::NewSubcueRequested),
                  QKeySequence(), -2 - int(i), -1, true);
  }
  // Without a configuration CreateUserTypeSubcue() could not build its request, so user types are
  // left out.
  if (GetConfiguration() == nullptr) return;
  std::vector<std::pair<int32_t, const OrvSubcueTypeHeader*>> types;
  HashtableIterator<int32_t, std::shared_ptr<OrvSubcueTypeHeader>> it(userTypes_);
  const int32_t* id = nullptr;
  std::shared_ptr<OrvSubcueTypeHeader>* header = nullptr;
  while (it.GetNextKeyAndValue(id, header) == 0) types.emplace_back(*id, header->get());
  // Orders by category, then display order, then name. The strings compare by byte, so capitals
  // come before small letters: "Zoom" precedes "audio".
  std::stable_sort(types.begin(), types.end(), [](const auto& x, const auto& y) {
    const int c = strcmp(x.second->GetCategory().Cstr(), y.second->GetCategory().Cstr());
    if (c != 0) return c < 0;
    if (x.second->GetDisplayOrder() != y.second->GetDisplayOrder()) {
      return x.second->GetDisplayOrder() < y.second->GetDisplayOrder();
    }
    return strcmp(x.second->GetName().Cstr(), y.second->GetName().Cstr()) < 0;
  });
  const String* lastCategory = nullptr;
  for (const auto& [typeId, type] : types) {
    // The null start puts a separator before the first category too, which divides user types from
    // the built-in ones.
    if (lastCategory == nullptr || !(*lastCategory == type->GetCategory())) newSubcueMenu_->addSeparator();
    lastCategory = &type->GetCategory();
    AddMenuAction(newSubcueMenu_, QString::fromUtf8(type->GetName().Cstr()), this,
                  static_cast<void (SubcueLibraryTableWidget::*)()>(&SubcueLibraryTableWidget::CreateUserTypeSubcue),
                  QKeySequence(), typeId, -1, true);
  }
}

void SubcueLibraryTableWidget::NewSubcueRequested() {
  // sender() is the clicked action, so this overload works when invoked by a signal; code with an
  // index in hand calls the other one.
  const int id = GetActionDataInt(qobject_cast<const QAction*>(sender()));
  // Undoes the menu's encoding: -3 gives index 1. Values from -1 up are not built-in types.
  if (id < -1) NewSubcueRequested(-id - 2);
}

void SubcueLibraryTableWidget::NewSubcueRequested(int index) {
  if (index < 0 || size_t(index) >= builtInDefaults_.size()) return;
  // Passes a copy, so the stored default stays as it was for the next subcue created from it.
  CreateSubcue(tr("Create Subcue"), ObtainMessageCopyFromPool(*builtInDefaults_[size_t(index)]), true, nullptr);
}

void SubcueLibraryTableWidget::CreateUserTypeSubcue() {
  const int id = GetActionDataInt(qobject_cast<const QAction*>(sender()));
  if (id >= 0) CreateUserTypeSubcue(id);
}

// First half of an asynchronous creation: asks for the current values of the addresses in the
// configuration's single mappings. No subcue exists yet on return; KeyedValuesReceived() does the
// rest when the reply comes.
void SubcueLibraryTableWidget::CreateUserTypeSubcue(int typeId) {
  const Config* config = GetConfiguration();
  if (config == nullptr) return;
  const Ref<MultiAddressSet> addresses = CreateMultiAddressSetFromTable(config->GetSingleMappings());
  if (!addresses) return;
  char key[32];
  // The buffer is ample: five characters of prefix, at most eleven for an int32_t and the
  // terminator make 17.
  snprintf(key, sizeof(key), "%s%i", kTypeRequestPrefix, typeId);
  (void)GetHostValueGateway()->RequestKeyedValues(String(key), ControlPointAddressSetRef(addresses), 0,
                                                  keyedProxy_.get());
}

// Second half of creating a user-type subcue: collects the addresses whose value is a true Bool
// and sends them to the server with the type id. An empty list is still sent. Replies with another
// key are ignored.
void SubcueLibraryTableWidget::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                                   const ControlPointValueSetRef& values) {
  if (!key.StartsWith(kTypeRequestPrefix) || !addresses || !values) return;
  Ref<ListAddressSet> marked(NewObject<ListAddressSet>());
  if (!marked) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  AddressIteratorRef ai = addresses->CreateIteratorImplementation();
  ValueIteratorRef vi = values->CreateIteratorImplementation();
  if (!ai || !vi) return;
  const ControlPointAddress* address = nullptr;
  // Addresses and values are walked in step, the nth value belonging to the nth address. Each turn
  // must therefore take one of both, even when the value is not used, and fewer values than
  // addresses end the walk.
  while ((address = ai->GetNextAddress()) != nullptr) {
    const ControlPointValue* value = vi->GetNextValue();
    if (value == nullptr) break;
    if (value->GetType() == kValueTypeBool && value->GetBool()) {
      // A failed append gives up the whole command, so the server is not sent a partial list.
      if (marked->GetAddresses().AppendItem(*address) != 0) return;
    }
  }
  MessageRef command = CreateAddressValueMessage(kCreateByTypeCommand, marked.GetItem(), nullptr);
  // The number is read after the prefix, so "cuts_17" yields 17.
  if (!command || command->AppendInt32("subcuetypeid", int32_t(atol(key.Cstr() + strlen(kTypeRequestPrefix)))) != 0 ||
      command->AppendString("autoname", LibraryUtf8(tr("Subcue"))) != 0) {
    return;
  }
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Create Subcue").toUtf8().constData());
  // The command travels between two pings, and this order must hold. If the opening ping fails,
  // neither the command nor the closing ping is sent, but the batch is still ended.
  if (PingAutoBegin(GetDefaultNewItemName()) == 0) {
    (void)gateway->SendMessageToServer(command, this);
    (void)gateway->PingServer(String("end_auto"), this);
  }
  (void)gateway->EndBatch();
}

// Creates the header node and then its data node in one batch. Null data creates nothing. `name`
// is borrowed for the duration of the call; null leaves the default name.
void SubcueLibraryTableWidget::CreateSubcue(const QString& undoTitle, const MessageRef& data, bool announce,
                                            const QString* name) {
  if (!data) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(undoTitle.toUtf8().constData());
  // Read by CreateObject(). The resets after CreateItem() keep this name and type out of items
  // created later by other routes, and let go of the caller's string.
  pendingType_ = int32_t(data->what);
  pendingName_ = name;
  CreateItem(nullptr, announce);
  pendingName_ = nullptr;
  pendingType_ = 0;
  // The server puts the new subcue's id in place of the token.
  String path;
  GetObjectPath(path, 666);
  std::string text(path.Cstr());
  const size_t at = text.rfind("666");
  if (at != std::string::npos) text.replace(at, 3, MakeLastGeneratedIDToken(String("default/subcues")).Cstr());
  text += "/scd";
  (void)gateway->SetNodeData(String(text.c_str()), data, 0, nullptr, nullptr);
  (void)gateway->EndBatch();
}

// Starts a subcue of the first type whose name equals `text`, or matches it as a pattern when
// `exact` is false. Zero says that a type was found, not that a subcue exists: a user type still
// waits for its values. -1 means no type matched.
int32_t SubcueLibraryTableWidget::CreateSubcueByTypeName(const String& text, bool exact) {
  StringMatcher matcher;
  if (!exact) {
    // Fail closed: an over-long or broken pattern matches nothing.
    if (text.Length() > uint32_t(kMaxTypeFilterLength) || matcher.CompilePattern(text, true) != 0) return -1;
  }
  // In exact mode the matcher was not compiled and is not consulted.
  auto matches = [&](const String& candidate) { return exact ? candidate == text : matcher.MatchesText(candidate.Cstr()); };
  HashtableIterator<int32_t, std::shared_ptr<OrvSubcueTypeHeader>> it(userTypes_);
  const int32_t* id = nullptr;
  std::shared_ptr<OrvSubcueTypeHeader>* header = nullptr;
  // User types are tried before built-in ones, so a user type wins over a built-in one of the same
  // name.
  while (it.GetNextKeyAndValue(id, header) == 0) {
    if (matches((*header)->GetName())) {
      CreateUserTypeSubcue(*id);
      return 0;
    }
  }
  for (size_t i = 0; i < builtInNames_.size(); ++i) {
    if (matches(LibraryUtf8(builtInNames_[i]))) {
      NewSubcueRequested(int(i));
      return 0;
    }
  }
  return -1;
}

// Picks a type in three steps: the type text most used in the table, then the type filter's
// pattern, then the first built-in type. With "Deck" counted 5 times and "Mutes" 3 times, "Deck"
// is tried first.
int32_t SubcueLibraryTableWidget::New() {
  const String* most = nullptr;
  uint32_t highest = 0;
  HashtableIterator<String, uint32_t> it(typeTextCounts_);
  const String* text = nullptr;
  uint32_t* count = nullptr;
  while (it.GetNextKeyAndValue(text, count) == 0) {
    // The strict comparison lets the first of several equal counts win, in the table's iteration
    // order.
    if (*count > highest) {
      highest = *count;
      most = text;
    }
  }
  // Type texts can be edited or carry a drop's suffix, so the most used one may equal no type
  // name; the next step then takes over.
  if (most != nullptr && CreateSubcueByTypeName(*most, true) == 0) return 0;
  if (typeFilterPattern_.Length() > 0 && CreateSubcueByTypeName(typeFilterPattern_, false) == 0) return 0;
  NewSubcueRequested(0);
  return 0;
}

uint32_t SubcueLibraryTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  uint32_t flags = OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems);
  // The three extra operations are offered exactly when the base class allows Delete: flags of 4
  // become 4 + 28672 = 28676.
  if ((flags & kLibraryEditDelete) != 0) flags |= kLibraryEditUniquifyShareifyFilter;
  return flags;
}

// --- Double clicks, references, selection ---

bool SubcueLibraryTableWidget::DoubleClicked(int row, int column, int fromView) {
  // Double clicks act in the ID column alone; elsewhere false is returned without asking the base
  // class.
  if (column != kColumnId) return false;
  return OrvTableWidget::DoubleClicked(row, column, fromView);
}

void SubcueLibraryTableWidget::CellContextClick(int32_t row, int32_t column, const QPoint& position) {
  const int32_t id = GetRowID(row);
  if (column != kColumnRefs || !GetAutomationGateway()->IsConnected() || id < 0) {
    OrvTableWidget::CellContextClick(row, column, position);
    return;
  }
  // The result slot is named by text, so renaming it or changing its parameters still compiles but
  // breaks the connection at run time.
  auto* menu = new ReferencesMenu(GetAutomationGateway(), false, id, true, this,
                                  SLOT(SubcueReferencesMenuResult(int, int, int)), this);
  menu->Go(0, 0);
}

void SubcueLibraryTableWidget::SubcueReferencesMenuResult(int value1, int value2, int cueId) {
  (void)value1, (void)value2;
  // A negative id means no cue was chosen.
  if (cueId >= 0) Q_EMIT ShowCue(cueId);
}

QWidget* SubcueLibraryTableWidget::CreateSelectDialog() {
  QWidget* dialog = OrvTableWidget::CreateSelectDialog();
  // Must remain the last entry: DoSelectOperation() recognises it by position, not by its text.
  if (auto* bar = qobject_cast<SelectFilterDialog*>(dialog)) bar->GetColumnCombo()->addItem(tr("Control Points"));
  return dialog;
}

void SubcueLibraryTableWidget::DoSelectOperation() {
  const auto* bar = qobject_cast<SelectFilterDialog*>(GetSelectDialog());
  if (bar == nullptr) return;
  // Any column but the last is an ordinary one that the base class can search. The last needs the
  // server, since the table rows do not hold the subcues' control points.
  if (bar->GetColumn() != bar->GetColumnCombo()->count() - 1) {
    OrvTableWidget::DoSelectOperation();
    return;
  }
  if (bar->GetPattern().size() > kMaxTypeFilterLength) return;  // fail closed: nothing is asked
  QueryFilterRef filter(bar->CreateQueryFilter());
  if (!filter) return;
  (void)RequestFilteredTableTree(this, kLibrarySelectTag, filter, uint32_t(bar->GetSelectMode()),
                                 GetAutomationGateway(), String("default/subcues/*"), bar->IsNegated());
}

void SubcueLibraryTableWidget::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  // The answer to DoSelectOperation(). The full id is passed on with the tree, while other trees
  // go to the base class.
  if (treeId.StartsWith(kLibrarySelectTag)) {
    ApplyTreeSelection(this, treeId, tree);
    return;
  }
  OrvTableWidget::NodeTreeReceived(treeId, tree);
}

// --- Drops ---

bool SubcueLibraryTableWidget::CanDropAtRow(const QDropEvent* event) {
  if (IsReadOnly()) return false;
  if (OrvTableWidget::CanDropAtRow(event)) return true;
  bool wholeData = false;
  // The source test keeps a drag that began in this table from being taken as outside subcue data.
  return event->source() != this && CanParseDroppedSubcueData(event->mimeData(), wholeData);
}

bool SubcueLibraryTableWidget::DropAtRow(const QDropEvent* event) {
  const Config* config = GetConfiguration();
  QString undoTitle, nameSuffix, name;
  MessageRef data;
  bool fromFiles = false, wholeData = false;
  if (!IsReadOnly() &&
      ParseDroppedSubcueData(event->mimeData(), undoTitle, nameSuffix, name, data, GetDefaultPlaybackUnit(config, 0),
                             fromFiles, wholeData) == 0) {
    // Set before CreateSubcue(), where CreateObject() appends it to the type text, and emptied
    // after the batch so that later subcues do not inherit it.
    pendingTypeSuffix_ = LibraryUtf8(nameSuffix);
    IAutomationUpdateGateway* gateway = GetAutomationGateway();
    // CreateSubcue() opens a batch of its own inside this one. The outer batch holds the
    // processing command together with the creation.
    gateway->BeginBatch(undoTitle.toUtf8().constData());
    CreateSubcue(undoTitle, data, true, &name);
    // Must follow CreateSubcue(): the path in the command uses the token for the last generated
    // id, which has to mean the subcue just made.
    if (fromFiles && data && int32_t(data->what) == kReelixDeckSubcueType) {
      // The cue server reads the new deck subcue's files as it does for a drop on a cue.
      MessageRef process = ObtainMessageFromPool(kProcessDeckDataCommand);
      const String path = String("default/subcues/") + MakeLastGeneratedIDToken(String("default/subcues")) + "/scd";
      if (process && process->AppendString("!SnKy", path) == 0) (void)gateway->SendMessageToServer(process, nullptr);
    }
    (void)gateway->EndBatch();
    pendingTypeSuffix_ = "";
  }
  return OrvTableWidget::DropAtRow(event);
}

}  // namespace msgkit

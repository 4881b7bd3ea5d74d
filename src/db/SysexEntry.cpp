// SysexEntry.cpp — archive, restore, equality and debug text of externals entries.
#include "db/SysexEntry.h"

#include "db/OrvDBObjectInternal.h"
#include "msgkit/util/ByteBuffer.h"

namespace msgkit {

namespace {

constexpr const char* kReferencesField = "se_ref";
constexpr const char* kSysexEnabledField = "se_act";
constexpr const char* kSysexTypeField = "se_type";
constexpr const char* kCommandField = "se_cmd";
constexpr const char* kWarningField = "se_wrn";
constexpr const char* kTemplateStateField = "se_gui";
constexpr const char* kFrameField = "se_fr";
constexpr const char* kPortField = "se_pr";
constexpr const char* kWaitTimeField = "se_wt";
constexpr const char* kSysexCommentField = "se_cmt";
constexpr const char* kDataField = "se_ssx";
constexpr const char* kTrackFromTopModeField = "se_tttm";
constexpr const char* kTrackFromTopKeyField = "se_tttk";
constexpr const char* kTrackFromTopUserField = "se_tttu";

String FrameText(uint8_t frame) {
  if (frame == SysexEntry::kFrameCueEngine) return "zizirer";
  if (frame == SysexEntry::kFrameAllTargets) return "all";
  return dbinternal::UnsignedText(uint32_t(frame) + 1);
}

}  // namespace

SysexEntry& SysexEntry::operator=(const SysexEntry& other) {
  if (this == &other) return *this;
  enabled_ = other.enabled_;
  type_ = other.type_;
  command_ = other.command_;
  comment_ = other.comment_;
  warning_ = other.warning_;
  frame_ = other.frame_;
  port_ = other.port_;
  waitTimeMillis_ = other.waitTimeMillis_;
  templateState_ = other.templateState_;
  data_ = other.data_;
  trackFromTopMode_ = other.trackFromTopMode_;
  trackFromTopKey_ = other.trackFromTopKey_;
  trackFromTopSetByUser_ = other.trackFromTopSetByUser_;
  references_ = other.references_;
  return *this;
}

int32_t SysexEntry::SaveToMessage(Message& archive) const {
  if (SaveReferences(archive) != 0) return -1;
  if (!enabled_ && archive.AppendBool(kSysexEnabledField, false) != 0) return -1;
  if (archive.AppendString(kSysexTypeField, type_) != 0) return -1;
  if (archive.AppendString(kCommandField, command_) != 0) return -1;
  if (warning_.Length() > 0 && archive.AppendString(kWarningField, warning_) != 0) return -1;
  if (archive.AppendMessageCopy(kTemplateStateField, templateState_) != 0) return -1;
  if (frame_ != kFrameAllTargets && archive.AppendInt8(kFrameField, int8_t(frame_)) != 0) return -1;
  if (port_ != kPortCubrelay && archive.AppendInt8(kPortField, int8_t(port_)) != 0) return -1;
  if (waitTimeMillis_ != 0 && archive.AppendInt32(kWaitTimeField, int32_t(waitTimeMillis_)) != 0) return -1;
  if (comment_.Length() > 0 && archive.AppendString(kSysexCommentField, comment_) != 0) return -1;
  if (data_.HasItems() && AppendDataField(archive) != 0) return -1;
  if (trackFromTopMode_ != kTrackFromTopNo && archive.AppendInt32(kTrackFromTopModeField, trackFromTopMode_) != 0) {
    return -1;
  }
  if (trackFromTopKey_.Length() > 0 && archive.AppendString(kTrackFromTopKeyField, trackFromTopKey_) != 0) return -1;
  if (trackFromTopSetByUser_ && archive.AppendBool(kTrackFromTopUserField, true) != 0) return -1;
  return 0;
}

int32_t SysexEntry::SaveReferences(Message& archive) const {
  if (references_.IsEmpty()) return 0;
  MessageRef table = ObtainMessageFromPool(0);
  if (!table) return -1;
  ReferenceTable::Iterator it = references_.MakeIterator(kHashtableIteratorNoRegister);
  const String* typeName = nullptr;
  Queue<int32_t>* ids = nullptr;
  while (it.GetNextKeyAndValue(typeName, ids) == 0) {
    for (uint32_t i = 0; i < ids->GetNumItems(); ++i) {
      if (table->AppendInt32(*typeName, (*ids)[i]) != 0) return -1;
    }
  }
  return archive.AppendMessage(kReferencesField, table);
}

int32_t SysexEntry::AppendDataField(Message& archive) const {
  ByteBufferRef buffer = ObtainByteBufferFromPool(data_.GetNumItems());
  if (!buffer) return -1;  // the pool logged the out-of-memory line
  data_.CopyToArray(buffer->GetBuffer());
  return archive.AppendFlatReference(kDataField, FlatCountableRef(buffer));
}

int32_t SysexEntry::SetFromMessage(const Message& archive) {
  RestoreReferences(archive);

  bool enabled = true;
  (void)archive.ReadBool(kSysexEnabledField, enabled);  // missing or mistyped: the default
  enabled_ = enabled;
  String type, command, comment, warning, key;
  (void)archive.ReadString(kSysexTypeField, type);
  (void)archive.ReadString(kCommandField, command);
  (void)archive.ReadString(kSysexCommentField, comment);
  (void)archive.ReadString(kWarningField, warning);
  (void)archive.ReadString(kTrackFromTopKeyField, key);
  type_.SwapContents(type);
  command_.SwapContents(command);
  comment_.SwapContents(comment);
  warning_.SwapContents(warning);
  trackFromTopKey_.SwapContents(key);

  int8_t frame = int8_t(kFrameAllTargets), port = int8_t(kPortCubrelay);
  int32_t waitTime = 0, mode = kTrackFromTopNo;
  bool byUser = false;
  (void)archive.ReadInt8(kFrameField, frame);
  (void)archive.ReadInt8(kPortField, port);
  (void)archive.ReadInt32(kWaitTimeField, waitTime);
  (void)archive.ReadInt32(kTrackFromTopModeField, mode);
  (void)archive.ReadBool(kTrackFromTopUserField, byUser);
  frame_ = uint8_t(frame);
  port_ = uint8_t(port);
  waitTimeMillis_ = uint32_t(waitTime);
  trackFromTopMode_ = mode;
  trackFromTopSetByUser_ = byUser;

  templateState_.what = 0;
  templateState_.ClearFields();
  (void)archive.ReadMessageCopy(kTemplateStateField, 0, templateState_);  // missing: stays empty

  RestoreData(archive);
  return 0;
}

void SysexEntry::RestoreReferences(const Message& archive) {
  references_.Clear();
  MessageRef table;
  if (archive.ReadMessage(kReferencesField, 0, table) != 0 || !table) return;
  MessageFieldIterator names = table->IterateFieldNames(kAnyTypeCode, kHashtableIteratorNoRegister);
  for (const String* typeName = names.NextName(); typeName != nullptr; typeName = names.NextName()) {
    Queue<int32_t>* ids = references_.GetOrPut(*typeName);
    if (ids == nullptr) continue;  // out of memory (logged by the table): this kind is left out
    // Every id is a value the Message really holds, so the list grows with real data only.
    int32_t id = 0;
    for (uint32_t i = 0; table->ReadInt32(*typeName, i, id) == 0; ++i) {
      if (ids->AppendItem(id) != 0) break;  // out of memory (logged by the queue): keep what fits
    }
  }
}

void SysexEntry::RestoreData(const Message& archive) {
  data_.RemoveAllItems();
  const void* bytes = nullptr;
  uint32_t numBytes = 0;
  if (archive.LocateItemData(kDataField, kRawTypeCode, 0, bytes, &numBytes) != 0) return;
  // The count is the size of a buffer the Message holds, not a claim read from it.
  if (data_.EnsureCapacity(numBytes, true) != 0) return;  // out of memory (logged): no data
  const uint8_t* source = static_cast<const uint8_t*>(bytes);
  for (uint32_t i = 0; i < numBytes; ++i) data_[i] = source[i];
}

bool SysexEntry::operator==(const SysexEntry& other) const {
  return enabled_ == other.enabled_ && type_ == other.type_ && command_ == other.command_ &&
         comment_ == other.comment_ && warning_ == other.warning_ && frame_ == other.frame_ && port_ == other.port_ &&
         waitTimeMillis_ == other.waitTimeMillis_ && templateState_ == other.templateState_ && data_ == other.data_ &&
         trackFromTopMode_ == other.trackFromTopMode_ && trackFromTopKey_ == other.trackFromTopKey_ &&
         trackFromTopSetByUser_ == other.trackFromTopSetByUser_;
}

String SysexEntry::ToString(int32_t indent) const {
  using namespace dbinternal;
  String text;
  for (int32_t i = 0; i < indent; ++i) (void)text.AppendChar(' ');
  (void)text.AppendString(FillPlaceholders(
      "[%1 / %2]: enabled=%3 frame=%4 port=%5 waitTime=%6 Cmt=[%7] tttMode=%8 tttKey=[%9]",
      {type_, command_, SignedText(enabled_ ? 1 : 0), FrameText(frame_), UnsignedText(port_),
       UnsignedText(waitTimeMillis_), comment_, UnsignedText(uint32_t(trackFromTopMode_)), trackFromTopKey_}));
  (void)text.AppendString(FillPlaceholders(" user=%1", {SignedText(trackFromTopSetByUser_ ? 1 : 0)}));
  return text;
}

}  // namespace msgkit

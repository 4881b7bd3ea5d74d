// SV4DragDropHeader.cpp — drag data bytes, their parsing, the drop target walk and the clipboard.
#include "qtsupport/SV4DragDropHeader.h"

#include "msgkit/util/ByteOrder.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <climits>
#include <cstring>
#include <new>

namespace msgkit {

namespace {

// Packs a flattened message behind a small header into one MIME format, reads such data back, and
// finds the holder that takes it. Building goes through NewDragMimeDataOf; reading goes through
// ParseDragMimeData, whose results DragPayload keeps. FindDropTarget then asks a holder and the
// ones around it whether they have the description as an address text. The clipboard methods at
// the end use the same paths, a paste being a drop with another restore flag.
constexpr uint32_t kItemKindOffset = 4;
constexpr uint32_t kModifiersOffset = 8;
constexpr uint32_t kSourceIdOffset = 12;

// Walks up the parent widgets to the nearest one that is a holder too. It starts at the parent, so
// repeated calls move outwards and end; a holder that is no widget has none.
IArchivableControlPointValueHolder* NextHolderOutwards(IArchivableControlPointValueHolder* holder) {
  auto* widget = dynamic_cast<QWidget*>(holder);
  if (widget == nullptr) return nullptr;
  for (QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    if (auto* found = dynamic_cast<IArchivableControlPointValueHolder*>(parent)) return found;
  }
  return nullptr;
}

const QMimeData* ClipboardMimeData() {
  // QGuiApplication::clipboard() needs a GUI application; under a plain QCoreApplication, or none,
  // there is no clipboard data.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr ? clipboard->mimeData() : nullptr;
}

}  // namespace

// The buffer must hold FlattenedSize() bytes, as nothing is checked here. The numbers are
// little-endian on every host, with the source id in bytes 12 to 19; the description follows the
// fixed part and ends with a zero byte.
void SV4DragDropHeader::Flatten(uint8_t* buffer) const {
  WriteLittle32(buffer, kSV4DragDropHeaderTypeCode);
  WriteLittle32(buffer + kItemKindOffset, uint32_t(itemKind));
  WriteLittle32(buffer + kModifiersOffset, uint32_t(modifiers));
  WriteLittle64(buffer + kSourceIdOffset, uint64_t(sourceId));
  std::memcpy(buffer + kSV4DragDropHeaderFixedBytes, description.Cstr(), description.Length());
  buffer[kSV4DragDropHeaderFixedBytes + description.Length()] = 0;
}

int32_t SV4DragDropHeader::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  // The extra byte is the terminator of an empty description; with it present, the length given to
  // memchr below cannot wrap.
  if (numBytes < kSV4DragDropHeaderFixedBytes + 1) return -1;
  if (ReadLittle32(bytes) != kSV4DragDropHeaderTypeCode) return -1;
  // Any program can put these bytes on the clipboard: the description must end inside them.
  const uint8_t* text = bytes + kSV4DragDropHeaderFixedBytes;
  const void* end = std::memchr(text, 0, numBytes - kSV4DragDropHeaderFixedBytes);
  if (end == nullptr) return -1;
  const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - text);
  String parsed(reinterpret_cast<const char*>(text), length);
  if (parsed.Length() != length) return -1;  // out of memory
  // The fields are set only after every check, so a failed call leaves the header as it was.
  itemKind = int32_t(ReadLittle32(bytes + kItemKindOffset));
  modifiers = int32_t(ReadLittle32(bytes + kModifiersOffset));
  sourceId = int64_t(ReadLittle64(bytes + kSourceIdOffset));
  description = std::move(parsed);
  return 0;
}

namespace {

// The drag data of a payload of `payloadSize` bytes written by `writePayload` at the
// pointer it is given, after the header (item kind `what`).
template <class WritePayload>
QMimeData* NewDragMimeDataOf(int64_t sourceId, const String& description, uint32_t what, uint64_t payloadSize,
                             const WritePayload& writePayload, const QString& text) {
  const SV4DragDropHeader header(sourceId, int32_t(what), int32_t(QGuiApplication::keyboardModifiers()), description);
  // Added in 64 bits, so the limit test below sees the true sum; readers keep sizes as int32.
  const uint64_t total = uint64_t(header.FlattenedSize()) + payloadSize + kSV4DragDataTrailingZeros;
  if (total > uint64_t(INT32_MAX)) return nullptr;
  // Filled with zeros, which leaves the trailing ones in place once header and payload are
  // written.
  QByteArray bytes(qsizetype(total), '\0');
  if (bytes.size() != qsizetype(total)) return nullptr;
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  header.Flatten(out);
  writePayload(out + header.FlattenedSize());
  auto* mimeData = new (std::nothrow) QMimeData;
  if (mimeData == nullptr) return nullptr;
  mimeData->setData(QString::fromLatin1(kSV4DragMimeType), bytes);
  mimeData->setText(text);
  return mimeData;
}

}  // namespace

QMimeData* NewDragMimeData(int64_t sourceId, const String& description, const Message& payload, const QString& text) {
  return NewDragMimeDataOf(sourceId, description, payload.what, payload.FlattenedSize(),
                           [&payload](uint8_t* out) { payload.Flatten(out); }, text);
}

QMimeData* NewDragMimeData(int64_t sourceId, const String& description, const uint8_t* payload, uint32_t numBytes,
                           const QString& text) {
  constexpr uint32_t kWhatOffset = 4;  // a flattened message's what-code follows its format code
  // Both the format code and the what-code, eight bytes, must be there before the what-code is
  // read.
  if (numBytes < kWhatOffset + 4) return nullptr;
  return NewDragMimeDataOf(sourceId, description, ReadLittle32(payload + kWhatOffset), numBytes,
                           [payload, numBytes](uint8_t* out) { memcpy(out, payload, numBytes); }, text);
}

// Takes ownership whatever happens: the clipboard keeps the data, or it is deleted here. Null
// gives -1, so the result of NewDragMimeData can be passed straight in.
int32_t PutMimeDataOnClipboard(QMimeData* mimeData) {
  if (mimeData == nullptr) return -1;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr || QGuiApplication::clipboard() == nullptr) {
    delete mimeData;
    return -1;
  }
  QGuiApplication::clipboard()->setMimeData(mimeData);
  return 0;
}

// Returns the whole data, header included, or an empty array when the format is missing or the
// header does not parse. The output pointers may be null and are written only on success.
QByteArray ParseDragMimeData(const QMimeData* mimeData, int32_t* kind, int64_t* sourceId, int32_t* modifiers,
                             String* description, int32_t* payloadSize) {
  const QString format = QString::fromLatin1(kSV4DragMimeType);
  if (mimeData == nullptr || !mimeData->hasFormat(format)) return QByteArray();
  const QByteArray bytes = mimeData->data(format);
  // Sizes travel as int32 (payload size): larger data is no drag data of ours.
  if (bytes.isEmpty() || bytes.size() > INT32_MAX) return QByteArray();
  SV4DragDropHeader header;
  if (header.Unflatten(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size())) != 0) {
    return QByteArray();
  }
  if (kind != nullptr) *kind = header.itemKind;
  if (sourceId != nullptr) *sourceId = header.sourceId;
  if (modifiers != nullptr) *modifiers = header.modifiers;
  // Never negative: Unflatten found the description's zero byte inside the bytes.
  if (payloadSize != nullptr) *payloadSize = int32_t(bytes.size()) - int32_t(header.FlattenedSize());
  if (description != nullptr) *description = header.description;
  return bytes;
}

// Keeps its own QByteArray, so the payload stays readable after the MIME data is gone. A failed
// parse leaves bytes_ empty, which PayloadBytes() turns into null.
DragPayload::DragPayload(bool forDrop, const QMimeData* mimeData, int32_t* kind) : forDrop_(forDrop) {
  bytes_ = ParseDragMimeData(mimeData, kind, nullptr, &modifiers_, &description_, &payloadSize_);
}

const uint8_t* DragPayload::PayloadBytes() const {
  if (bytes_.isEmpty() || payloadSize_ < 0 || bytes_.size() < payloadSize_) return nullptr;
  // The payload is the tail of the data, trailing zeros included: with 130 bytes and a payload
  // size of 100 it starts at byte 30.
  return reinterpret_cast<const uint8_t*>(bytes_.constData()) + (bytes_.size() - payloadSize_);
}

int32_t DragPayload::GetMessage(MessageRef& message, int32_t& modifiers) const {
  const uint8_t* payload = PayloadBytes();
  if (payload == nullptr) return -1;
  MessageRef parsed = ObtainArchiveMessage();  // a pasted view's archives are many
  if (!parsed || parsed->Unflatten(payload, uint32_t(payloadSize_)) != 0) return -1;
  // Assigned only after parsing, so on -1 the caller's message and modifiers are unchanged.
  message = parsed;
  modifiers = modifiers_;
  return 0;
}

bool DragPayload::RestoreOn(IArchivableControlPointValueHolder& holder, uint32_t flags) const {
  const uint8_t* payload = PayloadBytes();
  return payload != nullptr && RestoreFromArchiveBytes(holder, payload, uint32_t(payloadSize_), flags);
}

IArchivableControlPointValueHolder* FindDropTarget(IArchivableControlPointValueHolder* holder, const DragPayload& payload) {
  if (!payload.HasBytes()) return nullptr;
  // The innermost match wins, as the holder itself is asked before those around it.
  for (; holder != nullptr; holder = NextHolderOutwards(holder)) {
    if (holder->HasAddressText(payload.GetDescription())) return holder;
  }
  return nullptr;
}

bool CanAcceptDrop(IArchivableControlPointValueHolder* holder, const QMimeData* mimeData) {
  return FindDropTarget(holder, DragPayload(false, mimeData)) != nullptr;
}

// Phase 0 is the hover test, 1 the drop, and any other value just clears the highlight. The
// payload is parsed anew in both, so a drop does not depend on an earlier hover.
bool HandleWidgetDragDrop(int32_t phase, IArchivableControlPointValueHolder* holder, const QMimeData* mimeData,
                          bool fromDrag) {
  if (holder == nullptr) return false;
  switch (phase) {
    case 0: {
      IArchivableControlPointValueHolder* target = FindDropTarget(holder, DragPayload(false, mimeData));
      holder->SetDropHighlight(target);
      return target != nullptr;
    }
    case 1: {
      holder->SetDropHighlight(nullptr);
      const DragPayload payload(true, mimeData);
      IArchivableControlPointValueHolder* target = FindDropTarget(holder, payload);
      return target != nullptr && payload.RestoreOn(*target, fromDrag ? 0 : kArchiveFlagPaste);
    }
    default:
      holder->SetDropHighlight(nullptr);
      return false;
  }
}

QStringList GetDroppedFileNames(const QMimeData* mimeData, int32_t options) {
  QStringList names;
  if (mimeData == nullptr) return names;
  const QUrl::FormattingOptions format = options == 1 ? QUrl::FormattingOptions(QUrl::RemoveScheme)
                                                      : QUrl::FormattingOptions(QUrl::None);
  for (const QUrl& url : mimeData->urls()) {
    // Form C joins decomposed characters: an e followed by a combining accent becomes one letter,
    // so both spellings of a name compare equal.
    const QString name = url.toString(format).trimmed().normalized(QString::NormalizationForm_C);
    if (!name.isEmpty()) names.append(name);
  }
  return names;
}

int32_t OrvDragDropClipboard::PutDragDataOnClipboard(const String& key, const Message& payload, const String& text) {
  return PutMimeDataOnClipboard(NewDragMimeData(0, key, payload, QString::fromUtf8(text.Cstr())));
}

int32_t OrvDragDropClipboard::PutDragBytesOnClipboard(const String& key, const uint8_t* payload, uint32_t numBytes,
                                                      const String& text) {
  return PutMimeDataOnClipboard(NewDragMimeData(0, key, payload, numBytes, QString::fromUtf8(text.Cstr())));
}

// Looks for the format only; the header may still fail to parse, which DragDataFits() finds out.
bool OrvDragDropClipboard::HasDragData() const {
  const QMimeData* mimeData = ClipboardMimeData();
  return mimeData != nullptr && mimeData->hasFormat(QString::fromLatin1(kSV4DragMimeType));
}

bool OrvDragDropClipboard::DragDataFits(const IArchivableControlPointValueHolder& holder) const {
  // The walk only reads the holders; it takes them non-const because drops restore them.
  return CanAcceptDrop(const_cast<IArchivableControlPointValueHolder*>(&holder), ClipboardMimeData());
}

// Runs the drop phase as a paste; the holder restored may be one enclosing the given one.
bool OrvDragDropClipboard::DropDragDataOnHolder(IArchivableControlPointValueHolder& holder) {
  return HandleWidgetDragDrop(1, &holder, ClipboardMimeData(), false);
}

}  // namespace msgkit

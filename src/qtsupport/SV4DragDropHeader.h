// SV4DragDropHeader.h — the program's clipboard and drag-and-drop data: header, MIME data, parsing and the drop handler.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Flattenable.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"
#include "util/IDragDropClipboard.h"
#endif

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class QMimeData;

namespace msgkit {

/// MIME format of the program's drag data: header, flattened payload, 10 zero bytes.
inline constexpr const char* kSV4DragMimeType = "data/x-vnd.quil-sv4-data";
constexpr uint32_t kSV4DragDropHeaderTypeCode = MakeTypeCode("v4dd");
/// Header bytes before the description text; with the text's zero byte: 21 + length.
constexpr uint32_t kSV4DragDropHeaderFixedBytes = 20;
constexpr uint32_t kSV4DragDataTrailingZeros = 10;

/// The header in front of every piece of drag data, little-endian: type code 'v4dd',
/// item kind (the payload's what-code), Qt keyboard modifiers, int64 source id, then the
/// description and a zero byte. The data may come from any program on the clipboard:
/// Unflatten looks for the description's end only inside the bytes and fails (-1) on
/// anything short or foreign.
class SV4DragDropHeader final : public Flattenable {
 public:
  SV4DragDropHeader() = default;
  SV4DragDropHeader(int64_t sourceId, int32_t itemKind, int32_t modifiers, const String& description)
      : sourceId(sourceId), itemKind(itemKind), modifiers(modifiers), description(description) {}

  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kSV4DragDropHeaderTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override {
    return kSV4DragDropHeaderFixedBytes + description.Length() + 1;
  }
  void Flatten(uint8_t* buffer) const override;
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

  int64_t sourceId = 0;
  int32_t itemKind = 0;
  int32_t modifiers = 0;
  String description;
};

/// New MIME data (owned by the caller) of the header, the flattened `payload` and 10 zero
/// bytes, plus `text` as plain text; null when the bytes cannot be had.
[[nodiscard]] QMimeData* NewDragMimeData(int64_t sourceId, const String& description, const Message& payload,
                                         const QString& text);
/// The same with the payload as a Message's flattened bytes (the header takes their
/// what-code); null as well for bytes too short to be a message.
[[nodiscard]] QMimeData* NewDragMimeData(int64_t sourceId, const String& description, const uint8_t* payload,
                                         uint32_t numBytes, const QString& text);
/// Hands `mimeData` to the application clipboard: 0, or -1 (data deleted) without data
/// or clipboard.
int32_t PutMimeDataOnClipboard(QMimeData* mimeData);
/// The whole drag data with the header's fields filled in (the payload starts at size −
/// payloadSize), or an empty array for foreign or broken data. Any out-pointer may be null.
[[nodiscard]] QByteArray ParseDragMimeData(const QMimeData* mimeData, int32_t* kind, int64_t* sourceId,
                                           int32_t* modifiers, String* description, int32_t* payloadSize);

/// The parsed form of drag data, as the drop handler and paste code test it; empty bytes
/// for foreign or broken data.
class DragPayload {
 public:
  DragPayload(bool forDrop, const QMimeData* mimeData, int32_t* kind = nullptr);

  /// Unflattens the payload into a new message and hands out the header's modifiers;
  /// -1 when there are no bytes or they do not unflatten.
  [[nodiscard]] int32_t GetMessage(MessageRef& message, int32_t& modifiers) const;
  /// RestoreFromArchiveBytes of the payload on `holder`: false without bytes, or when
  /// they are no message.
  [[nodiscard]] bool RestoreOn(IArchivableControlPointValueHolder& holder, uint32_t flags) const;
  [[nodiscard]] bool HasBytes() const { return !bytes_.isEmpty(); }
  [[nodiscard]] const String& GetDescription() const { return description_; }
  [[nodiscard]] int32_t GetPayloadSize() const { return payloadSize_; }
  [[nodiscard]] bool IsForDrop() const { return forDrop_; }

 private:
  // The payload's first byte, or null without a whole payload.
  [[nodiscard]] const uint8_t* PayloadBytes() const;

  bool forDrop_;
  QByteArray bytes_;
  int32_t modifiers_ = 0;
  String description_;
  int32_t payloadSize_ = 0;
};

/// The innermost holder, from `holder` out through its widget's parents, whose key text
/// equals the payload's description; null when none (or no payload).
[[nodiscard]] IArchivableControlPointValueHolder* FindDropTarget(IArchivableControlPointValueHolder* holder,
                                                                 const DragPayload& payload);
[[nodiscard]] bool CanAcceptDrop(IArchivableControlPointValueHolder* holder, const QMimeData* mimeData);
/// Drag enter (phase 0: highlight the target, true when there is one), drop (1: the
/// target restores the payload, true when it was handed one) and leave (2 or any other:
/// clear the highlight, false). `fromDrag` is false for a paste.
bool HandleWidgetDragDrop(int32_t phase, IArchivableControlPointValueHolder* holder, const QMimeData* mimeData,
                          bool fromDrag);
/// The trimmed, NFC-normalised texts of dropped URLs (`options` 1: without the scheme);
/// empty ones skipped.
[[nodiscard]] QStringList GetDroppedFileNames(const QMimeData* mimeData, int32_t options);

/// The drag data of the Qt application clipboard for the value widgets; the application
/// installs one (SetDragDropClipboard). GUI thread only.
class OrvDragDropClipboard final : public IDragDropClipboard {
 public:
  [[nodiscard]] int32_t PutDragDataOnClipboard(const String& key, const Message& payload, const String& text) override;
  [[nodiscard]] int32_t PutDragBytesOnClipboard(const String& key, const uint8_t* payload, uint32_t numBytes,
                                                const String& text) override;
  [[nodiscard]] bool HasDragData() const override;
  [[nodiscard]] bool DragDataFits(const IArchivableControlPointValueHolder& holder) const override;
  [[nodiscard]] bool DropDragDataOnHolder(IArchivableControlPointValueHolder& holder) override;
};

}  // namespace msgkit
